/*
 * Copies the unified inbox into the local store page by page in one coroutine, _run, which start()
 * launches and stop() ends. Each run keeps the _generation it was started with; once that number
 * moves on, the run leaves at its next check after a wait or a request. The place reached, a
 * cursor and the oldest date seen, sits in _state and is written to the store with every page, so
 * a later run reads it back and continues there.
 */
#include "core/messages/mail_fill.h"

#include "core/messages/message_list_state.h"
#include "core/network/api_exceptions.h"
#include "core/network/mail_repository.h"
#include "core/stores/settings_store.h"
#include "core/text/app_text.h"
#include "core/ui/app_context.h"

#include <QLocale>

#include <QCoro/QCoroTimer>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

MailFill::MailFill(QObject *parent)
    : QObject(parent)
{
}

MailFill::~MailFill() = default;

void MailFill::setList(const MessageListState *list)
{
    _list = list;
}

void MailFill::setLanguage(const QString &language)
{
    _language = language;
    emit changed();
}

LocalMailStore *MailFill::_store() const
{
    return _context ? _context->mailStore() : nullptr;
}

void MailFill::start()
{
    // _run sets _active before its first wait, so a second start() returns here rather than
    // launching a parallel run.
    if (!_store() || _active)
        return;
    _run(++_generation);
}

void MailFill::stop()
{
    // The coroutine is not interrupted. It wakes from its wait or request, finds another number
    // and ends without touching _active, which is why the flag is cleared here.
    ++_generation;
    _update(false);
}

void MailFill::_update(bool active)
{
    _active = active;
    emit changed();
}

std::chrono::milliseconds MailFill::retryDelay(const std::exception_ptr &failure, int failuresInARow)
{
    // Rethrowing is the way to learn the exception's type. A null pointer, another type or a
    // missing or negative retry-after falls through to the doubling below.
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const RateLimitedException &limited) {
        if (limited.retryAfterSeconds() && *limited.retryAfterSeconds() >= 0)
            return std::min<std::chrono::milliseconds>(
                std::chrono::seconds(*limited.retryAfterSeconds()), longestRetry);
    } catch (...) {
    }
    // One failure waits 2 s, two wait 4 s, eight wait 256 s; nine would give 512 s and are cut to
    // 300 s. The clamp holds the shift between 0 and 16, so a long row of failures cannot overflow
    // it.
    const int doublings = std::clamp(failuresInARow - 1, 0, 16);
    return std::min<std::chrono::milliseconds>(firstRetry * (qint64(1) << doublings), longestRetry);
}

bool MailFill::_farEnough(const LocalMailStore::FillState &state) const
{
    if (!state.cursor)
        return true; // the service has no older page
    const int days = _context && _context->settings() ? _context->settings()->offlineDays()
                                                      : SettingsStore::defaultOfflineDays;
    // With 30 days set, an oldest row of 31 days ago is enough. Zero or fewer days means no age
    // limit, so only a missing cursor ends the fill; without any dated row the answer is also no.
    return days > 0 && state.oldest && *state.oldest < QDateTime::currentDateTimeUtc().addDays(-days);
}

QCoro::Task<> MailFill::_wait(std::chrono::milliseconds delay)
{
    co_await QCoro::sleepFor(delay);
}

QCoro::Task<> MailFill::_run(int generation)
{
    // The object may be destroyed while the coroutine is suspended, so self is tested after a wait
    // or request before any member is read.
    QPointer<MailFill> self(this);
    const QString scope = LocalMailStore::inboxScope();
    _state = _store()->fillState(scope);
    _storedCount = _store()->rowCount(scope);
    if (_state && _farEnough(*_state)) {
        _update(false);
        co_return;
    }
    _update(true);
    // The workspace's own start goes first.
    auto first = _wait(_pace);
    co_await std::move(first);
    while (self && generation == _generation) {
        LocalMailStore *store = _store();
        MailRepository *repository = _context ? _context->repository() : nullptr;
        if (!store || !repository)
            break;
        // The user's own fetching goes first.
        if (_list && _list->busy()) {
            // The 1 ms floor keeps a real pause here even when the pace is 0.
            auto holdBack = _wait(std::min(busyCheck, std::max(_pace, 1ms)));
            co_await std::move(holdBack);
            continue;
        }
        std::exception_ptr failure;
        MessagePage page;
        try {
            auto fetch = repository->listInbox(_state ? _state->cursor : std::nullopt);
            page = co_await std::move(fetch);
        } catch (...) {
            // C++ allows no co_await inside a handler, so the exception is kept and the waiting is
            // done after the block.
            failure = std::current_exception();
        }
        if (!self || generation != _generation)
            co_return;
        if (failure) {
            ++_failures;
            emit changed();
            // A pace of 0 drops the back-off too. _state has not moved, so the next round asks for
            // the same page again.
            const auto delay = _pace > 0ms ? retryDelay(failure, _failures) : 0ms;
            auto backOff = _wait(delay);
            co_await std::move(backOff);
            continue;
        }
        _failures = 0;
        // The store of before the request may be gone (signed out meanwhile).
        store = _store();
        if (!store)
            break;
        // The oldest date carries over from earlier pages and only moves back; rows without a
        // valid date leave it alone.
        LocalMailStore::FillState next { page.nextCursor, _state ? _state->oldest : std::nullopt };
        for (const MessageListItem &item : page.items)
            if (item.sentAt && item.sentAt->isValid() && (!next.oldest || *item.sentAt < *next.oldest))
                next.oldest = item.sentAt;
        // Rows and new place go to the store in one call, and _state follows only on success, so a
        // failed write does not advance the place held here.
        if (!store->putFillPage(scope, page.items, next))
            break; // the store cannot be written: nothing more to do this run
        _state = next;
        _storedCount = store->rowCount(scope);
        emit pageStored();
        emit changed();
        if (_farEnough(next))
            break;
        auto pause = _wait(_pace);
        co_await std::move(pause);
    }
    // A run that was replaced must not clear the active flag of its successor.
    if (self && generation == _generation)
        _update(false);
}

QString MailFill::statusText() const
{
    if (!_store() || (!_active && !_state))
        return {};
    const AppTextParams count { { u"count"_s, QLocale(_language).toString(qlonglong(_storedCount)) } };
    if (!_active)
        return appText(_language, u"offlineSaved", count);
    if (_failures > 0)
        return appText(_language, u"offlineSavingPaused");
    return appText(_language, u"offlineSaving", count);
}
