// The mail workspace state with 10,000 loaded list rows, driven through the
// fake repository the way the view drives it:
//   - one search keystroke or filter/sort change: setFilter recomputes the
//     visible rows and brings the list model to them (goal: under 16 ms);
//   - a refresh answered with a first page of 30 rows (some new, some loaded
//     ones with another read state) merged into the loaded rows, model update
//     included (goal: under 5 ms);
//   - the resident-set growth from an empty state to 10,000 rows loaded and
//     shown by the model (goal: well under 40 MB).
// Every timed case reports the median and the slowest iteration in ms, the
// visible row count after the change and the model notifications it caused.
// Run from the build folder: ./bench_mail_shell

#include "core/mail/mail_search.h"
#include "workspace/mail_shell_state.h"
#include "core/messages/visible_messages.h"
#include "support/fake_mail_repository.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr qsizetype loadedRows = 10'000;

const QDateTime &referenceNow()
{
    static const QDateTime now(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);
    return now;
}

struct AccountInfo
{
    QString id;
    QString email;
};

const QList<AccountInfo> &accountInfos()
{
    static const QList<AccountInfo> accounts {
        { u"acc-1"_s, u"anna.berg@home.example"_s },
        { u"acc-2"_s, u"a.berg@northwind.example"_s },
        { u"acc-3"_s, u"support@tinyshop.example"_s },
    };
    return accounts;
}

// About 600 distinct senders: mostly "Name <address>", some bare addresses and
// some companies' no-reply senders, a few with Cyrillic or Arabic names.
QStringList senderPool(QRandomGenerator &random)
{
    const QStringList first { u"Anna"_s, u"John"_s, u"Maria"_s, u"Peter"_s, u"Lena"_s, u"Omar"_s, u"Sofia"_s,
        u"Lucas"_s, u"Emma"_s, u"Noah"_s, u"Chen"_s, u"Priya"_s, u"Tomás"_s, u"Ingrid"_s, u"Mateo"_s,
        u"Yuki"_s, u"Fatima"_s, u"Oliver"_s, u"Nina"_s, u"Karl"_s, u"Zoe"_s, u"David"_s, u"Elif"_s,
        u"Hugo"_s };
    const QStringList last { u"Smith"_s, u"Berg"_s, u"Novak"_s, u"García"_s, u"Okafor"_s, u"Lindqvist"_s,
        u"Rossi"_s, u"Schmidt"_s, u"Dubois"_s, u"Kowalski"_s, u"Tanaka"_s, u"Haddad"_s, u"Moreau"_s,
        u"Jensen"_s, u"Petrov"_s, u"Silva"_s, u"Nguyen"_s, u"Fischer"_s };
    const QStringList domains { u"gmail.example"_s, u"northwind.example"_s, u"contoso.example"_s,
        u"mail.example.org"_s, u"uni-example.edu"_s, u"fabrikam.example"_s, u"post.example.de"_s,
        u"yandex.example.ru"_s };
    const QStringList companies { u"Northwind Billing <billing@northwind.example>"_s,
        u"Tiny Shop <orders@tinyshop.example>"_s, u"Cloud Drive <no-reply@clouddrive.example>"_s,
        u"City Bank <alerts@citybank.example>"_s, u"Code Host <notifications@codehost.example>"_s,
        u"Air Example <booking@air.example>"_s, u"The Weekly Letter <newsletter@weekly.example>"_s,
        u"Security Team <security@accounts.example>"_s, u"Магазин <shop@market.example.ru>"_s,
        u"Мария Иванова <maria@pochta.example.ru>"_s, u"سارة أحمد <sara@mail.example.sa>"_s };
    QStringList senders = companies;
    while (senders.size() < 600) {
        const QString name = first[random.bounded(int(first.size()))];
        const QString surname = last[random.bounded(int(last.size()))];
        const QString domain = domains[random.bounded(int(domains.size()))];
        const QString local = (name + u'.' + surname).toLower()
            + (random.bounded(3) == 0 ? QString::number(random.bounded(100)) : QString());
        if (random.bounded(5) == 0)
            senders.append(local + u'@' + domain);
        else
            senders.append(name + u' ' + surname + u" <"_s + local + u'@' + domain + u'>');
    }
    return senders;
}

