// The local mail store with the large demo seed (50,000 messages) stored:
// how long the list takes to answer each letter as a user types a word into
// the search box (the store's selection and the list model's update), and how
// soon a starting workspace shows its first rows from the store, counted from
// opening the store to the first rows in the list's model. Prints:
//
//   search 50000 stored messages: median X ms per keystroke
//   first rows from the store after X ms
//
// and, on the error stream, the details: the words typed, the slowest
// keystrokes, the time to fill the store and its size on disk.
//
//   bench_local_store [RUNS]        (RUNS: starts to time, default 15)

#include "core/mail/mail_search.h"
#include "core/messages/message_list_state.h"
#include "core/network/api_client.h"
#include "core/network/mail_repository.h"
#include "core/stores/local_mail_store.h"
#include "support/service_process.h"
#include "support/wait.h"
#include "workspace/mail_shell_state.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double folderMegabytes(const QString &folder)
{
    qint64 bytes = 0;
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        bytes += QFileInfo(files.next()).size();
    return double(bytes) / (1024.0 * 1024.0);
}

// Words a user might look for: from the subjects and senders of rows spread
// over the whole mailbox, so common and rare ones both come up.
QStringList wordsToType(const QList<MessageListItem> &rows)
{
    static const QRegularExpression word(u"\\p{L}{5,}"_s);
    QStringList words;
    QSet<QString> seen;
    for (int k = 0; k < 12; ++k) {
        const MessageListItem &item = rows[rows.size() * k / 12];
        const QString text = k % 3 == 2 ? item.fromAddress : item.subject;
        const QRegularExpressionMatch match = word.match(text);
        if (match.hasMatch() && !seen.contains(match.captured().toLower())) {
            seen.insert(match.captured().toLower());
            words.append(match.captured().toLower());
        }
    }
    words.append(u"invoice"_s);
    words.append(u"zqxjv"_s); // in no message: every letter looks through all rows
    return words;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 15;
    const QString email = u"reader@ondrel.test"_s;
    const QString password = u"correct horse 42"_s;
    ServiceProcess service(QStringList { u"--seed"_s, u"large"_s, u"--no-new-mail"_s, u"--demo-email"_s,
        email, u"--demo-password"_s, password });
    if (!service.start(120000)) {
        fprintf(stderr, "the local service did not start\n");
        return 1;
    }
    std::optional<QString> token;
    ApiClient api(
        [&] { return token; }, [&] { token.reset(); }, service.baseUrl, ApiTimeouts { 5000ms, 60000ms });
    token = waitTask(api.loginPassword(email, password, QString())).token;
    MailRepository repository(api);

    // ONDREL_BENCH_PROFILE keeps the filled store between runs (a folder).
    QTemporaryDir temporary;
    const QString profilePath = qEnvironmentVariable("ONDREL_BENCH_PROFILE", temporary.path());
    qsizetype stored = 0;
    if (!QFile::exists(LocalMailStore::userFolder(profilePath, email))) {
        QElapsedTimer fill;
        fill.start();
        auto store = LocalMailStore::open(profilePath, email);
        if (!store) {
            fprintf(stderr, "no store could be made\n");
            return 1;
        }
        std::optional<QString> cursor;
        do {
            const MessagePage page = waitTask(repository.listInbox(cursor));
            store->putRows(LocalMailStore::inboxScope(), page.items);
            cursor = page.nextCursor;
        } while (cursor);
        // Every folder too (the inboxes again among them), as the store
        // holds every list it was sent.
        qsizetype inFolders = 0;
        for (const MailAccount &account : waitTask(repository.listAccounts())) {
            for (const MailFolder &folder : waitTask(repository.listFolders(account.id))) {
                std::optional<QString> folderCursor;
                do {
                    const MessagePage page = waitTask(repository.listFolderMessages(folder.id, folderCursor));
                    store->putRows(LocalMailStore::folderScope(folder.id), page.items);
                    inFolders += page.items.size();
                    folderCursor = page.nextCursor;
                } while (folderCursor);
            }
        }
        stored = store->rowCount(LocalMailStore::inboxScope());
        fprintf(stderr,
            "stored %lld unified inbox rows and %lld folder rows in %.1f s (paged from the local service)\n",
            qlonglong(stored), qlonglong(inFolders), double(fill.elapsed()) / 1000.0);
    }
    {
        auto store = LocalMailStore::open(profilePath, email);
        stored = store ? store->rowCount(LocalMailStore::inboxScope()) : 0;
    }
    fprintf(stderr, "store on disk: %.1f MiB (closed)\n",
        folderMegabytes(LocalMailStore::userFolder(profilePath, email)));

    // Typing: the list state over the open store, as the search box drives it.
    std::vector<double> keystrokes;
    {
        auto store = LocalMailStore::open(profilePath, email);
        AppContext context;
        context.setMailStore(store.get());
        MessageListState list;
        list.setContext(&context);
        list.setScope(true, std::nullopt);
        const QStringList words = wordsToType(store->rows(LocalMailStore::inboxScope(), int(stored)));
        fprintf(stderr, "typed: %s\n", qPrintable(words.join(u", "_s)));
        struct Slow
        {
            double ms;
            QString query;
            int shown;
        };
        std::vector<Slow> slowest;
        for (int round = 0; round < 3; ++round) {
            for (const QString &word : words) {
                for (qsizetype length = 1; length <= word.size(); ++length) {
                    const QString query = word.left(length);
                    QElapsedTimer clock;
                    clock.start();
                    list.setQuery(query);
                    const double ms = double(clock.nsecsElapsed()) / 1e6;
                    keystrokes.push_back(ms);
                    slowest.push_back({ ms, query, list.visibleCount() });
                }
                list.setQuery(QString());
            }
        }
        std::sort(slowest.begin(), slowest.end(), [](const Slow &a, const Slow &b) { return a.ms > b.ms; });
        for (size_t k = 0; k < 5 && k < slowest.size(); ++k)
            fprintf(stderr, "slow keystroke: \"%s\" %.2f ms (%d rows shown)\n", qPrintable(slowest[k].query),
                slowest[k].ms, slowest[k].shown);
    }

    // Starting: the store opened as at sign-in, the workspace's state made
    // and started; its first rows come from the store before any answer.
    std::vector<double> starts;
    std::vector<double> opens;
    AppContext context;
    context.setApi(&api);
    context.setRepository(&repository);
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        auto store = LocalMailStore::open(profilePath, email);
        opens.push_back(double(clock.nsecsElapsed()) / 1e6);
        context.setMailStore(store.get());
        {
            MailShellState state;
            state.setContext(&context);
            state.begin();
            if (state.list()->visibleModel()->count() == 0) {
                fprintf(stderr, "the workspace showed no stored rows at start\n");
                return 1;
            }
            starts.push_back(double(clock.nsecsElapsed()) / 1e6);
            // The service's answers are let in before the state goes.
            if (!QTest::qWaitFor(
                    [&] { return !state.list()->loading() && !state.summary()->loading(); }, 30000)) {
                fprintf(stderr, "the service did not answer the start\n");
                return 1;
            }
        }
        context.setMailStore(nullptr);
    }
    fprintf(stderr, "store open: median %.1f ms of the start\n", median(opens));

    printf(
        "search %lld stored messages: median %.2f ms per keystroke\n", qlonglong(stored), median(keystrokes));
    printf("first rows from the store after %.1f ms\n", median(starts));
    return 0;
}
