/*
 * Holds what the mail window shows: it loads accounts, pages of messages, the open message and the
 * analytics from the repository and turns them into rows and texts. Loads are coroutines that
 * notify, await, and then check that the object still lives; list and message loads also check
 * that no newer one has overtaken them. _changed filters the visible rows again and ends in
 * _notify, while _notify alone rebuilds the sidebar and emits changed, which is enough when
 * neither rows nor filter moved. Moving to another list clears the selection and starts again at
 * the first page.
 */
#include "mail_shell_state.h"

#include "core/app_text.h"
#include "core/attachment_saving.h"
#include "core/failure.h"
#include "core/mail_display.h"
#include "core/mail_html.h"
#include "core/mail_intelligence.h"
#include "core/mail_repository.h"
#include "core/mail_search.h"
#include "core/url_launcher.h"
#include "main/ondrel_mail_app.h"

#include <QColor>
#include <QGuiApplication>
#include <QUrl>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The keys of the category menu, in menu order. setCategory and _showCategory turn a key that is
// not listed here into "all".
const QStringList &allowedCategories()
{
    static const QStringList keys { u"all"_s, u"primary"_s, u"security"_s, u"finance"_s, u"purchases"_s,
        u"newsletters"_s, u"attachments"_s };
    return keys;
}

// Folder-name stems of the sidebar's shortcuts (lower case).
QStringList shortcutStems(const QString &kind)
{
    // These are stems because _openFolderShortcut looks for them inside the lowered folder name:
    // "draft" finds "Drafts" and "чернов" finds "Черновики".
    if (kind == u"starred")
        return { u"starred"_s, u"favorite"_s, u"избран"_s, u"помеч"_s };
    if (kind == u"drafts")
        return { u"draft"_s, u"чернов"_s };
    if (kind == u"trash")
        return { u"trash"_s, u"deleted"_s, u"bin"_s, u"корзин"_s, u"удален"_s };
    // An unknown kind has no stems, so no folder matches and the shortcut ends in the
    // folderUnavailable notice.
    return {};
}

} // namespace

MailShellState::MailShellState(QObject *parent)
    : QObject(parent)
{
    _pollTimer.setInterval(pollInterval);
    connect(&_pollTimer, &QTimer::timeout, this, &MailShellState::_pollTick);
    if (OndrelMailApp *app = OndrelMailApp::instance()) {
        AppTexts *texts = app->texts();
        _visibleModel.setLanguage(texts->language());
        _reading.setTimeContext(TimeLabelContext::current(texts->language()));
        // The category titles are stored as finished text, so a language change has to go through
        // _changed, which builds them again; a bare notification would leave the old titles.
        connect(texts, &AppTexts::languageChanged, this, [this, texts] {
            _visibleModel.setLanguage(texts->language());
            _reading.setTimeContext(TimeLabelContext::current(texts->language()));
            _changed();
        });
    }
    _reading.setAttachmentLoader(_attachmentLoader());
}

// Works on the given repository, which it doesn't own, and leaves the application's texts
// unconnected.
MailShellState::MailShellState(MailRepository &repository, std::chrono::milliseconds poll, QObject *parent)
    : QObject(parent)
    , _repository(&repository)
{
    _pollTimer.setInterval(poll);
    connect(&_pollTimer, &QTimer::timeout, this, &MailShellState::_pollTick);
    _reading.setAttachmentLoader(_attachmentLoader());
}

MailShellState::~MailShellState() = default;

// A repository given to the constructor wins over the application's; null when there is neither.
MailRepository *MailShellState::_repo() const
{
    if (_repository)
        return _repository;
    OndrelMailApp *app = OndrelMailApp::instance();
    return app ? &app->mailRepository() : nullptr;
}

ReadingPaneContent::AttachmentLoader MailShellState::_attachmentLoader()
{
    // The reading pane keeps the loader and may call it when this object is gone, so a guarded
    // pointer is captured instead of this. The capture is read only before the co_await: the
    // coroutine's frame refers to the lambda object and holds no copy of its captures.
    QPointer<MailShellState> self(this);
    return [self](MailAttachment attachment) -> QCoro::Task<QByteArray> {
        MailRepository *repository = self ? self->_repo() : nullptr;
        if (!repository)
            throw std::runtime_error("the workspace is gone");
        const QString id = attachment.id;
        co_return co_await repository->downloadAttachment(id, attachment.sizeBytes);
    };
}

UrlLauncher *MailShellState::_launcher() const
{
    if (_urlLauncherOverride)
        return _urlLauncherOverride;
    OndrelMailApp *app = OndrelMailApp::instance();
    return app ? &app->urlLauncher() : nullptr;
}

// Nothing is awaited here. A QCoro task runs at once up to its first suspension, so the busy flags
// are set by the time this returns. The analytics are asked for separately because the list load
// fetches them only when it succeeds.
void MailShellState::start()
{
    _loadAccounts();
    _loadMessages(true);
    _loadAnalytics();
    _pollTimer.start();
}

