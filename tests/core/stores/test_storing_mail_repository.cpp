/*
 * Fetches accounts, folders, the inbox and one message from a running service through a repository
 * that keeps the answers in a local store. A second repository then shares that store but has a
 * client whose address does not answer. Equal results from both show that reads are served from
 * what was kept, and the exceptions show where that ends.
 */
#include "core/network/api_client.h"
#include "core/network/api_exceptions.h"
#include "core/stores/local_mail_store.h"
#include "core/stores/storing_mail_repository.h"
#include "support/service_process.h"
#include "support/wait.h"

#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The repository with the store behind it, against the local service and
// then against an address where nothing answers.
class TestStoringMailRepository : public QObject
{
    Q_OBJECT

    const QString _email = u"reader@ondrel.test"_s;
    const QString _password = u"correct horse 42"_s;
    // Started once and used by the online client; the offline part needs no stopping of it, only
    // another address.
    std::unique_ptr<ServiceProcess> _service;

private slots:
    void initTestCase()
    {
        _service = std::make_unique<ServiceProcess>(QStringList { u"--seed"_s, u"demo"_s, u"--no-new-mail"_s,
            u"--demo-email"_s, _email, u"--demo-password"_s, _password });
        QVERIFY2(_service->start(30000), qPrintable(_service->output.join(u'\n')));
    }

    // What was fetched once reads the same without the service; what never
    // was, and every change (a read mark), fails as before.
    void keptAnswersStandInWhileTheServiceIsGone()
    {
        QTemporaryDir profile;
        auto store = LocalMailStore::open(profile.path(), _email);
        QVERIFY(store);
        std::optional<QString> token;
        ApiClient online([&] { return token; }, [&] { token.reset(); }, _service->baseUrl,
            ApiTimeouts { 5000ms, 20000ms });
        token = waitTask(online.loginPassword(_email, _password, QString())).token;
        // The repository is handed a function that returns the store, not the store itself.
        // Ownership stays with the test, and the function may also return null, as the last case
        // does.
        StoringMailRepository repository(online, [&] { return store.get(); });
        const QList<MailAccount> accounts = waitTask(repository.listAccounts());
        QVERIFY(!accounts.isEmpty());
        const QList<MailFolder> folders = waitTask(repository.listFolders(accounts.first().id));
        QVERIFY(!folders.isEmpty());
        const MessagePage inbox = waitTask(repository.listInbox());
        QVERIFY(inbox.items.size() >= 2);
        // Only the first message is opened. The second is known from the inbox list alone, which
        // the check for a missing message relies on.
        const MailMessage opened = waitTask(repository.getMessage(inbox.items.first().id));

        // Same token, same store, another address: a difference in the answers can only come from
        // the missing service.
        ApiClient offline([&] { return token; }, [&] { token.reset(); }, u"http://127.0.0.1:9"_s,
            ApiTimeouts { 2000ms, 2000ms });
        StoringMailRepository away(offline, [&] { return store.get(); });
        QCOMPARE(waitTask(away.listAccounts()), accounts);
        QCOMPARE(waitTask(away.listFolders(accounts.first().id)), folders);
        QCOMPARE(waitTask(away.getMessage(opened.id)), opened);
        // A row kept from the list does not stand in for a full message. The failure is passed on
        // and no partial message is made up.
        QVERIFY_THROWS_EXCEPTION(ServerUnreachableException, waitTask(away.getMessage(inbox.items[1].id)));
        // The message itself is kept, yet marking it read fails: a change is not accepted on the
        // store's word alone.
        QVERIFY_THROWS_EXCEPTION(ServerUnreachableException, waitTask(away.setMessageRead(opened.id, true)));

        // Without a store there is nothing to stand in.
        StoringMailRepository bare(offline, [] { return nullptr; });
        // With no store the original network error comes through, for the very call that succeeded
        // above.
        QVERIFY_THROWS_EXCEPTION(ServerUnreachableException, waitTask(bare.listAccounts()));
    }
};

QTEST_GUILESS_MAIN(TestStoringMailRepository)
#include "test_storing_mail_repository.moc"
