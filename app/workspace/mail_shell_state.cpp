/*
 * Ties the navigation, list, reader, analytics summary and background fill together through
 * signals, so that a change in one reaches the others. A new scope in the navigation clears the
 * reader and reloads the list, while navigation, reader and width changes end in _updateBody(),
 * which picks the main area. First pages of the inbox, from the list or from _checkInbox(), run
 * through _inboxPage(), which decides about a notification and a fresh count. The unread count is
 * the summary's figure plus _readMarks, and _publishUnread() passes it on. setContext() belongs
 * before begin(), which starts loading at once and finds the settings through the context.
 */
#include "workspace/mail_shell_state.h"

#include "core/mail/mail_display.h"
#include "core/network/mail_repository.h"
#include "core/platform/window_attention.h"
#include "core/stores/local_mail_store.h"
#include "core/stores/settings_store.h"
#include "core/text/app_text.h"
#include "core/ui/app_context.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

MailShellState::MailShellState(QObject *parent)
    : QObject(parent)
{
    // Only the interval is set here; the timer runs from begin() on, and setPollInterval() can
    // change the pace before or after that.
    _pollTimer.setInterval(defaultPollInterval);
    connect(&_pollTimer, &QTimer::timeout, this, &MailShellState::_pollTick);
    connect(&_navigation, &MailNavigation::scopeChanged, this, &MailShellState::_openScope);
    connect(&_navigation, &MailNavigation::notice, this, &MailShellState::notice);
    connect(&_reader, &MessageReader::notice, this, &MailShellState::notice);
    // Every applied page may change the record (the service counts what it delivered).
    connect(&_list, &MessageListState::pageLoaded, &_summary, &AnalyticsSummary::reload);
    // Both the navigation and the reader decide what fills the main area, so either one's change
    // has it worked out again.
    connect(&_navigation, &MailNavigation::changed, this, &MailShellState::_updateBody);
    connect(&_reader, &MessageReader::changed, this, &MailShellState::_updateBody);
    // The fill holds back while the list fetches; what it stores reaches the
    // list's search, choices and counts.
    _fill.setList(&_list);
    connect(&_fill, &MailFill::pageStored, &_list, &MessageListState::storeChanged);
    connect(&_list, &MessageListState::inboxFirstPage, this, &MailShellState::_inboxPage);
    // The count follows a read mark at once; the service's next count replaces it.
    connect(&_list, &MessageListState::readMarkChanged, this, [this](const QString &, bool read) {
        // A message marked read takes one off, one marked unread adds one: with a service count of
        // 5 and two messages just read, _readMarks is -2 and unreadCount() gives 3.
        _readMarks += read ? -1 : 1;
        _publishUnread();
    });
    // A record that arrives replaces the figure the marks were added to. Keeping the old offset
    // would apply those marks a second time.
    connect(&_summary, &AnalyticsSummary::recordArrived, this, [this] { _readMarks = 0; });
    connect(&_summary, &AnalyticsSummary::changed, this, &MailShellState::_publishUnread);
    // Fills the key list before there is a context, so the model has its rows from the start;
    // _applyLanguage() fills it again later.
    _updateShortcuts();
}

// _context is a QPointer and reads as null once the context is destroyed, so the check also covers
// a context that went first.
MailShellState::~MailShellState()
{
    // Signed out or gone: no count stays on the title or the launcher.
    if (_context && _context->attention())
        _context->attention()->setUnreadCount(0);
}

void MailShellState::setContext(AppContext *context)
{
    if (_context && _context->attention())
        disconnect(_context->attention(), nullptr, this, nullptr);
    if (!AppContext::moveTo(_context, context, this, [this] { _applyLanguage(); }))
        return;
    if (context && context->attention())
        connect(
            context->attention(), &WindowAttention::messageActivated, this, &MailShellState::_openAnnounced);
    // The parts get the context first, then the language, and contextChanged goes out last, so a
    // listener finds all five on the new context.
    _navigation.setContext(context);
    _list.setContext(context);
    _reader.setContext(context);
    _summary.setContext(context);
    _fill.setContext(context);
    _applyLanguage();
    emit contextChanged();
}

// Runs at the end of setContext() and as the callback given to AppContext::moveTo(). The texts
// built in this class, the key list and the inbox name, have to be renewed here along with the
// parts.
void MailShellState::_applyLanguage()
{
    const QString language = AppContext::languageOf(_context);
    _list.setLanguage(language);
    _reader.setLanguage(language);
    _summary.setLanguage(language);
    _fill.setLanguage(language);
    _updateShortcuts();
    emit unreadCountChanged(); // the inbox's name is in the language
}