void MailShellState::retryFailed()
{
    _loadAccounts();
    // An empty list is worth another try even without an error, unless a load is already on its
    // way. The reload starts over at the first page, so rows loaded before the error are dropped.
    if (_messagesError || (_messages.isEmpty() && !_loadingMessages))
        _loadMessages(true);
    if (_analyticsError && !_analyticsLoading)
        _loadAnalytics();
}

// Needed after a change to the messages, their read flags, the filter or the language; _notify
// alone would leave old rows and unread counts in the models.
void MailShellState::_changed()
{
    _visibleModel.setItems(_visibleMessages());
    // The category menu's unread counts, over all loaded rows.
    QList<CategoryEntry> menu;
    const QString language = _visibleModel.language();
    for (const QString &key : allowedCategories()) {
        const bool all = key == u"all";
        menu.append({
            .key = key,
            .title = all ? appText(language, u"allMail") : categoryTitle(language, key),
            .iconName = all ? u"inbox"_s : categoryIcon(key),
            .color = all ? QColor() : categoryColor(key),
            .unread = unreadInCategory(key),
        });
    }
    _categoryMenu.setRows(menu);
    _notify();
}

// Counts over all loaded rows whatever the filter, so picking one category doesn't change
// another's number. "attachments" tests a property of the message, not its category: an unread
// finance message with a file counts under "finance", "attachments" and "all".
int MailShellState::unreadInCategory(const QString &key) const
{
    const bool all = key == u"all";
    const bool attachments = key == u"attachments";
    int count = 0;
    for (const MessageListItem &item : _messages) {
        if (item.isRead)
            continue;
        if (all || (attachments ? item.hasAttachments : item.category == key))
            ++count;
    }
    return count;
}

QString MailShellState::messageCountText() const
{
    return appPluralText(_visibleModel.language(), u"messageCount", visibleCount());
}

// Searches the loaded rows, not the visible ones, so a selection hidden by the filter is still
// found. The result is a copy and stays usable when the list is replaced.
std::optional<MessageListItem> MailShellState::_selectedItem() const
{
    if (!_selectedId)
        return std::nullopt;
    for (const MessageListItem &item : _messages)
        if (item.id == *_selectedId)
            return item;
    return std::nullopt;
}

bool MailShellState::selectedItemRead() const
{
    const std::optional<MessageListItem> item = _selectedItem();
    return item && item->isRead;
}

// The three counts are zero until the first analytics arrive. A failed reload keeps the last
// numbers, because _loadAnalytics replaces them only on success.
int MailShellState::briefUnread() const
{
    return _analytics ? int(_analytics->unread) : 0;
}

int MailShellState::briefToday() const
{
    return _analytics ? int(_analytics->today) : 0;
}

int MailShellState::briefTotal() const
{
    return _analytics ? int(_analytics->total) : 0;
}

QStringList MailShellState::briefInsights() const
{
    if (!_analytics)
        return {};
    // mid clips at the end, so a list of two insights comes back whole.
    return buildInsights(_visibleModel.language(), *_analytics).mid(0, 3);
}

void MailShellState::setQuery(const QString &query)
{
    if (query == _filter.query)
        return;
    _filter.query = query;
    _changed();
}

void MailShellState::setCategory(const QString &category)
{
    // The key is replaced before the comparison: an unknown key while "all" is active changes
    // nothing and filters nothing again.
    const QString key = allowedCategories().contains(category) ? category : u"all"_s;
    if (key == _filter.category)
        return;
    _filter.category = key;
    _changed();
}

void MailShellState::setAccountFilter(const QString &accountId)
{
    if (accountId == _filter.accountFilter)
        return;
    _filter.accountFilter = accountId;
    _changed();
}

void MailShellState::setSortOrder(int order)
{
    // The range check makes the cast below valid. It relies on Newest being the first and Subject
    // the last value of MailSort, so a new sort order has to go between them.
    if (order < int(MailSort::Newest) || order > int(MailSort::Subject) || order == int(_filter.sort))
        return;
    _filter.sort = MailSort(order);
    _changed();
}

// Tab 1 shows unread rows and tab 2 mentions; any other number clears both flags, so they are
// never set together here.
void MailShellState::selectTab(int tab)
{
    _filter.unreadOnly = tab == 1;
    _filter.mentionsOnly = tab == 2;
    _changed();
}

void MailShellState::showMail()
{
    if (_view == View::Mail)
        return;
    _view = View::Mail;
    _notify();
}

void MailShellState::toggleAnalytics()
{
    _view = _view == View::Mail ? View::Analytics : View::Mail;
    _notify();
}

// _refresh doesn't fetch the analytics itself, so both are started. If _refresh declines because
// the list is busy, the analytics are still loaded.
void MailShellState::refreshAll()
{
    _refresh();
    _loadAnalytics();
}

void MailShellState::mailboxConnected(const QString &email)
{
    emit notice(appText(_visibleModel.language(), u"mailboxAdded", { { u"email"_s, email } }));
    _reloadAfterAccountChange();
}

