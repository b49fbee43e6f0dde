#pragma once

#include "core/lists/gadget_list_model.h"
#include "core/network/mail_models.h"
#include "features/analytics/analytics_heat_map.h"
#include "core/messages/analytics_summary.h"
#include "core/messages/message_list_state.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// One day of the flow chart (roles of AnalyticsDashboardModel::daily).
struct AnalyticsDay
{
    Q_GADGET
    // The record's label of the day, usually its ISO date.
    Q_PROPERTY(QString bucket MEMBER bucket)
    Q_PROPERTY(qint64 count MEMBER count)
    // "04.03: 4"
    Q_PROPERTY(QString tooltip MEMBER tooltip)
    // The day of the month under every other bar and under today, else empty.
    Q_PROPERTY(QString axisLabel MEMBER axisLabel)
    Q_PROPERTY(bool weekend MEMBER weekend)
    Q_PROPERTY(bool today MEMBER today)

public:
    QString bucket;
    qint64 count = 0;
    QString tooltip;
    QString axisLabel;
    bool weekend = false;
    bool today = false;

    struct KeyOf
    {
        const QString &operator()(const AnalyticsDay &day) const { return day.bucket; }
    };
    bool operator==(const AnalyticsDay &) const = default;
};

// One category row of the breakdown (roles of AnalyticsDashboardModel::categories).
struct AnalyticsCategory
{
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString title MEMBER title)
    // An icon name of the client's icon set.
    Q_PROPERTY(QString iconName MEMBER iconName)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(qint64 count MEMBER count)
    Q_PROPERTY(qint64 unread MEMBER unread)
    // "12 · 40%"
    Q_PROPERTY(QString figure MEMBER figure)
    Q_PROPERTY(QString accessibleName MEMBER accessibleName)

public:
    QString key;
    QString title;
    QString iconName;
    QColor color;
    qint64 count = 0;
    qint64 unread = 0;
    QString figure;
    QString accessibleName;

    struct KeyOf
    {
        const QString &operator()(const AnalyticsCategory &category) const { return category.key; }
    };
    bool operator==(const AnalyticsCategory &) const = default;
};

// One segment of the categories' stacked bar (roles of
// AnalyticsDashboardModel::categorySegments).
struct CategorySegment
{
    Q_GADGET
    // The category's key.
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QColor color MEMBER color)
    // The category's share of all categorised mail, 0-1.
    Q_PROPERTY(double fraction MEMBER fraction)

public:
    QString key;
    QColor color;
    double fraction = 0;

    struct KeyOf
    {
        const QString &operator()(const CategorySegment &segment) const { return segment.key; }
    };
    bool operator==(const CategorySegment &) const = default;
};

// One sender row (roles of AnalyticsDashboardModel::topSenders and noisySenders).
struct AnalyticsSender
{
    Q_GADGET
    // The sender as the record gives it: "Name <address>" or an address.
    Q_PROPERTY(QString sender MEMBER sender)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString address MEMBER address)
    Q_PROPERTY(QColor color MEMBER color)
    // The bar's length, 0-1 of the largest figure.
    Q_PROPERTY(double fraction MEMBER fraction)
    Q_PROPERTY(QString figure MEMBER figure)
    Q_PROPERTY(QString accessibleName MEMBER accessibleName)

public:
    QString sender;
    QString name;
    QString address;
    QColor color;
    double fraction = 0;
    QString figure;
    QString accessibleName;

    struct KeyOf
    {
        const QString &operator()(const AnalyticsSender &sender) const { return sender.sender; }
    };
    bool operator==(const AnalyticsSender &) const = default;
};

// One mailbox card (roles of AnalyticsDashboardModel::mailboxes).
struct AnalyticsMailbox
{
    Q_GADGET
    Q_PROPERTY(QString address MEMBER address)
    // "25 · unread 5"
    Q_PROPERTY(QString figure MEMBER figure)

public:
    QString address;
    QString figure;

    struct KeyOf
    {
        const QString &operator()(const AnalyticsMailbox &mailbox) const { return mailbox.address; }
    };
    bool operator==(const AnalyticsMailbox &) const = default;
};

