#pragma once

#include "core/stores/local_mail_store.h"
#include "core/text/failure.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <optional>

class AppContext;
class MessageListState;

// The unified inbox's older pages, fetched in the background into the local
// store so that search, the list's choices and reading offline reach past
// the pages the user scrolled through. One page at a time at a gentle pace,
// held back while the list itself is fetching, waiting longer after each
// failure (as long as the service asks after a 429), down to the number of
// days set in Settings. It stops when the service has no older page, and
// goes on from where it stood on the next start (the store keeps its cursor).
class MailFill : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the workspace state.")
    // Fetching, or waiting to fetch the next page.
    Q_PROPERTY(bool active READ active NOTIFY changed)
    // Waiting to try again after a failure.
    Q_PROPERTY(bool waiting READ waitingAfterFailure NOTIFY changed)
    // The sidebar's line: how many rows are stored, and whether the fill goes on.
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds defaultPace { 400 };
    static constexpr std::chrono::milliseconds busyCheck { 500 };
    static constexpr std::chrono::seconds firstRetry { 2 };
    static constexpr std::chrono::seconds longestRetry { 300 };

    explicit MailFill(QObject *parent = nullptr);
    ~MailFill() override;

    void setContext(AppContext *context) { _context = context; }
    // The list whose own fetching holds the fill back.
    void setList(const MessageListState *list);
    void setLanguage(const QString &language);
    // The wait between pages (and, scaled the same, after failures); tests use 0.
    void setPace(std::chrono::milliseconds pace) { _pace = pace; }

    // Starts, or goes on after a change of the days to keep; does nothing
    // without a store.
    void start();
    void stop();

    bool active() const { return _active; }
    bool waitingAfterFailure() const { return _failures > 0; }
    QString statusText() const;
    qsizetype storedCount() const { return _storedCount; }

    // The wait before the next try after `failuresInARow` failures, the last
    // one `failure`: the service's retry-after for a 429 when it gave one,
    // else twice the last wait, from firstRetry up to longestRetry.
    static std::chrono::milliseconds retryDelay(const std::exception_ptr &failure, int failuresInARow);

signals:
    void changed();
    // A page was stored.
    void pageStored();

private:
    QCoro::Task<> _run(int generation);
    QCoro::Task<> _wait(std::chrono::milliseconds delay);
    LocalMailStore *_store() const;
    // Whether the stored rows reach back as far as the settings ask.
    bool _farEnough(const LocalMailStore::FillState &state) const;
    void _update(bool active);

    QPointer<AppContext> _context;
    QPointer<const MessageListState> _list;
    QString _language;
    std::chrono::milliseconds _pace = defaultPace;
    int _generation = 0;
    bool _active = false;
    int _failures = 0;
    qsizetype _storedCount = 0;
    std::optional<LocalMailStore::FillState> _state;
};