void MailShellState::toggleSelectedRead()
{
    if (const std::optional<MessageListItem> item = _selectedItem())
        _setRead(*item, !item->isRead);
}

void MailShellState::showSelectedSender()
{
    if (const std::optional<MessageListItem> item = _selectedItem())
        _showSender(senderEmail(item->fromAddress));
}

// The choice lasts for the open message only; selecting or clearing a message sets it back to
// false.
void MailShellState::toggleHtml()
{
    _showHtml = !_showHtml;
    _notify();
}

void MailShellState::openLink(const QString &link)
{
    // In-document anchors stay with the view that shows them.
    if (link.startsWith(u'#') || !isAllowedMailLink(link))
        return;
    // Parsed as a browser would: characters a strict parser refuses ('|',
    // braces, a stray '%', as tracking links carry them) are percent-encoded,
    // and in a web address's authority and path a backslash is a slash.
    QString text = link.trimmed();
    const bool web = text.startsWith(u"http:"_s, Qt::CaseInsensitive)
        || text.startsWith(u"https:"_s, Qt::CaseInsensitive);
    if (web) {
        // Stops at the query or fragment, where a backslash is data: "a\b?c=\d" becomes
        // "a/b?c=\d".
        for (qsizetype i = 0; i < text.size() && text[i] != u'?' && text[i] != u'#'; ++i)
            if (text[i] == u'\\')
                text[i] = u'/';
    }
    const QUrl url(text, QUrl::TolerantMode);
    // A host is demanded of web addresses only, since schemes such as mailto have none.
    if (!url.isValid() || url.isRelative() || (web && url.host().isEmpty()))
        return;
    if (UrlLauncher *launcher = _launcher())
        launcher->open(url);
}

void MailShellState::saveAttachment(int row)
{
    // The row of the pane's attachment list (inline parts are not listed).
    const std::optional<MailAttachment> attachment = _reading.listedAttachment(row);
    if (attachment && attachment->downloadable)
        _downloadAttachment(*attachment);
}

// Ends in one notice, whether the file was saved or not, unless this object is gone by then. A
// failed download arrives as an exception and a failed save as an error text in the result; both
// become one Failure, reported at the end. The attachment is passed by value because the coroutine
// outlives the caller's copy.
QCoro::Task<> MailShellState::_downloadAttachment(MailAttachment attachment)
{
    QPointer<MailShellState> self(this);
    // Settled before the download starts, so a later change of the setting doesn't move this file.
    const QString folder
        = _downloadFolderOverride.isEmpty() ? attachmentTargetFolder() : _downloadFolderOverride;
    std::optional<Failure> failure;
    try {
        MailRepository *repository = _repo();
        const QString id = attachment.id;
        const QByteArray bytes = co_await repository->downloadAttachment(id, attachment.sizeBytes);
        if (!self)
            co_return;
        const AttachmentSaveResult saved = saveAttachmentFile(folder, attachment.filename, bytes);
        if (saved.error.isEmpty()) {
            emit notice(appText(_visibleModel.language(), u"fileSaved") + u": "_s + saved.path);
            co_return;
        }
        failure = Failure::local(
            saved.error, { { u"path"_s, saved.errorPath } }, Failure::Action::SaveAttachment);
    } catch (...) {
        failure = Failure::ofCurrent(Failure::Action::SaveAttachment);
    }
    // An exception can arrive after this object was destroyed, so self is checked here too.
    if (self)
        emit notice(failureText(*failure, _visibleModel.language()));
}

// In a text field only Escape is taken, so that letters such as j and u can be typed; the
// analytics view takes no keys. LeaveField and FocusSearch ask the caller to move the focus, which
// isn't done here.
MailShellState::KeyResult MailShellState::onKey(int key, int modifiers, bool inTextField)
{
    if (inTextField)
        return key == Qt::Key_Escape ? KeyResult::LeaveField : KeyResult::NotHandled;
    if (_view == View::Analytics)
        return KeyResult::NotHandled;
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_J:
        _moveSelection(1);
        return KeyResult::Handled;
    case Qt::Key_Up:
    case Qt::Key_K:
        _moveSelection(-1);
        return KeyResult::Handled;
    case Qt::Key_U:
        if (!hasSelectedItem())
            return KeyResult::NotHandled;
        toggleSelectedRead();
        return KeyResult::Handled;
    case Qt::Key_Slash:
        return KeyResult::FocusSearch;
    case Qt::Key_F:
        return (modifiers & Qt::ControlModifier) ? KeyResult::FocusSearch : KeyResult::NotHandled;
    case Qt::Key_R:
    case Qt::Key_F5:
        _refresh();
        return KeyResult::Handled;
    case Qt::Key_Escape:
        // Without a selection Escape is reported as not handled, which leaves it free for another
        // use.
        if (!_selectedId)
            return KeyResult::NotHandled;
        _clearSelectedMessage();
        return KeyResult::Handled;
    default:
        return KeyResult::NotHandled;
    }
}

