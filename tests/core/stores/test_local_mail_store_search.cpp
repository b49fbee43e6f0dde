/*
 * Runs the seeded demo service and copies its whole inbox, page by page, into a store in a
 * temporary folder. The first test then asks the store for many selections and compares each with
 * the plain rule applied to the full row list, in content and in order. The second test starts
 * this same program again as a child process, kills it in the middle of a fill and lets a new fill
 * finish the work. Both tests lean on what initTestCase leaves behind: the running service, the
 * signed-in client and the reference list of rows.
 */
#include "core/mail/mail_search.h"
#include "core/messages/mail_fill.h"
#include "core/messages/visible_messages.h"
#include "core/network/api_client.h"
#include "core/network/mail_repository.h"
#include "core/stores/local_mail_store.h"
#include "core/stores/settings_store.h"
#include "core/ui/app_context.h"
#include "support/service_process.h"
#include "support/wait.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Keeps the order of the rows and any repeats, so comparing two results checks order and
// duplicates as well as membership.
QStringList ids(const QList<MessageListItem> &rows)
{
    QStringList result;
    for (const MessageListItem &item : rows)
        result.append(item.id);
    return result;
}

// The first word of at least `length` letters in a text, or "".
QString wordOf(const QString &text, int length)
{
    // Letters of any script count, while digits and punctuation end a word: for "Re: Q3 invoice"
    // and a length of 5 the candidates are "Re", "Q" and "invoice", and the last is returned.
    static const QRegularExpression word(u"\\p{L}+"_s);
    for (const QRegularExpressionMatch &match : word.globalMatch(text))
        if (match.capturedLength() >= length)
            return match.captured();
    return {};
}

// The child process signs in and opens its store with these same values, so the parent can later
// open that store for the same user.
const QString demoEmail = u"reader@ondrel.test"_s;
const QString demoPassword = u"correct horse 42"_s;

// A background fill of all mail, without pauses, into the store of the
// profile folder's user, with that folder's settings.
struct FullSpeedFill
{
    // The repository and the store belong to the caller and are handed on by address, so both must
    // outlive this object.
    FullSpeedFill(const QString &profile, MailRepository &repository, LocalMailStore &store)
        : preferences(QDir(profile).filePath(u"prefs.ini"_s), QSettings::IniFormat)
        , settings(preferences)
    {
        // 0 stands for all mail. A fresh prefs.ini would give the default of 90 days, and the fill
        // could then not be compared with the whole inbox.
        settings.setOfflineDays(0);
        context.setRepository(&repository);
        context.setSettings(&settings);
        context.setMailStore(&store);
        fill.setPace(0ms);
        fill.setContext(&context);
    }

    // The order of these members matters: each is built from, or pointed at, the ones above it.
    // Destruction runs the other way, so the fill goes first, while its context, the settings and
    // the preferences still exist.
    QSettings preferences;
    SettingsStore settings;
    AppContext context;
    MailFill fill;
};

// The child of fillSurvivesBeingKilled: fills its store from the service as
// fast as it can, saying "stored N" after each page, until it is killed.
int fillChild()
{
    const QString profile = qEnvironmentVariable("ONDREL_FILL_CHILD_PROFILE");
    std::optional<QString> token;
    // The client is given functions, not a token, because the token exists only after the login
    // made through this same client. Both functions refer to the local variable, which therefore
    // has to live as long as the client.
    ApiClient api([&] { return token; }, [&] { token.reset(); },
        qEnvironmentVariable("ONDREL_FILL_CHILD_URL"), ApiTimeouts { 5000ms, 20000ms });
    token = waitTask(api.loginPassword(demoEmail, demoPassword, QString())).token;
    MailRepository repository(api);
    auto store = LocalMailStore::open(profile, demoEmail);
    // Without a store no "stored" line is printed, so the parent's wait for pages runs out and its
    // test fails.
    if (!store)
        return 2;
    FullSpeedFill filling(profile, repository, *store);
    // Connected before the start, so no page goes unreported. The function captures locals by
    // reference, which holds because they stay alive while exec() runs.
    QObject::connect(&filling.fill, &MailFill::pageStored, [&] {
        printf("stored %lld\n", qlonglong(filling.fill.storedCount()));
        // Output to a pipe is held in a buffer. Without the flush the parent would see the lines
        // late, and the kill would lose those still waiting.
        fflush(stdout);
    });
    filling.fill.start();
    // The fill needs the event loop to go on. Nothing in this function ends the loop, so the child
    // stays until the parent kills it.
    return QCoreApplication::exec();
}

} // namespace