QString subjectLine(QRandomGenerator &random)
{
    static const QStringList months { u"January"_s, u"February"_s, u"March"_s, u"April"_s, u"May"_s,
        u"June"_s };
    static const QStringList days { u"Monday"_s, u"Tuesday"_s, u"Friday"_s, u"the 14th"_s };
    const QString number = QString::number(random.bounded(100'000, 999'999));
    const QString month = months[random.bounded(int(months.size()))];
    const QString day = days[random.bounded(int(days.size()))];
    switch (random.bounded(18)) {
    case 0:
        return u"Invoice %1 for %2"_s.arg(number, month);
    case 1:
        return u"Your order #%1 has shipped"_s.arg(number);
    case 2:
        return u"Re: %1 planning meeting"_s.arg(month);
    case 3:
        return u"Fwd: Quarterly report Q%1"_s.arg(random.bounded(1, 5));
    case 4:
        return u"Security alert: new sign-in on a Linux device"_s;
    case 5:
        return u"Your verification code is %1"_s.arg(number);
    case 6:
        return u"Weekly digest — %1 highlights"_s.arg(month);
    case 7:
        return u"Payment received: %1.00 EUR"_s.arg(random.bounded(5, 2000));
    case 8:
        return u"Lunch on %1?"_s.arg(day);
    case 9:
        return u"Re: Re: Budget review for %1"_s.arg(month);
    case 10:
        return u"Invitation: team sync @ %1 10:00"_s.arg(day);
    case 11:
        return u"Your receipt from Tiny Shop (#%1)"_s.arg(number);
    case 12:
        return u"Flight confirmation %1 — please check in"_s.arg(number);
    case 13:
        return u"Password changed for your account"_s;
    case 14:
        return u"Счёт №%1 за март"_s.arg(number);
    case 15:
        return u"Ваш заказ отправлен"_s;
    case 16:
        return u"فاتورة رقم %1"_s.arg(number);
    default:
        return u"Photos from the weekend"_s;
    }
}

// A preview of 100 to 200 characters built from everyday sentences.
QString snippetText(QRandomGenerator &random)
{
    static const QStringList sentences {
        u"Hi, please find the documents you asked for attached."_s,
        u"Let me know if Thursday still works for you."_s,
        u"The invoice is due within 30 days of receipt."_s,
        u"We noticed a new sign-in to your account from Berlin, Germany."_s,
        u"Your package is on its way and should arrive on Friday."_s,
        u"Thanks again for your help with the migration last week."_s,
        u"Attached are the slides from today's meeting."_s,
        u"If this wasn't you, please change your password right away."_s,
        u"Here is this week's summary of what happened in your projects."_s,
        u"Could you review the budget before the end of the month?"_s,
        u"Здравствуйте! Направляем документы по вашему запросу."_s,
        u"شكراً لتواصلكم معنا، سنرد عليكم قريباً."_s,
        u"The meeting room has moved to the third floor."_s,
        u"Reply STOP to unsubscribe from these messages."_s,
    };
    const int length = random.bounded(100, 201);
    QString text;
    while (text.size() < length) {
        if (!text.isEmpty())
            text += u' ';
        text += sentences[random.bounded(int(sentences.size()))];
    }
    text.truncate(length);
    return text;
}