void MailShellState::_moveSelection(int delta)
{
    const QList<MessageListItem> &rows = _visibleModel.items();
    if (rows.isEmpty())
        return;
    qsizetype current = -1;
    if (_selectedId) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i].id == *_selectedId) {
                current = i;
                break;
            }
        }
    }
    // With no selection, or one the filter hides, current is -1 and either direction takes the
    // first row. Otherwise the target is clamped: in five rows, a step of 1 from row 4 gives 5,
    // clamped to 4. That equals current, so the open message isn't loaded again.
    const qsizetype target = current < 0 ? 0 : std::clamp<qsizetype>(current + delta, 0, rows.size() - 1);
    if (target != current)
        _selectMessage(rows[target]);
}

void MailShellState::_setSelectedMessage(std::optional<MailMessage> message)
{
    // The pane's content is rebuilt here, where the message changes, not on
    // every notification.
    _selectedMessage = std::move(message);
    _reading.setMessage(_selectedMessage);
}

void MailShellState::_notify()
{
    QList<AccountChoice> choices;
    choices.reserve(_accounts.size());
    for (const MailAccount &account : std::as_const(_accounts))
        choices.append({ account.id, account.emailAddress });
    _accountChoices.setRows(choices);
    // In the analytics view nothing in the sidebar is marked as selected. The folder is still
    // remembered, so its mark returns with the mail view.
    const bool mailView = _view == View::Mail;
    _sidebarModel.setRows(sidebarRows({
        .accounts = _accounts,
        .expanded = _expandedAccounts,
        .loadingFolders = _loadingFolders,
        .folders = _foldersByAccount,
        .unifiedSelected = mailView && _unified,
        .selectedAccountId = mailView ? _selectedAccountId : std::nullopt,
        .selectedFolderId = mailView ? _selectedFolderId : std::nullopt,
    }));
    emit changed();
}

void MailShellState::toggleAccount(const QString &accountId)
{
    for (const MailAccount &account : std::as_const(_accounts)) {
        if (account.id == accountId) {
            _toggleAccountExpanded(account);
            return;
        }
    }
}

// Looks only at folders already fetched, by expanding the account or by a folder shortcut. Ids
// that are not found are ignored.
void MailShellState::selectFolder(const QString &accountId, const QString &folderId)
{
    for (const MailAccount &account : std::as_const(_accounts)) {
        if (account.id != accountId)
            continue;
        for (const MailFolder &folder : _foldersByAccount.value(accountId)) {
            if (folder.id == folderId) {
                _selectFolder(account, folder);
                return;
            }
        }
    }
}

// The row counts in the visible list, after filter and sort; one out of range is ignored.
void MailShellState::selectRow(int row)
{
    if (row >= 0 && row < _visibleModel.count())
        _selectMessage(_visibleModel.items().at(row));
}

void MailShellState::toggleReadRow(int row)
{
    if (row >= 0 && row < _visibleModel.count()) {
        const MessageListItem item = _visibleModel.items().at(row);
        _setRead(item, !item.isRead);
    }
}

void MailShellState::switchToAnalytics()
{
    if (_view == View::Analytics)
        return;
    _view = View::Analytics;
    _notify();
}

// Unlike toggleAnalytics and switchToAnalytics, this also fetches new numbers, even when the view
// is already open.
void MailShellState::showAnalytics()
{
    _view = View::Analytics;
    _notify();
    _loadAnalytics();
}

namespace {

// Unchanged texts are mostly the very same strings: compare by identity first,
// and share an equal text so the next check is quick too.
bool sameText(QString &cached, const QString &current)
{
    if (cached.isSharedWith(current))
        return true;
    if (cached != current)
        return false;
    cached = current;
    return true;
}

} // namespace