// The store's selection against the list's own rule over every row, on the
// whole demo inbox: the same rows in the same order, for searches and the
// list's other choices.
class TestLocalMailStoreSearch : public QObject
{
    Q_OBJECT

    const QString _email = demoEmail;
    const QString _password = demoPassword;
    std::unique_ptr<ServiceProcess> _service;
    // Empty until the login in initTestCase. The client's functions read and clear this very
    // field, so it must not be replaced by a copy.
    std::optional<QString> _token;
    std::unique_ptr<ApiClient> _api;
    // Declared before the store, so at the end the store is destroyed first and the folder is
    // removed after it.
    QTemporaryDir _dir;
    std::unique_ptr<LocalMailStore> _store;
    QList<MessageListItem> _all; // every stored row, in the store's newest-first order

private slots:
    // Qt Test runs this once before the other slots and their data functions, and a failed check
    // here keeps them from running. That is why the data function below can read _all without a
    // check of its own.
    void initTestCase()
    {
        // Expected rows are read once and compared much later, even after the second test's fill,
        // so the service's inbox must not change during the run.
        _service = std::make_unique<ServiceProcess>(QStringList { u"--seed"_s, u"demo"_s, u"--no-new-mail"_s,
            u"--demo-email"_s, _email, u"--demo-password"_s, _password });
        QVERIFY2(_service->start(30000), qPrintable(_service->output.join(u'\n')));
        _api = std::make_unique<ApiClient>([this] { return _token; }, [this] { _token.reset(); },
            _service->baseUrl, ApiTimeouts { 5000ms, 20000ms });
        _token = waitTask(_api->loginPassword(_email, _password, QString())).token;
        MailRepository repository(*_api);
        _store = LocalMailStore::open(_dir.path(), _email);
        QVERIFY(_store);
        // An empty cursor asks for the first page, and a page without a next cursor is the last.
        // The first request thus looks like the end condition, which is why the loop tests at the
        // bottom.
        std::optional<QString> cursor;
        do {
            const MessagePage page = waitTask(repository.listInbox(cursor));
            QVERIFY(_store->putRows(LocalMailStore::inboxScope(), page.items));
            cursor = page.nextCursor;
        } while (cursor);
        // The limit only has to exceed the inbox. The size check after it makes sure there is
        // enough mail for several pages and for the selections that are cut at 25 rows.
        _all = _store->rows(LocalMailStore::inboxScope(), 1'000'000);
        QVERIFY2(_all.size() > 1000, qPrintable(QString::number(_all.size())));
    }

    void sameRowsAsTheRuleOverEveryRow_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("unreadOnly");
        QTest::addColumn<bool>("mentionsOnly");
        QTest::addColumn<int>("sort");

        // Texts taken from the data, so each search finds something.
        const MessageListItem &some = _all[_all.size() / 3];
        const QString subjectWord = wordOf(some.subject, 5);
        const QString senderName = some.fromAddress.section(u'<', 0, 0).trimmed();
        const QString account = some.accountEmail.value_or(QString()).section(u'@', 0, 0);
        QString nonLatin;
        for (const MessageListItem &item : _all) {
            // At least three letters in a row, so that the search goes through the index and is
            // not answered from the rows' lines as shorter ones are.
            static const QRegularExpression script(u"[\\p{Cyrillic}\\p{Han}\\p{Arabic}\\p{Greek}]{3,}"_s);
            const QRegularExpressionMatch match = script.match(item.subject + u' ' + item.snippet);
            if (match.hasMatch()) {
                nonLatin = match.captured();
                break;
            }
        }
        // An empty piece would quietly turn a row below into a different search, such as a sender
        // phrase with nothing between its quotes.
        QVERIFY(!subjectWord.isEmpty() && !senderName.isEmpty() && !account.isEmpty());

