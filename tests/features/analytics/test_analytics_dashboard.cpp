// The analytics view: which record it shows (the service's, the one computed
// from the loaded rows, or the two merged), the figures, chart entries and
// texts the model makes of it, the way it follows the workspace state, and
// the view on screen: its three states, the wide and stacked layouts, the
// panels that depend on the record, and the taps that lead back to the list.

#include "features/analytics/analytics_dashboard.h"
#include "main/ondrel_mail_app.h"
#include "support/app_profile.h"
#include "support/fake_mail_repository.h"
#include "support/fake_secure_store.h"
#include "support/fake_url_launcher.h"
#include "support/quick_find.h"
#include "support/user_input.h"
#include "workspace/mail_shell_state.h"

#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A Thursday, noon UTC.
const QDateTime fixedNow(QDate(2024, 3, 14), QTime(12, 0), Qt::UTC);

// Builds one loaded message with just the fields the statistics need. The time is optional, and
// without an account the message belongs to no mailbox.
MessageListItem row(const QString &from, const QString &category, bool read, std::optional<QDateTime> sentAt,
    std::optional<QString> account = std::nullopt)
{
    // Counts on across all tests in the process, so ids run m1, m2, m3 and no two rows share one.
    static int next = 0;
    MessageListItem item;
    item.id = u"m"_s + QString::number(++next);
    item.fromAddress = from;
    item.category = category;
    item.isRead = read;
    item.sentAt = std::move(sentAt);
    item.accountEmail = std::move(account);
    return item;
}

// Seen from the fixed clock the rows fall on 14 March 11:00, 6 March and 12 March. That puts two
// in the last seven days and one in the week before, with a single unread message, from Ann. The
// expected local figures below follow from this.
QList<MessageListItem> threeRows()
{
    return { row(u"Ann <ann@corp.example>"_s, u"finance"_s, false, fixedNow.addSecs(-3600),
                 u"me@home.example"_s),
        row(u"bob@corp.example"_s, u"primary"_s, true, fixedNow.addDays(-8), u"me@work.example"_s),
        row(u"Ann <ann@corp.example>"_s, u"finance"_s, true, fixedNow.addDays(-2), u"me@home.example"_s) };
}

// Days from 1 to 14 March 2024, the last being the fixed today. A list with fewer than fourteen
// counts is filled up with zeros, as value() returns 0 past the end.
QList<AnalyticsBucket> fourteenDays(QList<qint64> counts)
{
    QList<AnalyticsBucket> days;
    for (int i = 0; i < 14; ++i)
        days.append({ QDate(2024, 3, 1).addDays(i).toString(Qt::ISODate), counts.value(i) });
    return days;
}

// A service record as the view gets it: 40 messages, two mailboxes, a
// noisy sender and a heat map.
MailAnalytics serviceRecord()
{
    MailAnalytics record;
    // The parts agree with these totals: the categories 20 + 12 + 8 + 0 and the mailboxes 25 + 15
    // both give 40, the unread counts 5 + 3 give 8. Change them together, since percentages in
    // several tests are derived from them.
    record.total = 40;
    record.unread = 8;
    record.attachments = 5;
    record.today = 3;
    record.categories
        = { { u"primary"_s, 20 }, { u"newsletters"_s, 12 }, { u"finance"_s, 8 }, { u"travel"_s, 0 } };
    record.topSenders
        = { { u"The Weekly <news@weekly.example>"_s, 12 }, { u"Ann Lee <ann@corp.example>"_s, 3 } };
    record.daily = fourteenDays({ 1, 2, 0, 4, 3, 2, 5, 6, 0, 1, 2, 4, 3, 3 });
    record.lastWeek = 15;
    record.previousWeek = 10;
    record.unreadCategories = { { u"newsletters"_s, 5 }, { u"primary"_s, 3 } };
    record.noisySenders
        = { { u"The Weekly <news@weekly.example>"_s, 12, 5 }, { u"Ann Lee <ann@corp.example>"_s, 3, 1 } };
    record.accounts = { { u"me@home.example"_s, 25, 5 }, { u"me@work.example"_s, 15, 3 } };
    // A slot is weekday * 24 + hour, with Monday as day 0 and hours in UTC, so Tuesday 09:00 is 1
    // * 24 + 9 = 33.
    record.heatmap = QList<qint64>(MailAnalytics::heatmapSlots, 0);
    record.heatmap[9] = 4; // Monday 09:00 UTC
    record.heatmap[33] = 1; // Tuesday 09:00 UTC
    return record;
}