// What the analytics view shows, ready-made for the view: the record it
// stands on (the service's record completed or replaced by the one computed
// from the loaded rows, see effectiveAnalytics in core/mail_intelligence.h)
// turned into figures, chart entries and sentences in the interface language.
//
// The view binds to the properties and redraws on changed(). Changes of the
// workspace state arrive in bursts (one per loaded page, per read flag, per
// poll); they are gathered and worked off once on the next turn of the event
// loop, and the local record is computed again only when the rows, the
// service's record or the hour changed.
class AnalyticsDashboardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The loaded rows and the service's record followed (none: nothing to show).
    Q_PROPERTY(MessageListState *list READ list WRITE setList NOTIFY sourceChanged)
    Q_PROPERTY(AnalyticsSummary *summary READ summary WRITE setSummary NOTIFY sourceChanged)
    // While false (the view is not shown) the state's changes wait; they are
    // taken in at once when it turns true again.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    // The three top-level states: loading without a record, no record (with
    // the error text when there is one), and a record.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasRecord READ hasRecord NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // The key figures.
    Q_PROPERTY(int total READ total NOTIFY changed)
    Q_PROPERTY(int unread READ unread NOTIFY changed)
    Q_PROPERTY(int today READ today NOTIFY changed)
    Q_PROPERTY(int attachments READ attachments NOTIFY changed)
    // "+50% vs previous week", or empty without a trend; falling: drawn in green.
    Q_PROPERTY(QString trendText READ trendText NOTIFY changed)
    Q_PROPERTY(bool trendFalling READ trendFalling NOTIFY changed)
    // The share of read mail (0-100) and its subtitle.
    Q_PROPERTY(int readShare READ readShare NOTIFY changed)
    Q_PROPERTY(QString readShareText READ readShareText NOTIFY changed)
    // The 14 daily buckets, oldest first (roles: AnalyticsDay).
    Q_PROPERTY(QAbstractItemModel *daily READ dailyModel CONSTANT)
    // The largest daily count (at least 1) and the average count.
    Q_PROPERTY(int dailyMax READ dailyMax NOTIFY changed)
    Q_PROPERTY(double dailyAverage READ dailyAverage NOTIFY changed)
    // Arrivals by weekday and hour in local time, with their labels.
    Q_PROPERTY(AnalyticsHeatMap *heatMap READ heatMapObject CONSTANT)
    // The categories in list order (roles: AnalyticsCategory).
    Q_PROPERTY(QAbstractItemModel *categories READ categoryModel CONSTANT)
    // The stacked bar: each category with mail (roles: CategorySegment).
    Q_PROPERTY(QAbstractItemModel *categorySegments READ categorySegmentModel CONSTANT)
    Q_PROPERTY(QStringList insights READ insights NOTIFY changed)
    // Sender rows (roles: AnalyticsSender).
    Q_PROPERTY(QAbstractItemModel *topSenders READ topSenderModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel *noisySenders READ noisySenderModel CONSTANT)
    // Mailbox cards; shown only with more than one mailbox (roles: AnalyticsMailbox).
    Q_PROPERTY(QAbstractItemModel *mailboxes READ mailboxModel CONSTANT)

