/*
 * Fetches the analytics record through the context's repository and keeps it beside the loading
 * flag and the last failure, from which the getters compute their values.
 */
#include "core/messages/analytics_summary.h"

#include "core/ui/app_context.h"
#include "core/mail/mail_intelligence.h"
#include "core/network/mail_repository.h"

AnalyticsSummary::AnalyticsSummary(QObject *parent)
    : QObject(parent)
{
}

AnalyticsSummary::~AnalyticsSummary() = default;

void AnalyticsSummary::setContext(AppContext *context)
{
    _context = context;
}

void AnalyticsSummary::setLanguage(const QString &language)
{
    _language = language;
    emit changed();
}

QString AnalyticsSummary::error() const
{
    // The text is made on each read, so a language change also translates a failure already
    // stored.
    return _error ? failureText(*_error, _language) : QString();
}

QStringList AnalyticsSummary::briefInsights() const
{
    if (!_analytics)
        return {};
    return buildInsights(_language, *_analytics).mid(0, 3);
}

QCoro::Task<> AnalyticsSummary::load()
{
    _loading = true;
    _error.reset();
    emit changed();
    // This object may be destroyed during the await; its members are touched only after this
    // pointer is tested.
    QPointer<AnalyticsSummary> self(this);
    try {
        MailAnalytics analytics = co_await AppContext::requireRepository(_context)->getAnalytics();
        if (!self)
            co_return;
        _analytics = std::move(analytics);
        emit recordArrived();
    } catch (...) {
        if (!self)
            co_return;
        // The earlier record stays, so its figures remain available beside the error.
        _error = Failure::ofCurrent(Failure::Action::LoadAnalytics);
    }
    _loading = false;
    emit changed();
}