void MailShellState::_updateShortcuts()
{
    struct Entry
    {
        QStringList keys;
        // Views a string literal, which lives as long as the program, so it cannot dangle; the row
        // gets its own copy through toString().
        QStringView name;
    };
    // Every key the workspace answers, in the order of its key handler.
    const Entry entries[] = {
        { { u"J"_s, u"\u2193"_s }, u"shortcutNext" },
        { { u"K"_s, u"\u2191"_s }, u"shortcutPrevious" },
        { { u"U"_s }, u"shortcutToggleRead" },
        { { u"/"_s, u"Ctrl+F"_s }, u"shortcutSearch" },
        { { u"R"_s, u"F5"_s }, u"shortcutRefresh" },
        { { u"Esc"_s }, u"shortcutEscape" },
        { { u"?"_s }, u"shortcutHelp" },
    };
    const QString language = AppContext::languageOf(_context);
    QList<ShortcutRow> rows;
    // The untranslated name goes in beside the translated action because ShortcutRow::KeyOf
    // identifies a row by it: a change of language alters the action and leaves the key as it was.
    for (const Entry &entry : entries)
        rows.append({ entry.keys, appText(language, entry.name), entry.name.toString() });
    _shortcuts.setRows(rows);
}

// The folder is the one that holds the store's file: a store at /data/u1/mail.db gives /data/u1.
// Without a context or a store the result is empty.
QString MailShellState::draftFolder() const
{
    const LocalMailStore *store = _context ? _context->mailStore() : nullptr;
    return store ? QFileInfo(store->path()).absolutePath() : QString();
}

// The order of the tests is the order of precedence: failed accounts, no accounts, analytics, then
// an open message. A message left open while analytics is shown yields Analytics, and going back
// to mail gives Split or Reader again, because the selection was not touched.
void MailShellState::_updateBody()
{
    const bool selected = _reader.hasSelection();
    Body body = Body::List;
    if (_navigation.accountsFailed())
        body = Body::AccountsError;
    else if (_navigation.noAccounts())
        body = Body::Welcome;
    else if (_navigation.analyticsView())
        body = Body::Analytics;
    else if (selected)
        body = _compact ? Body::Reader : Body::Split;
    // The signals that lead here also fire for changes that leave the body alone; those stop at
    // this test.
    if (body == _body)
        return;
    _body = body;
    emit bodyChanged();
}

// compactChanged goes out before the body is worked out, so its listeners still read the old body.
// With a message open in mail view, narrowing then turns Split into Reader.
void MailShellState::setCompact(bool compact)
{
    if (compact == _compact)
        return;
    _compact = compact;
    emit compactChanged();
    _updateBody();
}

// The timer keeps running while the workspace is covered and _pollTick() reads this flag, so after
// uncovering, the refresh comes with the next tick, up to 30 seconds later at the default
// interval.
void MailShellState::setTopmost(bool topmost)
{
    if (topmost == _topmost)
        return;
    _topmost = topmost;
    emit topmostChanged();
}

// A second call restarts the poll interval, and Qt::UniqueConnection keeps the same settings
// object from being connected twice, which would start the fill twice for one change.
void MailShellState::begin()
{
    _navigation.loadAccounts();
    _list.load(true);
    _summary.load();
    _pollTimer.start();
    _fill.start();
    // A longer time to keep in Settings fetches further back.
    if (_context && _context->settings())
        connect(
            _context->settings(), &SettingsStore::changed, &_fill, &MailFill::start, Qt::UniqueConnection);
}

void MailShellState::retryFailed()
{
    _navigation.loadAccounts();
    // A list that is empty without an error is loaded again too, unless a load is already under
    // way. The accounts above are reloaded in every case.
    if (_list.hasError() || (_list.messages().isEmpty() && !_list.loading()))
        _list.load(true);
    if (_summary.hasError() && !_summary.loading())
        _summary.load();
}

void MailShellState::refreshAll()
{
    _list.refreshNow();
    _summary.load();
}

void MailShellState::_openScope()
{
    // The open message belongs to the list being left, so the selection goes before the scope and
    // the rows change.
    _reader.clear();
    _list.setScope(_navigation.unified(), _navigation.selectedFolderId());
    _list.load(true);
}