// The rows as the service sends them: newest first, undated ones last.
QList<MessageListItem> realisticRows(qsizetype count, quint32 seed)
{
    QRandomGenerator random(seed);
    const QStringList senders = senderPool(random);
    static const QStringList categories { u"primary"_s, u"primary"_s, u"security"_s, u"finance"_s,
        u"purchases"_s, u"newsletters"_s, u"newsletters"_s };
    QList<MessageListItem> rows;
    rows.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        MessageListItem row;
        row.id = QString::number(random.generate64(), 16).rightJustified(16, u'0')
            + QString::number(i).rightJustified(6, u'0');
        row.fromAddress = senders[random.bounded(int(senders.size()))];
        row.subject = subjectLine(random);
        row.snippet = snippetText(random);
        row.isRead = random.bounded(10) < 7;
        if (random.bounded(50) != 0) // about 2 % undated
            row.sentAt = referenceNow().addSecs(-qint64(random.bounded(90 * 24 * 3600)));
        const AccountInfo &account = accountInfos()[random.bounded(int(accountInfos().size()))];
        row.accountId = account.id;
        row.accountEmail = account.email;
        row.hasAttachments = random.bounded(100) < 15;
        row.category = categories[random.bounded(int(categories.size()))];
        rows.append(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const MessageListItem &a, const MessageListItem &b) {
        if (a.sentAt.has_value() != b.sentAt.has_value())
            return a.sentAt.has_value();
        return a.sentAt && *a.sentAt > *b.sentAt;
    });
    return rows;
}

MessagePage page(QList<MessageListItem> items, std::optional<QString> next)
{
    MessagePage result;
    result.items = std::move(items);
    result.nextCursor = std::move(next);
    return result;
}

// The model notifications one change caused.
struct ModelSignals
{
    int removedRuns = 0;
    int insertedRuns = 0;
    int resets = 0;
    int changedRows = 0;

    void connectTo(MessageListModel &model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this] { ++removedRuns; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this] { ++insertedRuns; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(
            &model, &QAbstractItemModel::dataChanged, [this](const QModelIndex &from, const QModelIndex &to) {
                changedRows += to.row() - from.row() + 1;
            });
    }
    void clear() { *this = ModelSignals {}; }
};

// A started workspace state whose first page held the 10,000 rows.
struct LoadedShell
{
    FakeMailRepository repository;
    AppContext context;
    MailShellState shell;
    QList<MessageListItem> rows = realisticRows(loadedRows, 20260301);
    ModelSignals notifications;

    LoadedShell()
    {
        context.setRepository(&repository);
        shell.setPollInterval(1h);
        shell.setContext(&context);
        shell.begin();
        QList<MailAccount> accounts;
        for (const AccountInfo &info : accountInfos()) {
            MailAccount account;
            account.id = info.id;
            account.emailAddress = info.email;
            accounts.append(account);
        }
        answerFront(repository.accountCalls, accounts);
        answerFront(repository.pageCalls, page(rows, u"cursor-2"_s));
        drainAnalytics();
        notifications.connectTo(*shell.list()->visibleModel());
    }

    // Back to exactly the 10,000 loaded rows (after a refresh added some).
    void reload()
    {
        shell.list()->load(true);
        answerFront(repository.pageCalls, page(rows, u"cursor-2"_s));
        drainAnalytics();
    }

    void drainAnalytics()
    {
        while (!repository.analyticsCalls.empty())
            answerFront(repository.analyticsCalls, MailAnalytics {});
    }

    template <typename T> static void answerFront(std::deque<std::shared_ptr<Held<T>>> &calls, T value)
    {
        if (calls.empty())
            qFatal("the workspace state made no call to answer");
        std::shared_ptr<Held<T>> call = calls.front();
        calls.pop_front();
        call->answer(std::move(value));
    }
};

std::unique_ptr<LoadedShell> sharedShell;

LoadedShell &loaded()
{
    if (!sharedShell)
        sharedShell = std::make_unique<LoadedShell>();
    return *sharedShell;
}