// Replaces both the current time and the offset of local time, so that neither the date nor the
// time zone of the machine affects a result. The offset is captured by value because the model
// keeps the function after this call returns.
void fixClock(AnalyticsDashboardModel &model, int utcOffsetSeconds = 0)
{
    model.setClock([] { return fixedNow; }, [utcOffsetSeconds] { return utcOffsetSeconds; });
}

} // namespace

class TestAnalyticsDashboard : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<OndrelMailApp> _app;
    std::unique_ptr<AnalyticsDashboardModel> _model;
    // Created only by the tests that draw something; the others work on the model alone.
    std::unique_ptr<QQuickView> _view;

    QQuickItem *item(const QString &name) const { return findItem(_view->contentItem(), name); }
    // Collects all items with this name, each parent before its children and siblings in child
    // order. Tests rely on that order when they pick a row by index.
    QList<QQuickItem *> items(const QString &name) const
    {
        QList<QQuickItem *> found;
        // A named std::function is needed so that the lambda can call itself through the captured
        // reference.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
            if (at->objectName() == name)
                found.append(at);
            for (QQuickItem *child : at->childItems())
                walk(child);
        };
        walk(_view->contentItem());
        return found;
    }
    // Scene coordinates make panels with different parents comparable.
    QRectF sceneRect(QQuickItem *target) const
    {
        return QRectF(target->mapToScene(QPointF(0, 0)), QSizeF(target->width(), target->height()));
    }

    void settle() { UserInput::waitForFrames(_view.get()); }

    // Gives the model its record before the window appears, so the first frame already has the
    // panels, then waits for the window and for their entrance to end. Positions measured earlier
    // would still be moving.
    void show(int width, MailAnalytics record)
    {
        _model->setInputs(std::move(record), {}, false, std::nullopt);
        _view->resize(width, 1000);
        _view->show();
        _view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(_view.get()));
        settle();
        QTest::qWait(700); // the panels' entrance (up to 240 + 360 ms) is over
    }

    void click(QQuickItem *target)
    {
        QVERIFY(target);
        // Into view first: the column scrolls.
        QQuickItem *scroll = item(u"analyticsScroll"_s);
        // Measured against the scrolled content and not the window, so the value does not depend
        // on how far the column is scrolled at the moment.
        const qreal top
            = target->mapToItem(scroll->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y();
        // Leaves 40 pixels above the target and never scrolls before the start: a top of 500 gives
        // 460, a top of 20 gives 0.
        scroll->setProperty("contentY", std::max(0.0, top - 40));
        // The new scroll position has to be drawn before the target's place in the window is
        // worked out and clicked.
        settle();
        QTest::mouseClick(_view.get(), Qt::LeftButton, {},
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

private slots:
    // The app supplies the surroundings the QML needs, while the figures come from setInputs() or
    // a fake repository. The clock is fixed here for all tests; one that needs another offset
    // calls fixClock() again.
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        AppDependencies dependencies = profileDependencies(*_dir, u"http://127.0.0.1:9"_s, u"en"_s);
        dependencies.urlLauncher = std::make_unique<FakeUrlLauncher>();
        _app = std::make_unique<OndrelMailApp>(std::move(dependencies));
        OndrelMailApp::setInstance(_app.get());
        _model = std::make_unique<AnalyticsDashboardModel>();
        fixClock(*_model);
    }

    void cleanup()
    {
        // The view goes before the model because its root item holds a pointer to it, and before
        // the app whose engine setup it uses.
        _view.reset();
        _model.reset();
        OndrelMailApp::setInstance(nullptr);
        _app.reset();
        _dir.reset();
    }

    // Which record is shown, from the service's record (or none) and the
    // loaded rows.
    void effectiveRecord_data()
    {
        QTest::addColumn<bool>("withService");
        QTest::addColumn<bool>("serviceHeat");
        QTest::addColumn<bool>("withRows");
        // The "merged" case exists because a service record without a heat map lacks the newer
        // figures, which can then only come from the loaded rows.
        QTest::addColumn<QString>("expected"); // none, service, local, merged

        QTest::newRow("nothing at all") << false << false << false << u"none"_s;
        QTest::newRow("no rows: the service's record") << true << false << false << u"service"_s;
        QTest::newRow("no service record: the local one") << false << false << true << u"local"_s;
        QTest::newRow("service heat map: the service's record") << true << true << true << u"service"_s;
        QTest::newRow("service without heat map: merged") << true << false << true << u"merged"_s;
    }

    void effectiveRecord()
    {
        QFETCH(bool, withService);
        QFETCH(bool, serviceHeat);
        QFETCH(bool, withRows);
        QFETCH(QString, expected);

        std::optional<MailAnalytics> service;
        if (withService) {
            service.emplace(serviceRecord());
            // An empty heat map is the sign of an incomplete record; an all-zero one still counts
            // as present.
            if (!serviceHeat)
                service->heatmap.clear();
        }
        const QList<MessageListItem> rows = withRows ? threeRows() : QList<MessageListItem> {};
        _model->setInputs(service, rows, false, std::nullopt);
        const std::optional<MailAnalytics> &shown = _model->record();

        if (expected == u"none") {
            QVERIFY(!shown);
            QVERIFY(!_model->hasRecord());
            // Without a record the chart models are empty, so the view has nothing stale to draw.
            QCOMPARE(_model->daily().count(), 0);
            return;
        }
        QVERIFY(shown);
        if (expected == u"service") {
            // With a complete service record the rows are ignored altogether, so the shown record
            // equals the given one in full.
            QCOMPARE(*shown, *service);
        } else if (expected == u"local") {
            QCOMPARE(shown->total, qint64(3));
            QCOMPARE(shown->unread, qint64(1));
            QCOMPARE(shown->daily.size(), 14);
            // The last bucket is the fixed today and holds the message sent an hour before noon.
            // The first is thirteen days earlier and empty, so days without messages are still
            // listed.
            QCOMPARE(shown->daily.back(), (AnalyticsBucket { u"2024-03-14"_s, 1 }));
            QCOMPARE(shown->daily.front(), (AnalyticsBucket { u"2024-03-01"_s, 0 }));
            QCOMPARE(shown->lastWeek, qint64(2));
            QCOMPARE(shown->previousWeek, qint64(1));
            // Seven days of 24 hours give 168 cells, most of them zero here.
            QCOMPARE(_model->heatMap().cells().count(), 168);
        } else {
            // Totals, categories, top senders and days from the service...
            QCOMPARE(shown->total, qint64(40));
            // The local rows would give 3 messages and 1 unread, so these values can only have
            // come from the service.
            QCOMPARE(shown->unread, qint64(8));
            QCOMPARE(shown->attachments, qint64(5));
            QCOMPARE(shown->today, qint64(3));
            QCOMPARE(shown->categories, service->categories);
            QCOMPARE(shown->topSenders, service->topSenders);
            QCOMPARE(shown->daily, service->daily);
            // ...the rest from the loaded rows.
            QCOMPARE(shown->lastWeek, qint64(2));
            // The service record says 10 for this week. The 1 shows that the field was really
            // replaced by the local count.
            QCOMPARE(shown->previousWeek, qint64(1));
            QCOMPARE(shown->unreadCategories, (QList<AnalyticsBucket> { { u"finance"_s, 1 } }));
            // Ann has two messages, one of them unread. Bob's only message is read, so he does not
            // count as noisy.
            QCOMPARE(shown->noisySenders, (QList<SenderStats> { { u"Ann <ann@corp.example>"_s, 2, 1 } }));
            // Mailboxes are listed even without unread mail, unlike the noisy senders above.
            QCOMPARE(shown->accounts,
                (QList<SenderStats> { { u"me@home.example"_s, 2, 1 }, { u"me@work.example"_s, 1, 0 } }));
            QCOMPARE(shown->heatmap.size(), 168);
            // One hour before the fixed Thursday noon is 11:00, which is slot 3 * 24 + 11 = 83.
            QCOMPARE(shown->heatmap[3 * 24 + 11], qint64(1)); // Thursday 11:00 UTC
        }
    }

    // The three states before a record: loading, failed, and the failure
    // hidden once rows are loaded.
    void statesWithoutRecord()
    {
        _model->setInputs(std::nullopt, {}, true, std::nullopt);
        QVERIFY(_model->loading());
        _model->setInputs(std::nullopt, {}, false, u"Can't reach the server."_s);
        QVERIFY(!_model->loading());
        QVERIFY(!_model->hasRecord());
        QCOMPARE(_model->errorText(), u"Can't reach the server."_s);
        // Loading and a failure are both reported, but the rows are enough for a local record, and
        // that takes precedence over the spinner.
        _model->setInputs(std::nullopt, threeRows(), true, u"Can't reach the server."_s);
        QVERIFY(_model->hasRecord());
        QVERIFY(!_model->loading()); // a record is there: no spinner
    }

    void trend_data()
    {
        QTest::addColumn<qint64>("previousWeek");
        QTest::addColumn<qint64>("lastWeek");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("falling");
        // The change is measured against the previous week: (15 - 10) / 10 gives +50%. A rise
        // carries a plus sign, no change carries none.
        QTest::newRow("up") << qint64(10) << qint64(15) << u"+50% vs previous week"_s << false;
        // The text uses the typographic minus U+2212 and not the ASCII hyphen, so a plain "-50%"
        // would not match.
        QTest::newRow("down, with the minus sign, in green")
            << qint64(10) << qint64(5) << u"\u221250% vs previous week"_s << true;
        QTest::newRow("even") << qint64(10) << qint64(10) << u"0% vs previous week"_s << false;
        // A previous week of zero leaves nothing to divide by, so the text stays empty instead of
        // showing some huge percentage.
        QTest::newRow("no previous week: no trend") << qint64(0) << qint64(7) << QString() << false;
    }

    void trend()
    {
        QFETCH(qint64, previousWeek);
        QFETCH(qint64, lastWeek);
        QFETCH(QString, text);
        QFETCH(bool, falling);
        MailAnalytics record = serviceRecord();
        record.previousWeek = previousWeek;
        record.lastWeek = lastWeek;
        _model->setInputs(record, {}, false, std::nullopt);
        QCOMPARE(_model->trendText(), text);
        QCOMPARE(_model->trendFalling(), falling);
    }

    void keyFigures()
    {
        _model->setInputs(serviceRecord(), {}, false, std::nullopt);
        QCOMPARE(_model->total(), 40);
        QCOMPARE(_model->unread(), 8);
        QCOMPARE(_model->today(), 3);
        QCOMPARE(_model->attachments(), 5);
        // The share of read mail: (40 - 8) / 40 = 80%.
        QCOMPARE(_model->readShare(), 80);
        QCOMPARE(_model->readShareText(), u"80% read"_s);

        MailAnalytics half = serviceRecord();
        half.total = 8;
        half.unread = 3; // 62.5 % read rounds up
        _model->setInputs(half, {}, false, std::nullopt);
        QCOMPARE(_model->readShare(), 63);
        // A record with no messages counts as fully read, which avoids dividing by a total of
        // zero. Its empty lists also give empty chart models, not rows of zeros.
        MailAnalytics empty;
        _model->setInputs(empty, {}, false, std::nullopt);
        QCOMPARE(_model->readShare(), 100);
        QCOMPARE(_model->daily().count(), 0);
        QCOMPARE(_model->heatMap().cells().count(), 0);
    }

    void flowEntries()
    {
        _model->setInputs(serviceRecord(), {}, false, std::nullopt);
        // The reference stays valid when the model gets new inputs: the same list object is
        // refilled, and the second half of this test reads it again.
        const GadgetListModel<AnalyticsDay> &days = _model->daily();
        QCOMPARE(days.count(), 14);
        QCOMPARE(_model->dailyMax(), 6);
        // The fourteen counts add up to 36. The average is kept as a fraction and not rounded,
        // about 2.57.
        QCOMPARE(_model->dailyAverage(), 36.0 / 14.0);
        // Index 3 is 4 March, shown as day and month followed by the count.
        QCOMPARE(days.at(3).tooltip, u"04.03: 4"_s);
        QCOMPARE(days.at(3).count, qint64(4));
        // Day of month under every other bar and under today.
        QStringList axis;
        // Labels sit at the even positions, which are the odd days of the month, plus the last bar
        // because it is today. That is why 13 and 14 stand next to each other.
        for (const AnalyticsDay &day : days.rows())
            axis.append(day.axisLabel);
        QCOMPARE(axis,
            (QStringList {
                u"1"_s, {}, u"3"_s, {}, u"5"_s, {}, u"7"_s, {}, u"9"_s, {}, u"11"_s, {}, u"13"_s, u"14"_s }));
        QVERIFY(days.at(1).weekend); // Saturday 2 March
        QVERIFY(days.at(2).weekend); // Sunday 3 March
        QVERIFY(!days.at(3).weekend); // Monday
        // Today comes from the fixed clock, which is on 14 March like the last bucket.
        QVERIFY(days.at(13).today);
        QVERIFY(!days.at(12).today);

        MailAnalytics odd = serviceRecord();
        // A key that is not a date is shown as it stands in both texts, and cannot be a weekend.
        odd.daily = { { u"week 9"_s, 2 } };
        _model->setInputs(odd, {}, false, std::nullopt);
        QCOMPARE(days.count(), 1);
        QCOMPARE(days.at(0).tooltip, u"week 9: 2"_s);
        QCOMPARE(days.at(0).axisLabel, u"week 9"_s);
        QVERIFY(!days.at(0).weekend);
    }

    // A message sent Monday 00:00 UTC, seen from three time zones.
    void heatMapInLocalTime_data()
    {
        QTest::addColumn<int>("offsetSeconds");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("tooltip");
        // Slot 0 plus three hours is slot 3, still on Monday.
        QTest::newRow("UTC+3") << 3 * 3600 << 3 << u"Mon 03:00 — 1"_s;
        // Slot 0 minus two hours wraps round the week: 168 - 2 = 166, which is 6 * 24 + 22, Sunday
        // 22:00. Without the wrap the index would be negative.
        QTest::newRow("UTC-2: the Sunday before") << -2 * 3600 << 6 * 24 + 22 << u"Sun 22:00 — 1"_s;
        // Five and a half hours are cut to five, because a cell stands for a whole hour and cannot
        // be split.
        QTest::newRow("UTC+5:30 counts whole hours") << 5 * 3600 + 1800 << 5 << u"Mon 05:00 — 1"_s;
    }

    void heatMapInLocalTime()
    {
        QFETCH(int, offsetSeconds);
        QFETCH(int, slot);
        QFETCH(QString, tooltip);
        // Set before the inputs, so the cells are built with the offset under test.
        fixClock(*_model, offsetSeconds);
        const QDateTime monday(QDate(2024, 3, 11), QTime(0, 0), Qt::UTC);
        _model->setInputs(
            std::nullopt, { row(u"a@b.example"_s, u"primary"_s, true, monday) }, false, std::nullopt);
        const GadgetListModel<HeatCell> &cells = _model->heatMap().cells();
        QCOMPARE(cells.count(), 168);
        // The cells are stored in the order of local time, so a cell's index and its own slot
        // number agree.
        QCOMPARE(cells.at(slot).slot, slot);
        QCOMPARE(cells.at(slot).count, qint64(1));
        QCOMPARE(cells.at(slot).alpha, 1.0);
        QCOMPARE(cells.at(slot).tooltip, tooltip);
        // An empty cell keeps the faint base shade 0.18 so that the grid stays visible. The modulo
        // keeps the neighbour inside the week when the slot is the last one.
        QCOMPARE(cells.at((slot + 1) % 168).alpha, 0.18);
    }

    void heatShadesAndPeak()
    {
        _model->setInputs(serviceRecord(), {}, false, std::nullopt);
        const AnalyticsHeatMap &heatMap = _model->heatMap();
        QCOMPARE(heatMap.cells().at(9).alpha, 1.0);
        // The shade grows with the count relative to the busiest slot: 0.18 + 0.82 * 1 / 4 =
        // 0.385. The busiest slot, with 4, reaches 1.0.
        QCOMPARE(heatMap.cells().at(33).alpha, 0.82 / 4 + 0.18);
        QCOMPARE(heatMap.peakLabel(), u"Peak: Mon, 09:00"_s);
        // The offset is zero here, so the peak keeps its UTC hour, and the axis is marked every
        // six hours.
        QCOMPARE(heatMap.hourMarks(), (QStringList { u"00:00"_s, u"06:00"_s, u"12:00"_s, u"18:00"_s }));
        QCOMPARE(heatMap.weekdayNames().size(), 7);
        QCOMPARE(heatMap.weekdayNames().front(), u"Mon"_s);

        MailAnalytics quiet = serviceRecord();
        // Present but all zero: there is no busiest hour to name, so neither the peak label nor an
        // insight recommending a time may appear.
        quiet.heatmap = QList<qint64>(168, 0);
        quiet.total = 25;
        _model->setInputs(quiet, {}, false, std::nullopt);
        QVERIFY(heatMap.peakLabel().isEmpty());
        for (const QString &sentence : _model->insights())
            QVERIFY2(!sentence.contains(u"good time"_s), qPrintable(sentence));
    }

    void categoriesAndSenders()
    {
        _model->setInputs(serviceRecord(), {}, false, std::nullopt);
        const GadgetListModel<AnalyticsCategory> &categories = _model->categories();
        QCOMPARE(categories.count(), 4);
        QCOMPARE(categories.at(1).key, u"newsletters"_s);
        QCOMPARE(categories.at(1).unread, qint64(5));
        // The count, then its share of the total: 12 of 40 is 30%.
        QCOMPARE(categories.at(1).figure, u"12 · 30%"_s);
        QCOMPARE(categories.at(1).accessibleName, categories.at(1).title + u", 12 · 30%"_s);
        QCOMPARE(categories.at(2).unread, qint64(0)); // no unread: no pill
        // The stacked bar leaves out the empty category; shares add up to 1.
        const GadgetListModel<CategorySegment> &segments = _model->categorySegments();
        // Fractions are taken from the total of 40: 20 gives 0.5 and 8 gives 0.2. Travel, with 0,
        // gets no segment but is still one of the four rows in the list.
        QCOMPARE(segments.count(), 3);
        QCOMPARE(segments.at(0).fraction, 0.5);
        QCOMPARE(segments.at(2).fraction, 0.2);
        QCOMPARE(segments.at(2).key, u"finance"_s);

        const GadgetListModel<AnalyticsSender> &top = _model->topSenders();
        QCOMPARE(top.count(), 2);
        QCOMPARE(top.at(0).name, u"The Weekly"_s);
        QCOMPARE(top.at(0).address, u"news@weekly.example"_s);
        QCOMPARE(top.at(0).figure, u"12"_s);
        // Bars are scaled to the largest sender and not to the total: 3 / 12 = 0.25.
        QCOMPARE(top.at(1).fraction, 0.25);
        const GadgetListModel<AnalyticsSender> &noisy = _model->noisySenders();
        // Unread first, then all messages from that sender. The bar follows the unread part.
        QCOMPARE(noisy.at(0).figure, u"5 / 12"_s);
        QCOMPARE(noisy.at(1).fraction, 0.2); // unread 1 of the largest 5

        QCOMPARE(_model->mailboxes().count(), 2);
        QCOMPARE(_model->mailboxes().at(0).figure, u"25 · unread 5"_s);
        MailAnalytics single = serviceRecord();
        // With one mailbox left there is nothing to compare, so the list is empty instead of
        // holding a single entry.
        single.accounts.removeLast();
        _model->setInputs(single, {}, false, std::nullopt);
        QCOMPARE(_model->mailboxes().count(), 0);
    }

    // The model follows the workspace state: a burst of changes is worked off
    // once, on the next turn of the event loop.
    void followsTheWorkspace()
    {
        // Declared in the order of use, so that they are destroyed in reverse: the shell before
        // its context, the context before the repository. The model outlives all three.
        FakeMailRepository repository;
        AppContext context;
        context.setRepository(&repository);
        MailShellState shell;
        // Long enough that no poll adds requests of its own while the test is answering them by
        // hand.
        shell.setPollInterval(1h);
        shell.setContext(&context);
        // Attached before the shell begins, so the model sees the state change from its very
        // start.
        _model->setList(shell.list());
        _model->setSummary(shell.summary());
        QVERIFY(!_model->hasRecord());
        shell.begin();
        QVERIFY(!repository.analyticsCalls.empty());
        QVERIFY(_model->loading() || !_model->hasRecord());

        // Starts counting only after begin(), so the signals of the loading phase do not blur the
        // count below.
        QSignalSpy changed(_model.get(), &AnalyticsDashboardModel::changed);
        // The local copy keeps the call usable after it has been taken off the queue.
        auto call = repository.analyticsCalls.front();
        repository.analyticsCalls.pop_front();
        call->answer(serviceRecord());
        MessagePage page;
        page.items = threeRows();
        // The queue is tested again after each answer, so a page request made in response to one
        // is answered too.
        while (!repository.pageCalls.empty()) {
            auto pageCall = repository.pageCalls.front();
            repository.pageCalls.pop_front();
            pageCall->answer(page);
        }
        QTRY_VERIFY(_model->hasRecord());
        QCOMPARE(_model->total(), 40); // the service's record has a heat map
        // The analytics answer and the page answers arrived in one go, and together they cause a
        // single recalculation.
        QCOMPARE(changed.size(), 1);

        // While the view is hidden the changes wait, then arrive at once.
        _model->setActive(false);
        shell.refreshAll();
        // Hiding the view stops only the model's updates; the shell still asks the service.
        QVERIFY(!repository.analyticsCalls.empty());
        MailAnalytics newer = serviceRecord();
        newer.total = 41;
        call = repository.analyticsCalls.front();
        repository.analyticsCalls.pop_front();
        call->answer(newer);
        // Enough turns of the event loop for a visible model to have taken the new total of 41.
        // The old 40 shows that the change is being held back.
        QTest::qWait(20);
        QCOMPARE(_model->total(), 40);
        _model->setActive(true);
        // Checked without waiting, because becoming active applies the pending changes inside the
        // call and not on a later turn.
        QCOMPARE(_model->total(), 41);

        // Without a list the model drops its record instead of keeping the last figures.
        _model->setList(nullptr);
        QVERIFY(!_model->hasRecord());
    }

    void view_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<qreal>("columnWidth");
        // The column takes the window width less 48 pixels, up to 1240: 1400 - 48 = 1352 is
        // capped, while 1028 - 48 = 980 is just enough for the wide layout.
        QTest::newRow("wider than the column: 1240, centred") << 1400 << true << 1240.0;
        QTest::newRow("980 of room: wide") << 1028 << true << 980.0;
        QTest::newRow("just below 980: stacked") << 1027 << false << 979.0;
        QTest::newRow("narrow") << 700 << false << 652.0;
    }

    void view()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QFETCH(qreal, columnWidth);
        _view = std::make_unique<QQuickView>();
        OndrelMailApp::prepareEngine(_view->engine());
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        // Initial properties are applied while the root item is being created, so they have to be
        // set before the source.
        _view->setInitialProperties({ { u"model"_s, QVariant::fromValue(_model.get()) } });
        _view->setSource(QUrl(u"qrc:/qt/qml/Ondrel/Analytics/AnalyticsDashboard.qml"_s));
        QCOMPARE(_view->status(), QQuickView::Ready);
        show(width, serviceRecord());

        QQuickItem *column = item(u"analyticsColumn"_s);
        QVERIFY(column);
        QCOMPARE(column->width(), columnWidth);
        // Centred in both cases, whether the rest of the window is a wide margin or just the 48
        // pixels.
        QCOMPARE(sceneRect(column).center().x(), width / 2.0);

        const QRectF flow = sceneRect(item(u"flowPanel"_s));
        const QRectF heat = sceneRect(item(u"heatMapPanel"_s));
        const QRectF categories = sceneRect(item(u"categoriesPanel"_s));
        const QRectF insights = sceneRect(item(u"insightsPanel"_s));
        const QRectF top = sceneRect(item(u"topSendersPanel"_s));
        const QRectF noisy = sceneRect(item(u"noisySendersPanel"_s));
        if (wide) {
            QCOMPARE(flow.top(), heat.top());
            QCOMPARE(flow.height(), heat.height());
            // The two halves may differ by less than a pixel, which allows for fractions left over
            // when the width is divided.
            QVERIFY(qAbs(flow.width() - heat.width()) < 1);
            // Together with the equal tops above, this puts the two panels side by side without
            // overlap.
            QVERIFY(flow.right() < heat.left());
            QCOMPARE(categories.top(), insights.top());
            QCOMPARE(top.top(), noisy.top());
            // One row of four equal cards.
            QCOMPARE(item(u"kpiAll"_s)->y(), item(u"kpiFiles"_s)->y());
            QCOMPARE(item(u"kpiAll"_s)->width(), item(u"kpiFiles"_s)->width());
        } else {
            // Stacked panels begin at or below the end of the one before, in the same reading
            // order as the wide layout.
            QVERIFY(heat.top() >= flow.bottom());
            QVERIFY(insights.top() >= categories.bottom());
            QVERIFY(noisy.top() >= top.bottom());
            QCOMPARE(flow.width(), columnWidth);
            // In the stacked layout the cards keep a fixed width instead of sharing the column.
            QCOMPARE(item(u"kpiAll"_s)->width(), 220.0);
        }
        QCOMPARE(
            item(u"kpiToday"_s)->height(), item(u"kpiAll"_s)->height()); // a blank line without a subtitle
        QCOMPARE(items(u"flowBar"_s).size(), 14);
        QCOMPARE(items(u"heatCell"_s).size(), 168);
        QCOMPARE(items(u"categoryRow"_s).size(), 4);
        // Each category row creates a pill, but only those with unread mail show it. With unread
        // counts for newsletters and primary alone, two of the four are visible.
        QCOMPARE(items(u"categoryUnreadPill"_s).size(), 4);
        int pills = 0;
        for (QQuickItem *pill : items(u"categoryUnreadPill"_s))
            pills += pill->isVisible() ? 1 : 0;
        QCOMPARE(pills, 2);
        QCOMPARE(items(u"mailboxCard"_s).size(), 2);
        QVERIFY(item(u"mailboxesPanel"_s)->isVisible());
        QCOMPARE(items(u"insightText"_s).size(), _model->insights().size());
        QCOMPARE(item(u"kpiValue"_s)->property("text").toString(), u"40"_s);
    }

    // The panels that depend on the record, and the states before one.
    void viewStatesAndOptionalPanels()
    {
        _view = std::make_unique<QQuickView>();
        OndrelMailApp::prepareEngine(_view->engine());
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        _view->setInitialProperties({ { u"model"_s, QVariant::fromValue(_model.get()) } });
        _view->setSource(QUrl(u"qrc:/qt/qml/Ondrel/Analytics/AnalyticsDashboard.qml"_s));
        QCOMPARE(_view->status(), QQuickView::Ready);
        // The loading state is set before the window is shown, so it is the first thing drawn.
        _model->setInputs(std::nullopt, {}, true, std::nullopt);
        _view->resize(1200, 900);
        _view->show();
        // Exposure is enough here, since this test only clicks and needs no keyboard focus.
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
        QVERIFY(item(u"analyticsLoading"_s)->isVisible());
        QVERIFY(!item(u"analyticsFailure"_s)->isVisible());

        // The signal is declared in QML and has no C++ member to point to, so the spy connects by
        // its text signature.
        QSignalSpy retry(_view->rootObject(), SIGNAL(retry()));
        _model->setInputs(std::nullopt, {}, false, u"Can't reach the server."_s);
        // Read straight after the inputs change: the bindings on visibility follow at once, while
        // positions need the settle() below before the button can be hit.
        QVERIFY(!item(u"analyticsLoading"_s)->isVisible());
        QVERIFY(item(u"analyticsFailure"_s)->isVisible());
        QCOMPARE(item(u"analyticsErrorText"_s)->property("text").toString(), u"Can't reach the server."_s);
        settle();
        QQuickItem *button = item(u"analyticsRetry"_s);
        QTest::mouseClick(_view.get(), Qt::LeftButton, {},
            button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QCOMPARE(retry.size(), 1);

        MailAnalytics quiet = serviceRecord();
        // No noisy senders and one mailbox left: each of the two makes its own panel disappear.
        quiet.noisySenders.clear();
        quiet.accounts.removeLast();
        _model->setInputs(quiet, {}, false, std::nullopt);
        settle();
        QVERIFY(!item(u"analyticsFailure"_s)->isVisible());
        QVERIFY(!item(u"noisySendersPanel"_s)->isVisible());
        QVERIFY(!item(u"mailboxesPanel"_s)->isVisible());
        // Alone, the top senders take the whole width even in the wide layout.
        QCOMPARE(item(u"topSendersPanel"_s)->width(), item(u"analyticsColumn"_s)->width());
    }

    void tapsLeadToTheList()
    {
        _view = std::make_unique<QQuickView>();
        OndrelMailApp::prepareEngine(_view->engine());
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        _view->setInitialProperties({ { u"model"_s, QVariant::fromValue(_model.get()) } });
        _view->setSource(QUrl(u"qrc:/qt/qml/Ondrel/Analytics/AnalyticsDashboard.qml"_s));
        QCOMPARE(_view->status(), QQuickView::Ready);
        show(1300, serviceRecord());
        // Both spies are connected before the first tap, so their counts cover the whole test and
        // each check is one higher than the last.
        QSignalSpy category(_view->rootObject(), SIGNAL(showCategory(QString)));
        QSignalSpy sender(_view->rootObject(), SIGNAL(showSender(QString)));

        // Index 1 is newsletters, as the rows keep the order of the record. The signal carries the
        // category's key and not its displayed title.
        click(items(u"categoryRow"_s).at(1));
        QCOMPARE(category.size(), 1);
        QCOMPARE(category.at(0).at(0).toString(), u"newsletters"_s);

        // The signal carries the bare address without the display name, even though the record
        // holds both in one text.
        click(items(u"senderRow"_s).at(0));
        QCOMPARE(sender.size(), 1);
        QCOMPARE(sender.at(0).at(0).toString(), u"news@weekly.example"_s);

        // The keyboard reaches the rows too: a click leaves the row focused,
        // and Space picks it again.
        QQuickItem *row = items(u"categoryRow"_s).at(0);
        click(row);
        QCOMPARE(category.size(), 2);
        // The focus may arrive a little after the click, and Space would go elsewhere if it were
        // sent too early.
        QTRY_VERIFY(row->hasActiveFocus());
        QTest::keyClick(_view.get(), Qt::Key_Space);
        QCOMPARE(category.size(), 3);
        // The third entry belongs to the key press, the second to the click on the same row.
        QCOMPARE(category.at(2).at(0).toString(), u"primary"_s);
    }
};

QTEST_MAIN(TestAnalyticsDashboard)
#include "test_analytics_dashboard.moc"