// Filters, searches and sorts the loaded rows. Though const, it fills two caches that run parallel
// to _messages by index. Each entry carries the id and texts it was made from, so an entry that
// faces a different row is noticed and rebuilt.
QList<MessageListItem> MailShellState::_visibleMessages() const
{
    MailSortTextOf sortTextOf;
    // Rows this pass lowers, by text: many rows share one (a sender's rows),
    // and rows that share it share the lowered text too.
    QHash<QString, MailSortText> loweredNow;
    if (_filter.sort == MailSort::Sender || _filter.sort == MailSort::Subject) {
        // Resizing keeps the entries at the front, so a page appended to the list costs only the
        // work for its own rows.
        if (_sortTexts.size() != _messages.size())
            _sortTexts.resize(_messages.size());
        const bool bySender = _filter.sort == MailSort::Sender;
        // Holds a reference to the local loweredNow, and returns references into _sortTexts, so it
        // must not be used after this call or across a resize.
        sortTextOf = [this, bySender, &loweredNow](qsizetype row) -> const MailSortText & {
            const MessageListItem &item = _messages[row];
            SortText &cached = _sortTexts[row];
            const QString &text = bySender ? item.fromAddress : item.subject;
            // Sender and subject sorting share one cache. The text comparison notices the switch
            // between them as well as an edited row.
            if (!(sameText(cached.id, item.id) && sameText(cached.text, text))) {
                auto known = loweredNow.constFind(text);
                if (known == loweredNow.constEnd())
                    known = loweredNow.insert(text, mailSortText(text));
                cached = { item.id, text, *known };
            }
            return cached.key;
        };
    }
    const MailSearchQuery query = parseMailSearchQuery(_filter.query);
    if (query.terms.isEmpty())
        return visibleMessages(_messages, _filter, MailRowMatcher(), sortTextOf);
    // Each verdict is stamped with the generation of its query, so a new query voids all of them
    // without a walk over the rows. Generation 0 means that no search has run yet; the first one
    // moves to 1 even if its query equals the initial one.
    if (_searchGeneration == 0 || query != _searchQuery) {
        _searchQuery = query;
        ++_searchGeneration;
    }
    if (_searchTexts.size() != _messages.size())
        _searchTexts.resize(_messages.size());
    return visibleMessages(
        _messages, _filter,
        [&](qsizetype row) {
            const MessageListItem &item = _messages[row];
            SearchTexts &texts = _searchTexts[row];
            const QString account = item.accountEmail.value_or(QString());
            // A changed id or text replaces the whole entry. Otherwise the old verdict holds if
            // the query generation, the read flag and the attachment flag are as they were,
            // because the matcher is given the item and may look at both flags. Marking a row read
            // thus keeps its lowered texts but matches it again.
            if (!(sameText(texts.id, item.id) && sameText(texts.from, item.fromAddress)
                    && sameText(texts.subject, item.subject) && sameText(texts.snippet, item.snippet)
                    && sameText(texts.account, account)))
                texts = { item.id, item.fromAddress, item.subject, item.snippet, account,
                    mailSearchTexts(item) };
            else if (texts.matchedFor == _searchGeneration && texts.matchedRead == item.isRead
                && texts.matchedAttachments == item.hasAttachments)
                return texts.matched;
            texts.matched = matchesMailSearch(item, texts.lowered, query);
            texts.matchedFor = _searchGeneration;
            texts.matchedRead = item.isRead;
            texts.matchedAttachments = item.hasAttachments;
            return texts.matched;
        },
        sortTextOf);
}

void MailShellState::setFilter(const MailListFilter &filter)
{
    _filter = filter;
    _changed();
}

void MailShellState::setTopmost(bool topmost)
{
    if (topmost == _topmost)
        return;
    _topmost = topmost;
    _notify();
}

// An empty cursor asks for the first page. Outside the unified inbox the folder is the one
// _selectFolder stored.
QCoro::Task<MessagePage> MailShellState::_listCurrent(std::optional<QString> cursor)
{
    MailRepository *repo = _repo();
    if (_unified)
        return repo->listInbox(std::move(cursor));
    return repo->listFolderMessages(_selectedFolderId.value_or(QString()), std::move(cursor));
}

// On failure the accounts loaded before stay in place beside the error.
QCoro::Task<> MailShellState::_loadAccounts()
{
    _loadingAccounts = true;
    _notify();
    // The object can be destroyed while the request is out. The guard is a local of the coroutine,
    // so it can be asked after the await, before any member is touched.
    QPointer<MailShellState> self(this);
    std::optional<Failure> failure;
    try {
        QList<MailAccount> accounts = co_await _repo()->listAccounts();
        if (!self)
            co_return;
        _accounts = std::move(accounts);
        _accountsError.reset();
    } catch (...) {
        failure = Failure::ofCurrent(Failure::Action::LoadAccounts);
    }
    if (!self)
        co_return;
    if (failure)
        _accountsError = failure;
    _loadingAccounts = false;
    _changed();
}

