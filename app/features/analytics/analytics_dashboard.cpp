/*
 * Turns mail statistics and loaded message rows into the texts, fractions and list rows that a
 * view binds to. A change signal from either source goes through _schedule() to a zero-delay
 * timer, then _pull() copies the sources into the inputs, _update() decides whether the record
 * must be computed again, and _present() rebuilds the outputs and emits changed() if something
 * differs. While the model is inactive a signal only sets _stale, and activation pulls the missed
 * state. The setters for language, clock and inputs join this path at the step they affect.
 */
#include "features/analytics/analytics_dashboard.h"

#include "core/text/app_text.h"
#include "core/mail/mail_display.h"
#include "core/mail/mail_intelligence.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 msPerHour = 3'600'000;

QString figureWithShare(qint64 count, qint64 share)
{
    return QString::number(count) + u" · "_s + QString::number(share) + u'%';
}

// Reports whether the field really changed, which is what lets _present() stay silent when a
// rebuild gives the same result. T is deduced from both arguments, so they must have exactly the
// same type.
template <typename T> bool assign(T &field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

// Compares whole rows first, so an unchanged list never reaches setRows() and the model has
// nothing to announce.
template <typename Row> bool assignRows(GadgetListModel<Row> &model, const QList<Row> &rows)
{
    if (model.rows() == rows)
        return false;
    model.setRows(rows);
    return true;
}

} // namespace

// The clock and offset functions are set before the body runs because _present() calls _utcOffset
// at once. That first call has no record; it fills the outputs with their empty defaults and hands
// the heat map its weekday names.
AnalyticsDashboardModel::AnalyticsDashboardModel(QObject *parent)
    : QObject(parent)
    , _now([] { return QDateTime::currentDateTimeUtc(); })
    , _utcOffset([] { return localUtcOffsetSeconds(); })
{
    _pending.setSingleShot(true);
    // A zero interval fires once control is back in the event loop, so thirty signals sent during
    // one turn lead to a single _pull().
    _pending.setInterval(0);
    connect(&_pending, &QTimer::timeout, this, &AnalyticsDashboardModel::_pull);
    _present();
}

AnalyticsDashboardModel::~AnalyticsDashboardModel() = default;

void AnalyticsDashboardModel::setList(MessageListState *list)
{
    if (list == _list)
        return;
    // Without this the former list would go on scheduling pulls. Disconnecting an empty
    // connection, as on the first call, does nothing.
    disconnect(_listConnection);
    _list = list;
    if (list)
        _listConnection
            = connect(list, &MessageListState::changed, this, &AnalyticsDashboardModel::_schedule);
    // Emitted before the pull, so a handler sees the new list while the figures still belong to
    // the old one.
    emit sourceChanged();
    _pull();
}

// Works like setList(). A pull needs both sources, so until the second one is set the inputs stay
// empty.
void AnalyticsDashboardModel::setSummary(AnalyticsSummary *summary)
{
    if (summary == _summary)
        return;
    disconnect(_summaryConnection);
    _summary = summary;
    if (summary)
        _summaryConnection
            = connect(summary, &AnalyticsSummary::changed, this, &AnalyticsDashboardModel::_schedule);
    emit sourceChanged();
    _pull();
}

void AnalyticsDashboardModel::setActive(bool active)
{
    if (active == _active)
        return;
    _active = active;
    // A pull already on its way is turned into the stale mark, so nothing is computed while
    // inactive and the change is not lost.
    if (!_active && _pending.isActive()) {
        _pending.stop();
        _stale = true;
    }
    // Pulls before the changed() below, so handlers of that signal read current figures.
    if (_active && _stale)
        _pull();
    emit changed();
}

void AnalyticsDashboardModel::setInputs(std::optional<MailAnalytics> service, QList<MessageListItem> messages,
    bool loading, std::optional<QString> error)
{
    _service = std::move(service);
    // The old rows are released only here, when the new list already exists. A different list
    // therefore cannot have landed on the old address, which the pointer comparison in _update()
    // relies on.
    _messages = std::move(messages);
    _loading = loading;
    _error = std::move(error);
    _update(false);
}

void AnalyticsDashboardModel::setClock(std::function<QDateTime()> now, std::function<int()> utcOffsetSeconds)
{
    _now = std::move(now);
    _utcOffset = std::move(utcOffsetSeconds);
    // Forced, because a new clock within the same hour would otherwise look like unchanged input
    // and keep the old record.
    _update(true);
}

void AnalyticsDashboardModel::flush()
{
    if (_pending.isActive()) {
        // Stopped first, or the timer would fire later and pull the same state a second time.
        _pending.stop();
        _pull();
    }
}

// Uses the inputs already held; the list and the summary are not read again.
void AnalyticsDashboardModel::recompute()
{
    _update(true);
}

void AnalyticsDashboardModel::setLanguage(const QString &language)
{
    if (language == _language)
        return;
    _language = language;
    // The record holds no translated text, so it is kept and only the presentation is rebuilt.
    _present();
}

