#pragma once

#include "core/ui/app_context.h"
#include "core/text/failure.h"
#include "core/network/mail_models.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class MailRepository;

// The service's analytics record, reloaded after each new page and on
// request: the brief beside an empty selection reads its figures, and the
// dashboard builds on it.
class AnalyticsSummary : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the workspace state.")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasAnalytics READ hasAnalytics NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // The brief: unread, today's and all mail, and up to three insights.
    Q_PROPERTY(int briefUnread READ briefUnread NOTIFY changed)
    Q_PROPERTY(int briefToday READ briefToday NOTIFY changed)
    Q_PROPERTY(int briefTotal READ briefTotal NOTIFY changed)
    Q_PROPERTY(QStringList briefInsights READ briefInsights NOTIFY changed)

public:
    explicit AnalyticsSummary(QObject *parent = nullptr);
    ~AnalyticsSummary() override;

    void setContext(AppContext *context);
    void setLanguage(const QString &language);

    const std::optional<MailAnalytics> &analytics() const { return _analytics; }
    bool loading() const { return _loading; }
    bool hasAnalytics() const { return _analytics.has_value(); }
    bool hasError() const { return _error.has_value(); }
    QString error() const;
    int briefUnread() const { return _analytics ? int(_analytics->unread) : 0; }
    int briefToday() const { return _analytics ? int(_analytics->today) : 0; }
    int briefTotal() const { return _analytics ? int(_analytics->total) : 0; }
    QStringList briefInsights() const;

    QCoro::Task<> load();
    Q_INVOKABLE void reload() { load(); }

signals:
    void changed();
    // A new record came from the service (before changed()).
    void recordArrived();

private:
    QPointer<AppContext> _context;
    QString _language = QStringLiteral("en");
    std::optional<MailAnalytics> _analytics;
    bool _loading = true;
    std::optional<Failure> _error;
};