// With reset the list starts over and overtakes earlier loads; without it the next page is added.
// Paging does nothing when a load is running or no cursor is left.
QCoro::Task<> MailShellState::_loadMessages(bool reset)
{
    if (!reset && (_loadingMore || _loadingMessages || !_cursor))
        co_return;
    // A reset takes a new generation, while paging joins the current one. If a page is asked for
    // at generation 3 and a reset then makes it 4, the page finds 3 != 4 on its return and is
    // dropped, so rows of the old list never enter the new one.
    const int generation = reset ? ++_loadGeneration : _loadGeneration;
    if (reset) {
        _messages.clear();
        _searchTexts.clear();
        _sortTexts.clear();
        _cursor.reset();
        _loadingMessages = true;
        _messagesError.reset();
        // An overtaken page load or refresh returns at its generation check without clearing its
        // flag, so the reset clears both. A flag left set would block later paging or refreshing.
        _loadingMore = false;
        _refreshing = false;
    } else {
        _loadingMore = true;
    }
    _changed();

    QPointer<MailShellState> self(this);
    std::optional<Failure> failure;
    bool applied = false;
    try {
        // Not a conditional expression inside co_await: GCC 12 destroys such a
        // temporary twice (the cursor's text was freed under the request).
        std::optional<QString> cursor;
        if (!reset)
            cursor = _cursor;
        MessagePage page = co_await _listCurrent(std::move(cursor));
        if (!self || generation != _loadGeneration)
            co_return;
        if (reset) {
            _messages = std::move(page.items);
        } else {
            // Merge by id: loaded rows keep their place (replaced when they come
            // again), new rows are appended in page order.
            QHash<QString, qsizetype> position;
            position.reserve(_messages.size());
            for (qsizetype i = 0; i < _messages.size(); ++i)
                position.insert(_messages[i].id, i);
            for (MessageListItem &item : page.items) {
                const auto found = position.constFind(item.id);
                if (found != position.constEnd()) {
                    _messages[*found] = std::move(item);
                } else {
                    // The new id joins the index as well, with the size before the append as its
                    // position. An id that comes twice in one page then replaces its first copy
                    // instead of making a second row.
                    position.insert(item.id, _messages.size());
                    _messages.append(std::move(item));
                }
            }
        }
        // A page without a next cursor ends the paging: onScroll and the check at the top both
        // stop on an empty one.
        _cursor = page.nextCursor;
        _messagesError.reset();
        applied = true;
    } catch (...) {
        failure = Failure::ofCurrent(Failure::Action::LoadMessages);
    }
    // The catch block also receives errors of overtaken loads, so the check is repeated before an
    // error is shown or a flag cleared.
    if (!self || generation != _loadGeneration)
        co_return;
    if (failure)
        _messagesError = failure;
    _loadingMessages = false;
    _loadingMore = false;
    _changed();
    if (applied)
        _loadAnalytics();
}

// Fetches the first page of the current list again and merges it into the loaded rows. It declines
// while another load of the list is running, and a failure leaves the rows as they were.
QCoro::Task<> MailShellState::_refresh()
{
    if (_refreshing || _loadingMessages || _loadingMore)
        co_return;
    // Joins the generation without raising it: a reset overtakes a refresh, but a refresh
    // overtakes nothing.
    const int generation = _loadGeneration;
    _refreshing = true;
    _notify();

    QPointer<MailShellState> self(this);
    std::optional<Failure> failure;
    try {
        MessagePage page = co_await _listCurrent(std::nullopt);
        if (!self || generation != _loadGeneration)
            co_return;
        if (_messages.isEmpty()) {
            _messages = std::move(page.items);
            _cursor = page.nextCursor;
        } else {
            // New rows on top, loaded rows in place (replaced by their fresh
            // copy); the cursor stays, so paging continues after the loaded rows.
            // Only the page is hashed; the loaded rows are walked once.
            QHash<QString, qsizetype> fresh;
            // Indexed after the await, because paging may have added rows while this page was on
            // its way.
            fresh.reserve(page.items.size());
            for (qsizetype i = 0; i < page.items.size(); ++i)
                fresh.insert(page.items[i].id, i);
            QSet<QString> loaded; // the page's ids that are loaded rows
            // -1 means that the page has no copy of the row. With loaded rows A, B, C and a page
            // N, A, C, this becomes 1, -1, 2 and added holds 0. The merge gives N, A, B, C, with A
            // and C taken from the page and B kept.
            std::vector<qsizetype> freshCopy(size_t(_messages.size()), -1); // by loaded row: its page row
            for (qsizetype i = 0; i < _messages.size(); ++i) {
                const auto found = fresh.constFind(std::as_const(_messages)[i].id);
                if (found != fresh.constEnd()) {
                    loaded.insert(page.items[*found].id);
                    freshCopy[size_t(i)] = *found;
                }
            }
            QList<qsizetype> added; // the page's new rows, in page order
            for (qsizetype i = 0; i < page.items.size(); ++i) {
                if (!loaded.contains(page.items[i].id))
                    added.append(i);
            }
            // With nothing new, the rows are replaced where they stand, and the caches keep
            // matching them by index.
            if (added.isEmpty()) {
                for (qsizetype i = 0; i < _messages.size(); ++i) {
                    if (freshCopy[size_t(i)] >= 0)
                        _messages[i] = page.items[freshCopy[size_t(i)]];
                }
            } else {
                // One new list rather than a shift per new row; rows the
                // state alone holds are moved, not copied.
                QList<MessageListItem> merged;
                merged.reserve(added.size() + _messages.size());
                for (const qsizetype i : std::as_const(added))
                    merged.append(page.items[i]);
                // If the list's data is shared, writing access through _messages[i] would first
                // copy the whole list. In that case the rows are read through as_const and only
                // the ones needed are copied.
                const bool own = _messages.isDetached();
                for (qsizetype i = 0; i < _messages.size(); ++i) {
                    if (freshCopy[size_t(i)] >= 0)
                        merged.append(page.items[freshCopy[size_t(i)]]);
                    else if (own)
                        merged.append(std::move(_messages[i]));
                    else
                        merged.append(std::as_const(_messages)[i]);
                }
                _messages = std::move(merged);
                // The caches follow the rows: empty entries for the new ones.
                if (!_searchTexts.isEmpty())
                    _searchTexts.insert(0, added.size(), SearchTexts());
                // Without the shift, old entries would face other rows, fail the id check in
                // _visibleMessages and be computed again. An empty cache needs none, since it is
                // sized at its next use.
                if (!_sortTexts.isEmpty())
                    _sortTexts.insert(0, added.size(), SortText());
            }
        }
        _messagesError.reset();
    } catch (...) {
        failure = Failure::ofCurrent(Failure::Action::RefreshMessages);
    }
    if (!self || generation != _loadGeneration)
        co_return;
    if (failure)
        _messagesError = failure;
    _refreshing = false;
    _changed();
}

