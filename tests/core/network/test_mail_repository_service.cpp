/*
 * Starts one local mail service with demo data, logs in, and reads accounts, folders, inbox pages,
 * an attachment, analytics and outgoing mail through MailRepository. Qt Test runs initTestCase
 * first: it starts the service, builds the client on its address, keeps the login's token in
 * _token and builds the repository on the client. The tests share these objects, and none needs
 * another's result.
 */
#include "support/wait.h"
#include "core/network/api_client.h"
#include "core/network/mail_repository.h"
#include "support/service_process.h"

#include <QSet>
#include <QTest>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The repository against the real local service with its demo data: every
// answer the service gives must read into records.
class TestMailRepositoryService : public QObject
{
    Q_OBJECT

    const QString _email = u"reader@ondrel.test"_s;
    const QString _password = u"correct horse 42"_s;
    // Members are destroyed in reverse order: repository, client, token, service. Each object goes
    // before the one it was built on, so keep this order.
    std::unique_ptr<ServiceProcess> _service;
    std::optional<QString> _token;
    std::unique_ptr<ApiClient> _api;
    std::unique_ptr<MailRepository> _repository;

private slots:
    void initTestCase()
    {
        _service = std::make_unique<ServiceProcess>(QStringList{u"--seed"_s, u"demo"_s, u"--no-new-mail"_s,
                                                                u"--demo-email"_s, _email, u"--demo-password"_s,
                                                                _password});
        QVERIFY2(_service->start(30000), qPrintable(_service->output.join(u'\n')));
        // The first lambda reads _token when it is called, so one client serves both the login,
        // while there is no token yet, and the calls after it.
        _api = std::make_unique<ApiClient>([this] { return _token; }, [this] { _token.reset(); },
                                           _service->baseUrl, ApiTimeouts{5000ms, 20000ms});
        _token = waitTask(_api->loginPassword(_email, _password, QString())).token;
        QVERIFY(_token && !_token->isEmpty());
        _repository = std::make_unique<MailRepository>(*_api);
    }

    void accountsAndTheirFolders()
    {
        const QList<MailAccount> accounts = waitTask(_repository->listAccounts());
        QVERIFY(!accounts.isEmpty());
        for (const MailAccount &account : accounts) {
            QVERIFY(!account.id.isEmpty());
            QVERIFY(account.emailAddress.contains(u'@'));
        }
        const QList<MailFolder> folders = waitTask(_repository->listFolders(accounts.first().id));
        QVERIFY(!folders.isEmpty());

        // The first folder with mail pages like the inbox.
        for (const MailFolder &folder : folders) {
            // Empty folders are passed over; one page with mail ends the test.
            const MessagePage page = waitTask(_repository->listFolderMessages(folder.id));
            QVERIFY(page.items.size() <= MailRepository::pageSize);
            if (!page.items.isEmpty())
                return;
        }
        QFAIL("no folder of the first mailbox holds mail");
    }

    void inboxPagesFollowTheCursor()
    {
        const MessagePage first = waitTask(_repository->listInbox());
        // Needs a demo inbox larger than one page: a full first page and a cursor to go on from.
        QCOMPARE(first.items.size(), MailRepository::pageSize);
        QVERIFY(first.nextCursor);
        const MessagePage second = waitTask(_repository->listInbox(first.nextCursor));
        QVERIFY(!second.items.isEmpty());
        QSet<QString> seen;
        for (const MessageListItem &item : first.items)
            seen.insert(item.id);
        for (const MessageListItem &item : second.items)
            QVERIFY2(!seen.contains(item.id), qPrintable(item.id));
        // Newest first across the pages.
        QVERIFY(first.items.last().sentAt && second.items.first().sentAt);
        // Equal times may fall on either side of the page border, hence >= and not >.
        QVERIFY(*first.items.last().sentAt >= *second.items.first().sentAt);
    }

    void messageWithAnAttachmentDownloads()
    {
        std::optional<QString> cursor;
        // The limit of 40 pages ends the search even if the service keeps returning a cursor.
        for (int pageNumber = 0; pageNumber < 40; ++pageNumber) {
            const MessagePage page = waitTask(_repository->listInbox(cursor));
            for (const MessageListItem &item : page.items) {
                if (!item.hasAttachments)
                    continue;
                const MailMessage message = waitTask(_repository->getMessage(item.id));
                QCOMPARE(message.id, item.id);
                for (const MailAttachment &attachment : message.attachments) {
                    if (!attachment.downloadable || attachment.id.isEmpty())
                        continue;
                    const QByteArray bytes = waitTask(_repository->downloadAttachment(attachment.id));
                    // Compares the length only, not the content; the cast gives both sides the
                    // type qint64.
                    QCOMPARE(qint64(bytes.size()), attachment.sizeBytes);
                    // One download is enough. A message without a usable attachment is no failure,
                    // the search just goes on.
                    return;
                }
            }
            if (!page.nextCursor)
                break;
            cursor = page.nextCursor;
        }
        QFAIL("no downloadable attachment in the demo inbox");
    }

    void analyticsAndOutgoingRead()
    {
        const MailAnalytics analytics = waitTask(_repository->getAnalytics());
        QVERIFY(analytics.total > 0);
        QCOMPARE(analytics.heatmap.size(), MailAnalytics::heatmapSlots);
        const OutgoingPage outgoing = waitTask(_repository->listOutgoing());
        // Only an upper bound: an empty outgoing list passes.
        QVERIFY(outgoing.items.size() <= MailRepository::pageSize);
    }
};

QTEST_GUILESS_MAIN(TestMailRepositoryService)
#include "test_mail_repository_service.moc"