void AnalyticsDashboardModel::_schedule()
{
    if (!_active) {
        _stale = true;
        return;
    }
    if (!_pending.isActive())
        _pending.start();
}

void AnalyticsDashboardModel::_pull()
{
    // Cleared for direct pulls too, so a later activation does not repeat the work.
    _stale = false;
    if (!_list || !_summary) {
        // With a source missing the inputs are emptied once; when they are already empty nothing
        // is rebuilt. A source that was destroyed reads as null through its QPointer.
        if (_service || !_messages.isEmpty() || _loading || _error)
            setInputs(std::nullopt, {}, false, std::nullopt);
        return;
    }
    // Copies share the state's data: no row is copied here.
    std::optional<QString> error;
    if (_summary->hasError())
        error = _summary->error();
    setInputs(_summary->analytics(), _list->messages(), _summary->loading(), error);
}

void AnalyticsDashboardModel::_update(bool force)
{
    const QDateTime now = _now();
    // Whole hours since the epoch: 7,199,999 ms gives 1 and 7,200,000 ms gives 2. The record
    // depends on the time, so crossing an hour makes it outdated even with the same rows.
    const qint64 hour = now.toMSecsSinceEpoch() / msPerHour;
    // A list whose rows changed no longer shares its data with the copy held
    // here, so the same data and size mean the same rows.
    const bool same = _computedValid && _computedRows == _messages.constData()
        && _computedCount == _messages.size() && _computedHour == hour && _computedService == _service;
    if (force || !same) {
        _record = effectiveAnalytics(_service, _messages, now);
        _computedRows = _messages.constData();
        _computedCount = _messages.size();
        _computedHour = hour;
        _computedService = _service;
        _computedValid = true;
    }
    // Runs even when the record was kept, since the loading flag, the error or the UTC offset may
    // have changed.
    _present();
}