void MailShellState::onScroll(qreal offset, qreal maxExtent)
{
    if (!_cursor || _loadingMore || _loadingMessages)
        return;
    // Starts before the end is reached: with a pagingDistance of, say, 500 and a maxExtent of
    // 2000, from offset 1500 on. When maxExtent is below the distance, any offset from 0 up
    // qualifies, so a short list loads its next page too.
    if (offset >= maxExtent - pagingDistance)
        _loadMessages(false);
}

// The timer keeps running while this page isn't topmost; its ticks are simply dropped.
void MailShellState::_pollTick()
{
    if (_topmost && !_loadingMessages && !_loadingMore)
        _refresh();
}

void MailShellState::_selectUnified()
{
    emit drawerCloseRequested();
    // The unified inbox is already loaded, so only the view changes back; selection and rows stay.
    if (_unified) {
        _view = View::Mail;
        _notify();
        return;
    }
    _view = View::Mail;
    _unified = true;
    _filter.unified = true;
    _selectedAccountId.reset();
    _selectedFolderId.reset();
    _folderTitle.clear();
    _notify();
    // The selection goes before the reload, so no message of the previous list stays open beside
    // the new one.
    _clearSelectedMessage();
    _loadMessages(true);
}

void MailShellState::_selectFolder(const MailAccount &account, const MailFolder &folder)
{
    emit drawerCloseRequested();
    if (!_unified && _selectedFolderId == folder.id)
        return;
    _view = View::Mail;
    _unified = false;
    _filter.unified = false; // the account filter is the unified inbox's only
    _selectedAccountId = account.id;
    _selectedFolderId = folder.id;
    // Names account and folder, as in "Work · Drafts"; an account without a display name is shown
    // by its address.
    _folderTitle = (account.displayName.isEmpty() ? account.emailAddress : account.displayName) + u" · "_s
        + folder.displayName;
    _notify();
    _clearSelectedMessage();
    _loadMessages(true);
}

void MailShellState::_clearSelectedMessage()
{
    // Overtakes a message load still under way, whose answer is then dropped. That load no longer
    // clears _loadingMessage either, so it is cleared below.
    ++_selectGeneration;
    _selectedId.reset();
    _setSelectedMessage(std::nullopt);
    _showHtml = false;
    _messageError.reset();
    _loadingMessage = false;
    _notify();
}

// Opens a message: the pane is emptied at once, then filled when the message arrives. The row is
// passed by value because the list can be replaced during the fetch.
QCoro::Task<> MailShellState::_selectMessage(MessageListItem item)
{
    // Stepping quickly through the rows starts several loads; only the newest may fill the pane.
    const int generation = ++_selectGeneration;
    _selectedId = item.id;
    _setSelectedMessage(std::nullopt);
    _showHtml = false;
    _messageError.reset();
    _loadingMessage = true;
    _notify();

    QPointer<MailShellState> self(this);
    std::optional<Failure> failure;
    try {
        MailMessage message = co_await _repo()->getMessage(item.id);
        if (!self || generation != _selectGeneration)
            co_return;
        _setSelectedMessage(std::move(message));
        _notify();
        // Marked only after the message is on screen. _setRead catches a failed request itself, so
        // that ends in a notice and not in an error for the opened message.
        if (!item.isRead)
            co_await _setRead(item, true);
    } catch (...) {
        failure = Failure::ofCurrent(Failure::Action::OpenMessage);
    }
    // Checked again because the selection may have moved during the second await, and because the
    // catch block comes here unchecked.
    if (!self || generation != _selectGeneration)
        co_return;
    if (failure)
        _messageError = failure;
    _loadingMessage = false;
    _notify();
}

// The rows change only after the repository has accepted the new flag, so there is nothing to undo
// on failure.
QCoro::Task<> MailShellState::_setRead(MessageListItem item, bool read)
{
    QPointer<MailShellState> self(this);
    try {
        co_await _repo()->setMessageRead(item.id, read);
    } catch (...) {
        if (self)
            emit notice(failureText(Failure::ofCurrent(Failure::Action::MarkRead), _visibleModel.language()));
        co_return;
    }
    if (!self)
        co_return;
    // The row is looked up by id because the list may have been merged or reloaded meanwhile; if
    // it is gone, nothing is changed.
    for (MessageListItem &row : _messages)
        if (row.id == item.id)
            row.isRead = read;
    _changed();
}