void MailShellState::reloadAfterAccountChange()
{
    // The account filter may name a mailbox that has been removed, so it is dropped before
    // anything is loaded. The unified scope is then set here directly, without relying on the
    // navigation to signal a change of scope.
    _list.setAccountFilter(QString());
    _navigation.resetAfterAccountChange();
    _reader.clear();
    _list.setScope(true, std::nullopt);
    _list.load(true);
}

void MailShellState::mailboxConnected(const QString &email)
{
    const QString language = AppContext::languageOf(_context);
    // The notice goes out before the reload begins, so it does not wait for any answer.
    emit notice(appText(language, u"mailboxAdded", { { u"email"_s, email } }));
    reloadAfterAccountChange();
}

void MailShellState::showCategory(const QString &category)
{
    _navigation.setView(MailNavigation::View::Mail);
    _list.showCategory(category);
}

void MailShellState::showSender(const QString &address)
{
    _navigation.setView(MailNavigation::View::Mail);
    _list.showSender(address);
}

// Does nothing without a selected row. fromAddress goes through senderEmail() first, because
// showSender() filters by address.
void MailShellState::showSelectedSender()
{
    if (const std::optional<MessageListItem> item = _reader.selectedItem())
        showSender(senderEmail(item->fromAddress));
}

void MailShellState::showMail()
{
    _navigation.setView(MailNavigation::View::Mail);
}

void MailShellState::showAnalytics()
{
    _navigation.setView(MailNavigation::View::Analytics);
    _summary.load();
}

void MailShellState::switchToAnalytics()
{
    _navigation.setView(MailNavigation::View::Analytics);
}

// Does not call _summary.load(), unlike showAnalytics(), so switching back and forth stays with
// the record already held.
void MailShellState::toggleAnalytics()
{
    _navigation.setView(
        _navigation.analyticsView() ? MailNavigation::View::Mail : MailNavigation::View::Analytics);
}

void MailShellState::startComposer(
    ComposeDialogState *composer, const QString &replyToId, const QString &initialBody)
{
    if (!composer)
        return;
    // The repository and the draft folder are set before start(), so the composer has both when it
    // begins.
    composer->setRepository(_context ? _context->repository() : nullptr);
    composer->setDraftFolder(draftFolder());
    std::optional<MailMessage> replyTo;
    if (!replyToId.isEmpty()) {
        // Only the message open in the reader can be replied to. If its id differs from replyToId,
        // replyTo stays empty and the composer starts without it, still with initialBody. The
        // message is copied, so clearing the reader later does not affect the composer.
        const std::optional<MailMessage> &opened = _reader.selectedMessage();
        if (opened && opened->id == replyToId)
            replyTo.emplace(*opened);
    }
    composer->start(_navigation.accounts(), std::move(replyTo), initialBody);
}

// The tests go from the narrowest rule to the widest: typing in a field, the help key, the
// analytics view, then the list keys. In a field, J or ? must remain text, so only Escape is
// answered there.
MailShellState::KeyResult MailShellState::onKey(int key, int modifiers, bool inTextField)
{
    if (inTextField)
        return key == Qt::Key_Escape ? KeyResult::LeaveField : KeyResult::NotHandled;
    // The key list opens from every view of the workspace.
    if (key == Qt::Key_Question)
        return KeyResult::ShowShortcuts;
    // The remaining keys act on the list and the reader, which are not on show in this view.
    if (_navigation.analyticsView())
        return KeyResult::NotHandled;
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_J:
        _reader.moveSelection(1);
        return KeyResult::Handled;
    case Qt::Key_Up:
    case Qt::Key_K:
        _reader.moveSelection(-1);
        return KeyResult::Handled;
    // Without a selected row the key is reported as not handled, so it can go on to others; Escape
    // does the same when no message is open.
    case Qt::Key_U:
        if (!_reader.hasSelectedItem())
            return KeyResult::NotHandled;
        _reader.toggleSelectedRead();
        return KeyResult::Handled;
    case Qt::Key_Slash:
        return KeyResult::FocusSearch;
    case Qt::Key_F:
        // F alone is no workspace key. The modifiers are tested as a bit mask, so Ctrl+Shift+F
        // also leads to the search.
        return (modifiers & Qt::ControlModifier) ? KeyResult::FocusSearch : KeyResult::NotHandled;
    case Qt::Key_R:
    case Qt::Key_F5:
        _list.refreshNow();
        return KeyResult::Handled;
    case Qt::Key_Escape:
        if (!_reader.hasSelection())
            return KeyResult::NotHandled;
        _reader.clear();
        return KeyResult::Handled;
    default:
        return KeyResult::NotHandled;
    }
}

