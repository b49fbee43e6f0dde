// The analytics view's model with 10,000 loaded list rows:
//   - a rebuild after the rows changed: the local record computed again,
//     merged with the service's record (which has no heat map) and turned
//     into the view's figures, chart entries and texts (goal: well under one
//     frame, 16 ms, so opening or refreshing the view never stalls);
//   - a rebuild after a change that left the rows alone (a selection, a
//     flag): only the presentation is looked at again.
// Each case reports the median and the slowest iteration in ms.
// Run from the build folder: ./bench_analytics_dashboard

#include "features/analytics/analytics_dashboard.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype loadedRows = 10'000;

const QDateTime &referenceNow()
{
    static const QDateTime now(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);
    return now;
}

// Rows over the last 90 days from about 600 senders, three mailboxes and
// the usual categories; about 2 % undated, 30 % unread.
QList<MessageListItem> rows(quint32 seed)
{
    QRandomGenerator random(seed);
    const QStringList mailboxes{u"anna.berg@home.example"_s, u"a.berg@northwind.example"_s,
                                u"support@tinyshop.example"_s};
    const QStringList categories{u"primary"_s, u"primary"_s, u"security"_s, u"finance"_s,
                                 u"purchases"_s, u"newsletters"_s, u"newsletters"_s};
    QStringList senders;
    for (int i = 0; i < 600; ++i) {
        const QString local = u"sender"_s + QString::number(i);
        if (i % 5 == 0)
            senders.append(local + u"@mail.example"_s);
        else
            senders.append(u"Sender "_s + QString::number(i) + u" <"_s + local + u"@mail.example>"_s);
    }
    QList<MessageListItem> result;
    result.reserve(loadedRows);
    for (qsizetype i = 0; i < loadedRows; ++i) {
        MessageListItem row;
        row.id = QString::number(i);
        row.fromAddress = senders[random.bounded(int(senders.size()))];
        row.subject = u"Subject "_s + QString::number(i);
        row.isRead = random.bounded(10) < 7;
        if (random.bounded(50) != 0)
            row.sentAt = referenceNow().addSecs(-qint64(random.bounded(90 * 24 * 3600)));
        row.accountEmail = mailboxes[random.bounded(int(mailboxes.size()))];
        row.hasAttachments = random.bounded(100) < 15;
        row.category = categories[random.bounded(int(categories.size()))];
        result.append(std::move(row));
    }
    return result;
}

// A service record without a heat map: the view merges it with the local one.
MailAnalytics serviceRecord()
{
    MailAnalytics record;
    record.total = 12'000;
    record.unread = 3'100;
    record.categories = {{u"primary"_s, 5'000}, {u"newsletters"_s, 4'000}, {u"finance"_s, 3'000}};
    record.topSenders = {{u"Sender 1 <sender1@mail.example>"_s, 120}};
    for (int i = 0; i < 14; ++i)
        record.daily.append({referenceNow().addDays(i - 13).date().toString(Qt::ISODate), 100 + i});
    return record;
}

double milliseconds(std::chrono::steady_clock::duration elapsed)
{
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

void report(benchmark::State &state, std::vector<double> &times)
{
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["max_ms"] = times.back();
}

AnalyticsDashboardModel &model()
{
    static AnalyticsDashboardModel instance;
    static bool ready = false;
    if (!ready) {
        instance.setClock([] { return referenceNow(); }, [] { return 3 * 3600; });
        ready = true;
    }
    return instance;
}

// The rows changed (a new page, a read flag): everything is computed again.
void BM_RebuildAfterRowsChanged(benchmark::State &state)
{
    AnalyticsDashboardModel &dashboard = model();
    const QList<MessageListItem> loaded = rows(20260301);
    std::vector<double> times;
    for (auto _ : state) {
        QList<MessageListItem> changed = loaded;
        changed[0].isRead = !changed[0].isRead; // detaches: other rows than last time
        const auto start = std::chrono::steady_clock::now();
        dashboard.setInputs(serviceRecord(), changed, false, std::nullopt);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        times.push_back(milliseconds(elapsed));
    }
    if (!dashboard.record() || dashboard.record()->heatmap.size() != MailAnalytics::heatmapSlots)
        qFatal("the merged record lacks the local heat map");
    report(state, times);
}

// Something else changed in the workspace: the same rows, nothing to compute.
void BM_RebuildWithSameRows(benchmark::State &state)
{
    AnalyticsDashboardModel &dashboard = model();
    const QList<MessageListItem> loaded = rows(20260301);
    dashboard.setInputs(serviceRecord(), loaded, false, std::nullopt);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        dashboard.setInputs(serviceRecord(), loaded, false, std::nullopt);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        times.push_back(milliseconds(elapsed));
    }
    report(state, times);
}

} // namespace

BENCHMARK(BM_RebuildAfterRowsChanged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_RebuildWithSameRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