        const int newest = int(MailSort::Newest);
        QTest::newRow("invoice") << u"invoice"_s << u"all"_s << false << false << newest;
        QTest::newRow("a subject word, upper-cased")
            << subjectWord.toUpper() << u"all"_s << false << false << newest;
        // Each prefix of a word as it is typed: one and two letters read the
        // rows' lines, three and more go through the index.
        for (int length = 1; length <= subjectWord.size(); ++length)
            QTest::addRow("typing %d letters", length)
                << subjectWord.left(length) << u"all"_s << false << false << newest;
        QTest::newRow("a sender's phrase")
            << u"from:\""_s + senderName + u'"' << u"all"_s << false << false << newest;
        // The last word of the sender joined to the first word of the subject: "Front Desk" and
        // "Invoice 12" give the phrase "Desk Invoice". No single field need hold it, so the store
        // must treat the border between fields just as the rule does.
        QTest::newRow("a phrase across fields")
            << u'"' + senderName.section(u' ', -1) + u' ' + wordOf(some.subject, 1) + u'"' << u"all"_s
            << false << false << newest;
        QTest::newRow("subject and flags")
            << u"subject:"_s + subjectWord + u" is:unread"_s << u"all"_s << false << false << newest;
        QTest::newRow("attachments and a mailbox")
            << u"has:attachment account:"_s + account << u"all"_s << false << false << newest;
        // Combines a flag with a text too short for the index.
        QTest::newRow("is:read, two letters") << u"is:read re"_s << u"all"_s << false << false << newest;
        QTest::newRow("no such text") << u"zqxj"_s << u"all"_s << false << false << newest;
        // A lone quote mark inside a word opens a phrase that nothing closes, and both sides must
        // read it alike.
        QTest::newRow("a quote in the text") << u"o\"clock"_s << u"all"_s << false << false << newest;
        // The row is left out when the seeded mail has no text in these scripts, since an empty
        // query would only list everything.
        if (!nonLatin.isEmpty())
            QTest::newRow("another script") << nonLatin << u"all"_s << false << false << newest;
        QTest::newRow("newsletters") << QString() << u"newsletters"_s << false << false << newest;
        QTest::newRow("attachments, unread") << QString() << u"attachments"_s << true << false << newest;
        QTest::newRow("mentions") << QString() << u"all"_s << false << true << newest;
        QTest::newRow("by sender") << QString() << u"all"_s << false << false << int(MailSort::Sender);
        QTest::newRow("by subject, finance")
            << QString() << u"finance"_s << false << false << int(MailSort::Subject);
        QTest::newRow("oldest, searched") << u"e"_s << u"all"_s << false << false << int(MailSort::Oldest);
    }

    void sameRowsAsTheRuleOverEveryRow()
    {
        QFETCH(QString, query);
        QFETCH(QString, category);
        QFETCH(bool, unreadOnly);
        QFETCH(bool, mentionsOnly);
        QFETCH(int, sort);
        MailListFilter filter;
        filter.query = query;
        filter.category = category;
        filter.unreadOnly = unreadOnly;
        filter.mentionsOnly = mentionsOnly;
        filter.sort = MailSort(sort);

        // The reference answer: every stored row is put through the list's own filter, with the
        // matcher passed in for the query. It uses no index, so a difference points at the store's
        // selection.
        const QStringList expected
            = ids(visibleMessages(_all, filter, [](const MessageListItem &item, const QString &q) {
                  return matchesMailSearch(item, QStringView(q));
              }));
        const LocalMailStore::Selection all = _store->select(LocalMailStore::inboxScope(), filter, 1'000'000);
        QCOMPARE(ids(all.rows), expected);
        QVERIFY(!all.more);

        // The first rows alone, and whether more pass.
        const LocalMailStore::Selection first = _store->select(LocalMailStore::inboxScope(), filter, 25);
        // mid() copes with short lists: with 10 expected rows it returns those 10.
        QCOMPARE(ids(first.rows), expected.mid(0, 25));
        // Exactly 25 matches mean that nothing is left, 26 mean that there is more.
        QCOMPARE(first.more, expected.size() > 25);
    }

    // A fill killed at any moment leaves a sound store whose rows and
    // cursor agree: it opens without being moved aside, holds whole pages,
    // and the next fill goes on from there to exactly the service's rows.
    void fillSurvivesBeingKilled()
    {
        // A profile of its own, so the child never writes to the store that the other test reads.
        QTemporaryDir profile;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"ONDREL_FILL_CHILD_PROFILE"_s, profile.path());
        environment.insert(u"ONDREL_FILL_CHILD_URL"_s, _service->baseUrl);
        child.setProcessEnvironment(environment);
        // Starts this same executable. main() sees the profile variable and runs the fill in place
        // of the tests.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Output arrives in arbitrary pieces, so it is gathered first and counted as a
                // whole; a word split between two reads still counts once.
                said += child.readAllStandardOutput();
                return said.count("stored ") >= 12;
            },
            30000));
        child.kill(); // SIGKILL: no clean-up of any kind
        // The store is opened only after the process has really ended, otherwise two processes
        // could hold it at once.
        QVERIFY(child.waitForFinished());

        auto store = LocalMailStore::open(profile.path(), _email);
        QVERIFY(store);
        const QStringList files = QDir(QFileInfo(store->path()).absolutePath()).entryList(QDir::Files);
        QVERIFY2(!files.join(u' ').contains(u"broken"_s), qPrintable(files.join(u' ')));
        const qsizetype afterKill = store->rowCount(LocalMailStore::inboxScope());
        // "At least", because the child may store further pages between its twelfth line and the
        // kill. The next check then demands whole pages: a remainder would mean that a page was
        // written in part.
        QVERIFY(afterKill >= 12 * MailRepository::pageSize);
        QCOMPARE(afterKill % MailRepository::pageSize, 0);
        const std::optional<LocalMailStore::FillState> state = store->fillState(LocalMailStore::inboxScope());
        // The fill was cut short, so a place to continue from must have been kept along with the
        // rows.
        QVERIFY(state && state->cursor);

        MailRepository repository(*_api);
        FullSpeedFill filling(profile.path(), repository, *store);
        // Counts the pages of the second fill to show that it did not start over. With 1030 rows,
        // 600 kept and pages of 50, the limit is (430 + 49) / 50 + 1 = 10, while a fill from the
        // top would need 21.
        int pages = 0;
        connect(&filling.fill, &MailFill::pageStored, this, [&] { ++pages; });
        filling.fill.start();
        QVERIFY(QTest::qWaitFor([&] { return !filling.fill.active(); }, 60000));
        // From where it stood, not from the top (a last page may come empty).
        QVERIFY2(
            pages <= (_all.size() - afterKill + MailRepository::pageSize - 1) / MailRepository::pageSize + 1,
            qPrintable(QString::number(pages)));
        // Equal lists rule out gaps and repeats at the place where the two fills meet.
        QCOMPARE(ids(store->rows(LocalMailStore::inboxScope(), 1'000'000)), ids(_all));
    }
};

// One program with two roles. The variable is looked at before any test object exists, so the
// child neither starts a service nor runs tests; both roles need the application object for their
// event loop.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsSet("ONDREL_FILL_CHILD_PROFILE"))
        return fillChild();
    TestLocalMailStoreSearch test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_local_mail_store_search.moc"