void MailShellState::_pollTick()
{
    if (!_topmost)
        return;
    // A page on its way is left to finish; this round's refresh is skipped and the next tick tries
    // again.
    if (!_list.loading() && !_list.loadingMore())
        _list.refreshNow();
    // The unified inbox's refresh shows new mail itself; with a folder open,
    // the inbox is looked at on its own.
    if (!_list.filter().unified)
        _checkInbox();
}

QCoro::Task<> MailShellState::_checkInbox()
{
    // The flag keeps one request at a time: an answer that takes longer than the poll interval
    // does not get a second request beside it.
    if (_checkingInbox || !_context || !_context->repository())
        co_return;
    _checkingInbox = true;
    // The workspace can be destroyed while the coroutine is suspended. Members may be touched
    // after co_await only once this pointer has proved non-null.
    QPointer<MailShellState> self(this);
    try {
        auto request = _context->repository()->listInbox(std::nullopt);
        MessagePage page = co_await std::move(request);
        if (!self)
            co_return;
        // Takes the same path as a first page loaded by the list, so new mail is noticed alike in
        // both cases.
        _inboxPage(page.items);
    } catch (...) {
        // The next tick tries again; the list shows its own failures.
    }
    // Reached after success and failure alike. A flag left set would end the inbox checks for
    // good; the early return above leaves it set only when the object is gone.
    if (self)
        _checkingInbox = false;
}

void MailShellState::_inboxPage(const QList<MessageListItem> &items)
{
    // New unread mail changes the count: the service's figure is asked
    // again (the first look after start comes with its own).
    if (_announcement.bringsUnseenUnread(items))
        _summary.reload();

    WindowAttention *attention = _context ? _context->attention() : nullptr;
    const bool active = attention && attention->windowActive();
    // next() gets the page even when notifications are switched off or there is no window to
    // announce in; those checks come after it.
    const std::optional<NewMailNews> news = _announcement.next(items, active);
    const SettingsStore *settings = _context ? _context->settings() : nullptr;
    // Without a settings store notifications count as wanted; only an existing store can switch
    // them off.
    if (!news || !attention || (settings && !settings->newMailNotifications()))
        return;
    for (const MessageListItem &row : items)
        if (row.id == news->messageId) {
            // The row is kept because the visible list may be a folder that does not contain it;
            // _openAnnounced() falls back on this copy.
            _announced = row;
            break;
        }
    const QString language = AppContext::languageOf(_context);
    const NewMailNotificationText text = NewMailNotificationText::of(*news, language);
    attention->announce(text.summary, text.body, appText(language, u"openMessage"), news->messageId);
}

// Looks for the message in the list first, then in the row kept by _inboxPage(). An id found in
// neither, such as one from an older notification, opens nothing.
void MailShellState::_openAnnounced(const QString &messageId)
{
    std::optional<MessageListItem> item = _list.row(messageId);
    if (!item && _announced && _announced->id == messageId)
        item = _announced;
    if (!item)
        return;
    _navigation.setView(MailNavigation::View::Mail);
    // The message is in the inbox: open it there when another list is shown.
    if (!_navigation.unified() && !_list.row(messageId))
        _navigation.selectUnified();
    // Selecting comes last: a switch to the unified inbox can run _openScope(), which clears the
    // reader and would undo an earlier selection. item is a copy, so reloading the list does not
    // invalidate it.
    _reader.select(*item);
}

int MailShellState::unreadCount() const
{
    if (!_summary.hasAnalytics())
        return 0;
    // Read marks can outrun the service's figure: a count of 1 with _readMarks at -2 would give
    // -1, and is held at 0.
    return std::max(0, _summary.briefUnread() + _readMarks);
}

QString MailShellState::inboxName() const
{
    const QString language = AppContext::languageOf(_context);
    const int count = unreadCount();
    return count > 0 ? appPluralText(language, u"inboxUnreadName", count) : appText(language, u"inboxShort");
}

// The window gets the number on every call, the signal only goes out when it differs from the last
// one published. _applyLanguage() emits the signal itself, since there the name changes while the
// count may not.
void MailShellState::_publishUnread()
{
    const int count = unreadCount();
    if (_context && _context->attention())
        _context->attention()->setUnreadCount(count);
    if (count == _publishedUnread)
        return;
    _publishedUnread = count;
    emit unreadCountChanged();
}