// Builds everything in locals first and then compares them with the fields. Without a record the
// locals keep their defaults, which clears whatever was shown before.
void AnalyticsDashboardModel::_present()
{
    bool dirty = false;
    const int offset = _utcOffset();
    const QStringList weekdays = ::weekdayNames(_language);

    QString trendText;
    bool trendFalling = false;
    int readShare = 100;
    QString readShareText;
    QList<AnalyticsDay> daily;
    int dailyMax = 1;
    double dailyAverage = 0;
    QList<HeatCell> heatCells;
    QString peak;
    QList<AnalyticsCategory> categories;
    QList<CategorySegment> segments;
    QStringList insights;
    QList<AnalyticsSender> topSenders;
    QList<AnalyticsSender> noisySenders;
    QList<AnalyticsMailbox> mailboxes;

    if (_record) {
        const MailAnalytics &record = *_record;

        if (const std::optional<QString> trend = weekTrendLabel(record)) {
            trendText = appText(_language, u"weekTrend", { { u"value"_s, *trend } });
            // Looks for the typographic minus U+2212; a label starting with an ASCII hyphen would
            // not count as falling.
            trendFalling = trend->startsWith(u'\u2212');
        }
        readShare = int(readSharePercent(record));
        readShareText = appText(_language, u"readShare", { { u"value"_s, QString::number(readShare) } });

        qint64 sum = 0;
        for (const AnalyticsBucket &bucket : record.daily) {
            // The maximum starts at 1 and so never drops to zero. Counts of 2, 4 and 6 give a
            // maximum of 6 and, below, an average of 12 / 3 = 4.
            dailyMax = int(std::max<qint64>(dailyMax, bucket.count));
            sum += bucket.count;
        }
        if (!record.daily.isEmpty())
            dailyAverage = double(sum) / double(record.daily.size());
        for (qsizetype i = 0; i < record.daily.size(); ++i) {
            const AnalyticsBucket &bucket = record.daily[i];
            // Today is known by position, not by comparing dates, so the buckets must come oldest
            // first. With 14 buckets the even indexes 0 to 12 and the last, 13, get an axis label.
            const bool last = i == record.daily.size() - 1;
            daily.append({
                .bucket = bucket.label,
                .count = bucket.count,
                .tooltip = dayDateLabel(bucket.label) + u": "_s + QString::number(bucket.count),
                .axisLabel = (i % 2 == 0 || last) ? dayOfMonthLabel(bucket.label) : QString(),
                .weekend = isWeekendLabel(bucket.label),
                .today = last,
            });
        }

        const QList<qint64> heat = localHeatmap(record, offset);
        // max_element() must not be dereferenced for an empty list, and the floor of 1 avoids
        // dividing by zero when every slot is empty.
        const qint64 heatMax
            = heat.isEmpty() ? 1 : std::max<qint64>(1, *std::max_element(heat.begin(), heat.end()));
        for (qsizetype slot = 0; slot < heat.size(); ++slot) {
            const qint64 count = heat[slot];
            // Maps counts to 0.18-1: with a maximum of 10, a count of 5 gives 5 * 0.82 / 10 + 0.18
            // = 0.59, and 10 gives 1. Empty slots stay at 0.18.
            const double alpha = count > 0 ? double(count) * 0.82 / double(heatMax) + 0.18 : 0.18;
            heatCells.append({
                .slot = int(slot),
                .count = count,
                .alpha = alpha,
                .tooltip = weekdays.value(slot / 24) + u' ' + hourLabel(int(slot % 24)) + u" — "_s
                    + QString::number(count),
            });
        }
        peak = ::peakLabel(_language, record, offset).value_or(QString());

        // Negative counts add nothing here and get no segment below, so the fractions add up to 1:
        // counts 6, 3 and 0 give two segments, 6/9 and 3/9.
        qint64 segmentTotal = 0;
        for (const AnalyticsBucket &category : record.categories)
            segmentTotal += std::max<qint64>(0, category.count);
        for (const AnalyticsBucket &category : record.categories) {
            // Stays 0 when the category has no entry among the unread ones; the first matching
            // label wins.
            qint64 unreadCount = 0;
            for (const AnalyticsBucket &unreadCategory : record.unreadCategories) {
                if (unreadCategory.label == category.label) {
                    unreadCount = unreadCategory.count;
                    break;
                }
            }
            const QString title = categoryTitle(_language, category.label);
            const QString figure = figureWithShare(category.count, categorySharePercent(category, record));
            categories.append({
                .key = category.label,
                .title = title,
                .iconName = categoryIcon(category.label),
                .color = categoryColor(category.label),
                .count = category.count,
                .unread = unreadCount,
                .figure = figure,
                .accessibleName = title + u", "_s + figure,
            });
            // A positive count also means segmentTotal is positive, so the division is defined.
            if (category.count > 0) {
                segments.append({
                    .key = category.label,
                    .color = categoryColor(category.label),
                    .fraction = double(category.count) / double(segmentTotal),
                });
            }
        }

        insights = buildInsights(_language, record, offset);

        // Bars are relative to the largest sender, not to all mail: counts 8 and 2 give 1 and
        // 0.25. Starting at 1 keeps the divisor above zero.
        qint64 topMax = 1;
        for (const AnalyticsBucket &sender : record.topSenders)
            topMax = std::max(topMax, sender.count);
        for (const AnalyticsBucket &sender : record.topSenders) {
            const QString name = senderName(sender.label);
            const QString figure = QString::number(sender.count);
            topSenders.append({
                .sender = sender.label,
                .name = name,
                .address = senderEmail(sender.label),
                .color = senderColor(sender.label),
                .fraction = double(std::max<qint64>(0, sender.count)) / double(topMax),
                .figure = figure,
                .accessibleName = name + u", "_s + figure,
            });
        }
        // These bars scale by unread mail, while the figure shows unread and total: 6 unread of 8
        // reads "6 / 8".
        qint64 noisyMax = 1;
        for (const SenderStats &sender : record.noisySenders)
            noisyMax = std::max(noisyMax, sender.unread);
        for (const SenderStats &sender : record.noisySenders) {
            const QString name = senderName(sender.label);
            const QString figure = QString::number(sender.unread) + u" / "_s + QString::number(sender.count);
            noisySenders.append({
                .sender = sender.label,
                .name = name,
                .address = senderEmail(sender.label),
                .color = senderColor(sender.label),
                .fraction = double(std::max<qint64>(0, sender.unread)) / double(noisyMax),
                .figure = figure,
                .accessibleName = name + u", "_s + figure,
            });
        }

        // With a single account the rows stay empty, which also removes cards left from an earlier
        // record.
        if (record.accounts.size() > 1) {
            const QString unreadWord = mail_text::lowerCase(appText(_language, u"unread"));
            for (const SenderStats &account : record.accounts) {
                mailboxes.append({
                    .address = account.label,
                    .figure = QString::number(account.count) + u" · "_s + unreadWord + u' '
                        + QString::number(account.unread),
                });
            }
        }
    }

    // The |= operator evaluates its right side even when dirty is already true; a short-circuiting
    // || would skip the remaining assignments.
    dirty |= assign(_trendText, trendText);
    dirty |= assign(_trendFalling, trendFalling);
    dirty |= assign(_readShare, readShare);
    dirty |= assign(_readShareText, readShareText);
    dirty |= assignRows(_daily, daily);
    dirty |= assign(_dailyMax, dailyMax);
    dirty |= assign(_dailyAverage, dailyAverage);
    dirty |= _heatMap.update(heatCells, weekdays, peak);
    dirty |= assignRows(_categories, categories);
    dirty |= assignRows(_categorySegments, segments);
    dirty |= assign(_insights, insights);
    dirty |= assignRows(_topSenders, topSenders);
    dirty |= assignRows(_noisySenders, noisySenders);
    dirty |= assignRows(_mailboxes, mailboxes);
    // The record and the flags themselves.
    dirty |= assign(_shownRecord, _record);
    // loading() and errorText() read the inputs directly, so these copies exist only to notice
    // that they changed.
    dirty |= assign(_shownLoading, _loading);
    dirty |= assign(_shownError, _error);
    // Emitted after the last assignment, so a handler never reads a mix of old and new figures.
    if (dirty)
        emit changed();
}