public:
    explicit AnalyticsDashboardModel(QObject *parent = nullptr);
    ~AnalyticsDashboardModel() override;

    // Follows these rows and this record from now on (null: none).
    MessageListState *list() const { return _list; }
    void setList(MessageListState *list);
    AnalyticsSummary *summary() const { return _summary; }
    void setSummary(AnalyticsSummary *summary);
    bool active() const { return _active; }
    void setActive(bool active);

    // For tests and benchmarks: the inputs without a workspace state.
    void setInputs(std::optional<MailAnalytics> service, QList<MessageListItem> messages, bool loading,
        std::optional<QString> error);
    // For tests and benchmarks: a fixed clock and UTC offset (seconds).
    void setClock(std::function<QDateTime()> now, std::function<int()> utcOffsetSeconds);
    // Works off a pending change at once (tests; the event loop does it otherwise).
    void flush();
    // Computes everything again, the local record included.
    void recompute();

    // The record shown, if any.
    const std::optional<MailAnalytics> &record() const { return _record; }

    const QString &language() const { return _language; }
    void setLanguage(const QString &language);
    bool loading() const { return _loading && !_record; }
    bool hasRecord() const { return _record.has_value(); }
    QString errorText() const { return _error.value_or(QString()); }
    int total() const { return _record ? int(_record->total) : 0; }
    int unread() const { return _record ? int(_record->unread) : 0; }
    int today() const { return _record ? int(_record->today) : 0; }
    int attachments() const { return _record ? int(_record->attachments) : 0; }
    const QString &trendText() const { return _trendText; }
    bool trendFalling() const { return _trendFalling; }
    int readShare() const { return _readShare; }
    const QString &readShareText() const { return _readShareText; }
    const GadgetListModel<AnalyticsDay> &daily() const { return _daily; }
    QAbstractItemModel *dailyModel() { return &_daily; }
    int dailyMax() const { return _dailyMax; }
    double dailyAverage() const { return _dailyAverage; }
    AnalyticsHeatMap *heatMapObject() { return &_heatMap; }
    const AnalyticsHeatMap &heatMap() const { return _heatMap; }
    const GadgetListModel<AnalyticsCategory> &categories() const { return _categories; }
    QAbstractItemModel *categoryModel() { return &_categories; }
    const GadgetListModel<CategorySegment> &categorySegments() const { return _categorySegments; }
    QAbstractItemModel *categorySegmentModel() { return &_categorySegments; }
    const QStringList &insights() const { return _insights; }
    const GadgetListModel<AnalyticsSender> &topSenders() const { return _topSenders; }
    QAbstractItemModel *topSenderModel() { return &_topSenders; }
    const GadgetListModel<AnalyticsSender> &noisySenders() const { return _noisySenders; }
    QAbstractItemModel *noisySenderModel() { return &_noisySenders; }
    const GadgetListModel<AnalyticsMailbox> &mailboxes() const { return _mailboxes; }
    QAbstractItemModel *mailboxModel() { return &_mailboxes; }

signals:
    void changed();
    void sourceChanged();

private:
    void _schedule();
    void _pull(); // reads the workspace state, then updates
    void _update(bool force);
    void _present(); // turns the record into what the view shows

    QPointer<MessageListState> _list;
    QPointer<AnalyticsSummary> _summary;
    QMetaObject::Connection _listConnection;
    QMetaObject::Connection _summaryConnection;
    QTimer _pending;
    bool _active = true;
    bool _stale = false; // the state changed while inactive

    // Inputs
    std::optional<MailAnalytics> _service;
    QList<MessageListItem> _messages;
    bool _loading = false;
    std::optional<QString> _error;
    QString _language = QStringLiteral("en");
    std::function<QDateTime()> _now;
    std::function<int()> _utcOffset;

    // What the local record was computed from.
    const MessageListItem *_computedRows = nullptr;
    qsizetype _computedCount = -1;
    std::optional<MailAnalytics> _computedService;
    qint64 _computedHour = -1;
    bool _computedValid = false;

    // Outputs, and the inputs they were last presented for.
    std::optional<MailAnalytics> _record;
    std::optional<MailAnalytics> _shownRecord;
    bool _shownLoading = false;
    std::optional<QString> _shownError;
    QString _trendText;
    bool _trendFalling = false;
    int _readShare = 100;
    QString _readShareText;
    GadgetListModel<AnalyticsDay> _daily;
    int _dailyMax = 1;
    double _dailyAverage = 0;
    AnalyticsHeatMap _heatMap;
    GadgetListModel<AnalyticsCategory> _categories;
    GadgetListModel<CategorySegment> _categorySegments;
    QStringList _insights;
    GadgetListModel<AnalyticsSender> _topSenders;
    GadgetListModel<AnalyticsSender> _noisySenders;
    GadgetListModel<AnalyticsMailbox> _mailboxes;
};
