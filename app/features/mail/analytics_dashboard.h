#pragma once

#include "core/models/mail_models.h"
#include "features/mail/mail_shell_state.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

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
    // The workspace state followed (none: nothing to show).
    Q_PROPERTY(MailShellState *source READ source WRITE setSource NOTIFY sourceChanged)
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
    // The 14 daily buckets, oldest first: {count, tooltip, axisLabel, weekend, today}.
    Q_PROPERTY(QVariantList daily READ daily NOTIFY changed)
    // The largest daily count (at least 1) and the average count.
    Q_PROPERTY(int dailyMax READ dailyMax NOTIFY changed)
    Q_PROPERTY(double dailyAverage READ dailyAverage NOTIFY changed)
    // The heat map in local time, Monday 00:00 first, or empty:
    // {count, alpha, tooltip}; alpha is the cell's opacity (of the primary
    // colour, or of the outline colour for an empty cell).
    Q_PROPERTY(QVariantList heatCells READ heatCells NOTIFY changed)
    Q_PROPERTY(QStringList weekdayNames READ weekdayNames NOTIFY changed)
    // The hour labels under the grid: 00:00, 06:00, 12:00, 18:00.
    Q_PROPERTY(QStringList hourMarks READ hourMarks CONSTANT)
    // "Peak: Tue, 09:00", or empty without a peak.
    Q_PROPERTY(QString peakLabel READ peakLabel NOTIFY changed)
    // The categories in list order: {key, title, icon, color, count, unread,
    // figure ("12 · 40%"), accessibleName}.
    Q_PROPERTY(QVariantList categories READ categories NOTIFY changed)
    // The stacked bar: {color, fraction} of each category with mail.
    Q_PROPERTY(QVariantList categorySegments READ categorySegments NOTIFY changed)
    Q_PROPERTY(QStringList insights READ insights NOTIFY changed)
    // Sender rows: {sender, name, address, color, fraction, figure, accessibleName}.
    Q_PROPERTY(QVariantList topSenders READ topSenders NOTIFY changed)
    Q_PROPERTY(QVariantList noisySenders READ noisySenders NOTIFY changed)
    // Mailbox cards: {address, figure}; shown only with more than one mailbox.
    Q_PROPERTY(QVariantList mailboxes READ mailboxes NOTIFY changed)

public:
    explicit AnalyticsDashboardModel(QObject *parent = nullptr);
    ~AnalyticsDashboardModel() override;

    // Follows this workspace state from now on (null: none).
    Q_INVOKABLE void setSource(MailShellState *state);
    MailShellState *source() const { return _state; }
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
    const QVariantList &daily() const { return _daily; }
    int dailyMax() const { return _dailyMax; }
    double dailyAverage() const { return _dailyAverage; }
    const QVariantList &heatCells() const { return _heatCells; }
    const QStringList &weekdayNames() const { return _weekdayNames; }
    QStringList hourMarks() const;
    const QString &peakLabel() const { return _peakLabel; }
    const QVariantList &categories() const { return _categories; }
    const QVariantList &categorySegments() const { return _categorySegments; }
    const QStringList &insights() const { return _insights; }
    const QVariantList &topSenders() const { return _topSenders; }
    const QVariantList &noisySenders() const { return _noisySenders; }
    const QVariantList &mailboxes() const { return _mailboxes; }

signals:
    void changed();
    void sourceChanged();

private:
    void _schedule();
    void _pull(); // reads the workspace state, then updates
    void _update(bool force);
    void _present(); // turns the record into what the view shows

    QPointer<MailShellState> _state;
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
    QVariantList _daily;
    int _dailyMax = 1;
    double _dailyAverage = 0;
    QVariantList _heatCells;
    QStringList _weekdayNames;
    QString _peakLabel;
    QVariantList _categories;
    QVariantList _categorySegments;
    QStringList _insights;
    QVariantList _topSenders;
    QVariantList _noisySenders;
    QVariantList _mailboxes;
};