double milliseconds(std::chrono::steady_clock::duration elapsed)
{
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

// Median and slowest of the iterations' times, plus what the last one left.
void reportTimes(benchmark::State &state, std::vector<double> &times, LoadedShell &fixture)
{
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["max_ms"] = times.back();
    state.counters["visible"] = double(fixture.shell.list()->visibleModel()->count());
    state.counters["removed_runs"] = fixture.notifications.removedRuns;
    state.counters["inserted_runs"] = fixture.notifications.insertedRuns;
    state.counters["resets"] = fixture.notifications.resets;
    state.counters["changed_rows"] = fixture.notifications.changedRows;
}

MailListFilter filterWith(const QString &query, MailSort sort = MailSort::Newest)
{
    MailListFilter filter;
    filter.query = query;
    filter.sort = sort;
    return filter;
}

MailListFilter categoryFilter(const QString &category)
{
    MailListFilter filter;
    filter.category = category;
    return filter;
}

MailListFilter unreadFilter(bool unreadOnly)
{
    MailListFilter filter;
    filter.unreadOnly = unreadOnly;
    return filter;
}

MailListFilter accountFilter(const QString &accountId)
{
    MailListFilter filter;
    filter.accountFilter = accountId;
    return filter;
}

// What the state kept from earlier passes changes nothing: the list shows the
// rows a computation from scratch gives, in the same order.
void checkShownRows(LoadedShell &fixture)
{
    const QList<MessageListItem> expected
        = visibleMessages(fixture.shell.list()->messages(), fixture.shell.list()->filter(),
            [](const MessageListItem &item, const QString &query) { return matchesMailSearch(item, query); });
    const QList<MessageListItem> &shown = fixture.shell.list()->visibleModel()->items();
    if (shown.size() != expected.size()
        || !std::equal(shown.begin(), shown.end(), expected.begin(),
            [](const MessageListItem &a, const MessageListItem &b) { return a.id == b.id; }))
        qFatal("the list differs from a fresh computation");
}

// One change of the list's filter while the list shows the rows of `from`:
// visible rows recomputed and the model brought to them.
void filterChange(benchmark::State &state, const MailListFilter &from, const MailListFilter &to)
{
    LoadedShell &fixture = loaded();
    std::vector<double> times;
    for (auto _ : state) {
        fixture.shell.list()->setFilter(from);
        fixture.notifications.clear();
        const auto start = std::chrono::steady_clock::now();
        fixture.shell.list()->setFilter(to);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        times.push_back(milliseconds(elapsed));
    }
    checkShownRows(fixture);
    reportTimes(state, times, fixture);
    fixture.shell.list()->setFilter(MailListFilter {});
}

// The recomputation alone (no model), for telling the two parts apart.
void visibleRowsOnly(benchmark::State &state, const MailListFilter &to)
{
    LoadedShell &fixture = loaded();
    const QList<MessageListItem> &messages = fixture.shell.list()->messages();
    const auto matcher
        = [](const MessageListItem &item, const QString &query) { return matchesMailSearch(item, query); };
    std::vector<double> times;
    qsizetype visible = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QList<MessageListItem> rows = visibleMessages(messages, to, matcher);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        visible = rows.size();
        benchmark::DoNotOptimize(rows);
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        times.push_back(milliseconds(elapsed));
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["max_ms"] = times.back();
    state.counters["visible"] = double(visible);
}

// The same through the state, again with an unchanged query (the list model
// is left alone): the state reuses its rows' lowered texts and, for rows whose
// texts and flags are unchanged, their answers to the last query. A new
// query's matching is part of the filterChange cases.
void stateVisibleRows(benchmark::State &state, const MailListFilter &to)
{
    LoadedShell &fixture = loaded();
    fixture.shell.list()->setFilter(to); // the texts are lowered on the first search only
    std::vector<double> times;
    qsizetype visible = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QList<MessageListItem> rows = fixture.shell.list()->_visibleMessages();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        visible = rows.size();
        benchmark::DoNotOptimize(rows);
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        times.push_back(milliseconds(elapsed));
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["max_ms"] = times.back();
    state.counters["visible"] = double(visible);
    fixture.shell.list()->setFilter(MailListFilter {});
}

// The first change to a sort by text after a load: every row's sort text is
// lowered (later changes reuse them).
void firstTextSort(benchmark::State &state, const MailListFilter &to)
{
    LoadedShell &fixture = loaded();
    std::vector<double> times;
    for (auto _ : state) {
        fixture.reload();
        fixture.shell.list()->setFilter(MailListFilter {});
        fixture.notifications.clear();
        const auto start = std::chrono::steady_clock::now();
        fixture.shell.list()->setFilter(to);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        times.push_back(milliseconds(elapsed));
    }
    checkShownRows(fixture);
    reportTimes(state, times, fixture);
    fixture.shell.list()->setFilter(MailListFilter {});
}

// The first page of a refresh: `fresh` rows the list has not seen, newest of
// all, then the newest loaded rows, every fourth of them with its read state
// flipped on the server.
QList<MessageListItem> refreshPage(const QList<MessageListItem> &loadedRowsNewestFirst, int fresh)
{
    QList<MessageListItem> newRows = realisticRows(fresh, 77);
    QList<MessageListItem> result;
    for (qsizetype i = 0; i < newRows.size(); ++i) {
        MessageListItem row = newRows[i];
        row.id = u"fresh-"_s + row.id;
        row.sentAt = referenceNow().addSecs(60 * (i + 1));
        result.append(row);
    }
    std::reverse(result.begin(), result.end());
    for (qsizetype i = 0; result.size() < 30; ++i) {
        MessageListItem row = loadedRowsNewestFirst[i];
        if (i % 4 == 0)
            row.isRead = !row.isRead;
        result.append(row);
    }
    return result;
}

// One page answered while 10,000 rows are loaded, timed from the answer to
// the model's update: `ask` starts the load, `answer` is the page it gets, and
// the list must then hold `rowsAfter` rows and be idle again.
void pageAnswer(benchmark::State &state, const MailListFilter &filter,
    const std::function<void(MessageListState &)> &ask, const MessagePage &answer, qsizetype rowsAfter)
{
    LoadedShell &fixture = loaded();
    std::vector<double> times;
    for (auto _ : state) {
        fixture.reload();
        MessageListState &list = *fixture.shell.list();
        list.setFilter(filter);
        ask(list);
        if (fixture.repository.pageCalls.size() != 1)
            qFatal("no page was asked for");
        std::shared_ptr<Held<MessagePage>> call = fixture.repository.pageCalls.front();
        fixture.repository.pageCalls.pop_front();
        fixture.notifications.clear();
        const auto start = std::chrono::steady_clock::now();
        call->answer(answer);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (list.messages().size() != rowsAfter || list.busy())
            qFatal("the page was not merged");
        fixture.drainAnalytics();
        checkShownRows(fixture);
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        times.push_back(milliseconds(elapsed));
    }
    reportTimes(state, times, fixture);
    fixture.reload();
    fixture.shell.list()->setFilter(MailListFilter {});
}

// A refresh answered with its first page: 8 new rows on top, the rest merged
// into the loaded rows in place, the visible rows and the model update.
void refreshMerge(benchmark::State &state, const MailListFilter &filter)
{
    const QList<MessageListItem> first = refreshPage(loaded().rows, 8);
    pageAnswer(
        state, filter, [](MessageListState &list) { list.refreshNow(); }, page(first, u"cursor-other"_s),
        loadedRows + 8);
}

// The next page (scrolling down): 30 older rows merged in, the visible rows
// and the model update, all on the UI thread.
void nextPage(benchmark::State &state, const MailListFilter &filter)
{
    QList<MessageListItem> older = realisticRows(30, 4242);
    for (qsizetype i = 0; i < older.size(); ++i) {
        older[i].id = u"older-"_s + older[i].id;
        older[i].sentAt = referenceNow().addYears(-5).addSecs(-60 * (i + 1)); // older than any loaded row
    }
    pageAnswer(
        state, filter, [](MessageListState &list) { list.load(false); }, page(older, u"cursor-3"_s),
        loadedRows + 30);
}

qint64 residentBytes()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

// Resident-set growth from a started, empty state to 10,000 rows loaded and
// shown by the model; only the state keeps the rows afterwards. Runs first, in
// a process that has built nothing else yet.
void memoryOfLoadedRows(benchmark::State &state)
{
    constexpr double mb = 1024.0 * 1024.0;
    for (auto _ : state) {
        FakeMailRepository repository;
        AppContext context;
        context.setRepository(&repository);
        MailShellState shell;
        shell.setPollInterval(1h);
        shell.setContext(&context);
        shell.begin();
        LoadedShell::answerFront(repository.accountCalls, QList<MailAccount> {});
        const qint64 empty = residentBytes();
        {
            QList<MessageListItem> rows = realisticRows(loadedRows, 20260301);
            const qint64 generated = residentBytes();
            LoadedShell::answerFront(repository.pageCalls, page(std::move(rows), u"cursor-2"_s));
            state.counters["rows_only_MB"] = double(generated - empty) / mb;
        }
        if (shell.list()->visibleModel()->count() != loadedRows)
            qFatal("the model does not show the loaded rows");
        const qint64 filled = residentBytes();
        state.counters["rss_growth_MB"] = double(filled - empty) / mb;
        state.counters["rss_empty_MB"] = double(empty) / mb;
        while (!repository.analyticsCalls.empty())
            LoadedShell::answerFront(repository.analyticsCalls, MailAnalytics {});
    }
}
BENCHMARK(memoryOfLoadedRows)->Iterations(1)->Unit(benchmark::kMillisecond);

#define ONDREL_FILTER_CASE(name, from, to)                                                                   \
    BENCHMARK_CAPTURE(filterChange, name, from, to)                                                          \
        ->UseManualTime()                                                                                    \
        ->MinTime(0.3)                                                                                       \
        ->Unit(benchmark::kMillisecond)

// Typing "invoice" one character at a time, then deleting.
ONDREL_FILTER_CASE(type_i, filterWith(u""_s), filterWith(u"i"_s));
ONDREL_FILTER_CASE(type_in, filterWith(u"i"_s), filterWith(u"in"_s));
ONDREL_FILTER_CASE(type_inv, filterWith(u"in"_s), filterWith(u"inv"_s));
ONDREL_FILTER_CASE(type_invo, filterWith(u"inv"_s), filterWith(u"invo"_s));
ONDREL_FILTER_CASE(type_invoi, filterWith(u"invo"_s), filterWith(u"invoi"_s));
ONDREL_FILTER_CASE(type_invoic, filterWith(u"invoi"_s), filterWith(u"invoic"_s));
ONDREL_FILTER_CASE(type_invoice, filterWith(u"invoic"_s), filterWith(u"invoice"_s));
ONDREL_FILTER_CASE(backspace_inv_to_in, filterWith(u"inv"_s), filterWith(u"in"_s));
ONDREL_FILTER_CASE(backspace_in_to_i, filterWith(u"in"_s), filterWith(u"i"_s));
ONDREL_FILTER_CASE(backspace_i_to_empty, filterWith(u"i"_s), filterWith(u""_s));
ONDREL_FILTER_CASE(type_from_field, filterWith(u"from:"_s), filterWith(u"from:n"_s));
// A query nothing matches, and clearing it again.
ONDREL_FILTER_CASE(type_no_match, filterWith(u""_s), filterWith(u"qzxj"_s));
ONDREL_FILTER_CASE(clear_no_match, filterWith(u"qzxj"_s), filterWith(u""_s));
ONDREL_FILTER_CASE(type_no_match_after_invoice, filterWith(u"invoice"_s), filterWith(u"invoicez"_s));
// Category, attachment, unread and account filters on and off.
ONDREL_FILTER_CASE(category_finance, categoryFilter(u"all"_s), categoryFilter(u"finance"_s));
ONDREL_FILTER_CASE(category_back_to_all, categoryFilter(u"finance"_s), categoryFilter(u"all"_s));
ONDREL_FILTER_CASE(
    category_finance_to_newsletters, categoryFilter(u"finance"_s), categoryFilter(u"newsletters"_s));
ONDREL_FILTER_CASE(attachments_on, categoryFilter(u"all"_s), categoryFilter(u"attachments"_s));
ONDREL_FILTER_CASE(unread_on, unreadFilter(false), unreadFilter(true));
ONDREL_FILTER_CASE(unread_off, unreadFilter(true), unreadFilter(false));
ONDREL_FILTER_CASE(account_on, accountFilter(u""_s), accountFilter(u"acc-2"_s));
ONDREL_FILTER_CASE(account_off, accountFilter(u"acc-2"_s), accountFilter(u""_s));
// Every sort order.
ONDREL_FILTER_CASE(sort_oldest, filterWith(u""_s), filterWith(u""_s, MailSort::Oldest));
ONDREL_FILTER_CASE(sort_sender, filterWith(u""_s), filterWith(u""_s, MailSort::Sender));
ONDREL_FILTER_CASE(sort_subject, filterWith(u""_s), filterWith(u""_s, MailSort::Subject));
ONDREL_FILTER_CASE(sort_back_to_newest, filterWith(u""_s, MailSort::Sender), filterWith(u""_s));
ONDREL_FILTER_CASE(
    type_inv_sorted_by_sender, filterWith(u"in"_s, MailSort::Sender), filterWith(u"inv"_s, MailSort::Sender));

// A case timed by the benchmark itself, in milliseconds.
#define ONDREL_TIMED_CASE(function, name, argument)                                                          \
    BENCHMARK_CAPTURE(function, name, argument)->UseManualTime()->MinTime(0.2)->Unit(benchmark::kMillisecond)

ONDREL_TIMED_CASE(visibleRowsOnly, everything, filterWith(u""_s));
ONDREL_TIMED_CASE(visibleRowsOnly, query_i, filterWith(u"i"_s));
ONDREL_TIMED_CASE(visibleRowsOnly, query_invoice, filterWith(u"invoice"_s));
ONDREL_TIMED_CASE(visibleRowsOnly, query_no_match, filterWith(u"qzxj"_s));
ONDREL_TIMED_CASE(visibleRowsOnly, category_finance, categoryFilter(u"finance"_s));
ONDREL_TIMED_CASE(visibleRowsOnly, sort_sender, filterWith(u""_s, MailSort::Sender));

ONDREL_TIMED_CASE(stateVisibleRows, query_i, filterWith(u"i"_s));
ONDREL_TIMED_CASE(stateVisibleRows, query_invoice, filterWith(u"invoice"_s));
ONDREL_TIMED_CASE(stateVisibleRows, query_no_match, filterWith(u"qzxj"_s));
ONDREL_TIMED_CASE(stateVisibleRows, query_phrase, filterWith(u"\"invoice 4\""_s));

ONDREL_TIMED_CASE(firstTextSort, sender, filterWith(u""_s, MailSort::Sender));
ONDREL_TIMED_CASE(firstTextSort, subject, filterWith(u""_s, MailSort::Subject));

ONDREL_TIMED_CASE(nextPage, all_rows, MailListFilter {});
ONDREL_TIMED_CASE(nextPage, sorted_by_sender, filterWith(u""_s, MailSort::Sender));

ONDREL_TIMED_CASE(refreshMerge, all_rows, MailListFilter {});
ONDREL_TIMED_CASE(refreshMerge, while_searching, filterWith(u"inv"_s));
ONDREL_TIMED_CASE(refreshMerge, sorted_by_subject, filterWith(u""_s, MailSort::Subject));

} // namespace

// The state's loads resume through queued connections: an application object
// is needed, but no window system.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedShell.reset();
    return 0;
}