// Numbers already loaded stay while new ones are fetched; only the earlier error is cleared at the
// start.
QCoro::Task<> MailShellState::_loadAnalytics()
{
    _analyticsLoading = true;
    _analyticsError.reset();
    _notify();
    QPointer<MailShellState> self(this);
    try {
        MailAnalytics analytics = co_await _repo()->getAnalytics();
        if (!self)
            co_return;
        _analytics = std::move(analytics);
    } catch (...) {
        if (!self)
            co_return;
        _analyticsError = Failure::ofCurrent(Failure::Action::LoadAnalytics);
    }
    _analyticsLoading = false;
    _notify();
}

// The unread restriction is lifted so that the category's read messages show too; an unknown
// category shows all.
void MailShellState::_showCategory(const QString &category)
{
    _view = View::Mail;
    _filter.category = allowedCategories().contains(category) ? category : u"all"_s;
    _filter.unreadOnly = false;
    _changed();
}

// Uses the ordinary search: the address replaces the current query, and the category and unread
// limits are lifted so they don't hide the sender's messages.
void MailShellState::_showSender(const QString &address)
{
    _view = View::Mail;
    _filter.query = address;
    _filter.category = u"all"_s;
    _filter.unreadOnly = false;
    _changed();
}

// Remembered folders and account ids may no longer hold once the accounts change, so they are
// dropped before anything is fetched. The unified inbox is the list that needs no such id.
void MailShellState::_reloadAfterAccountChange()
{
    _foldersByAccount.clear();
    _expandedAccounts.clear();
    _unified = true;
    _filter.unified = true;
    _selectedAccountId.reset();
    _selectedFolderId.reset();
    _filter.accountFilter.clear();
    _folderTitle.clear();
    _notify();
    _clearSelectedMessage();
    _loadAccounts();
    _loadMessages(true);
}

QCoro::Task<> MailShellState::_toggleAccountExpanded(MailAccount account)
{
    // remove tells whether the account was expanded, so this both tests and collapses it.
    if (_expandedAccounts.remove(account.id)) {
        _notify();
        co_return;
    }
    // Marked as expanded before its folders are there, so the sidebar can show the loading state.
    // A failed fetch takes the mark back, and the next toggle tries again.
    _expandedAccounts.insert(account.id);
    // Folders are fetched once per account and kept until _reloadAfterAccountChange clears them.
    if (_foldersByAccount.contains(account.id)) {
        _notify();
        co_return;
    }
    _loadingFolders.insert(account.id);
    _notify();
    QPointer<MailShellState> self(this);
    try {
        QList<MailFolder> folders = co_await _repo()->listFolders(account.id);
        if (!self)
            co_return;
        _foldersByAccount.insert(account.id, std::move(folders));
    } catch (...) {
        if (!self)
            co_return;
        _expandedAccounts.remove(account.id);
        emit notice(failureText(Failure::ofCurrent(Failure::Action::LoadFolders), _visibleModel.language()));
    }
    _loadingFolders.remove(account.id);
    _notify();
}

// Opens the first folder, in account order, whose name contains a stem of the kind. "sent" opens
// no folder but is passed on as a signal.
QCoro::Task<> MailShellState::_openFolderShortcut(QString kind)
{
    if (kind == u"sent") {
        emit outgoingRequested();
        co_return;
    }
    const QStringList stems = shortcutStems(kind);
    QPointer<MailShellState> self(this);
    // A copy, because _loadAccounts may replace _accounts while the loop is suspended, which would
    // invalidate an iteration over the member.
    const QList<MailAccount> accounts = _accounts;
    for (const MailAccount &account : accounts) {
        try {
            QList<MailFolder> folders;
            if (const auto cached = _foldersByAccount.constFind(account.id);
                cached != _foldersByAccount.constEnd()) {
                folders = *cached;
            } else {
                folders = co_await _repo()->listFolders(account.id);
                if (!self)
                    co_return;
                // Goes into the cache the sidebar uses, so expanding this account later needs no
                // request.
                _foldersByAccount.insert(account.id, folders);
            }
            for (const MailFolder &folder : std::as_const(folders)) {
                const QString name = folder.displayName.toLower();
                const bool matches = std::any_of(
                    stems.begin(), stems.end(), [&](const QString &stem) { return name.contains(stem); });
                if (matches) {
                    _selectFolder(account, folder);
                    co_return;
                }
            }
        } catch (const std::exception &) {
            if (!self)
                co_return;
            // This account's folders are out of reach; try the next one.
        }
    }
    // Reached when no account has a matching folder, including accounts whose folders couldn't be
    // fetched. Without an application object the notice is in English.
    if (self) {
        OndrelMailApp *app = OndrelMailApp::instance();
        emit notice(appText(app ? app->texts()->language() : u"en"_s, u"folderUnavailable"));
    }
}
