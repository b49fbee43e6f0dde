#include "core/messages/message_list_state.h"

#include "core/mail/mail_display.h"
#include "core/mail/mail_intelligence.h"
#include "core/network/mail_repository.h"
#include "core/stores/local_mail_store.h"
#include "core/text/app_text.h"
#include "core/ui/app_context.h"

#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QStringList &allowedCategories()
{
    static const QStringList keys { u"all"_s, u"primary"_s, u"security"_s, u"finance"_s, u"purchases"_s,
        u"newsletters"_s, u"attachments"_s };
    return keys;
}

} // namespace

MessageListState::MessageListState(QObject *parent)
    : QObject(parent)
{
}

MessageListState::~MessageListState() = default;

void MessageListState::setContext(AppContext *context)
{
    _context = context;
}

void MessageListState::setScope(bool unified, std::optional<QString> folderId)
{
    _filter.unified = unified; // the account filter is the unified inbox's only
    _folderId = unified ? std::nullopt : std::move(folderId);
}

void MessageListState::setLanguage(const QString &language)
{
    _visibleModel.setLanguage(language);
    _changed();
}

MailRepository *MessageListState::_repo() const
{
    return AppContext::requireRepository(_context);
}

LocalMailStore *MessageListState::_store() const
{
    return _context ? _context->mailStore() : nullptr;
}

QString MessageListState::_storeScope() const
{
    return _filter.unified ? LocalMailStore::inboxScope()
                           : LocalMailStore::folderScope(_folderId.value_or(QString()));
}

void MessageListState::_storeRows(const QList<MessageListItem> &rows) const
{
    if (LocalMailStore *store = _store())
        store->putRows(_storeScope(), rows);
}

QString MessageListState::error() const
{
    if (!_error)
        return {};
    // Without the service, the stored rows still show (and nothing is
    // marked read or sent: both wait for the service's answer).
    if (_error->kind == Failure::Kind::Unreachable && !_messages.isEmpty() && _store())
        return appText(_language(), u"offlineStoredMail");
    return failureText(*_error, _language());
}

void MessageListState::_changed(bool rowsChanged)
{
    _visibleModel.setItems(_visibleMessages());
    if (rowsChanged)
        _recount();
    emit changed();
}

void MessageListState::storeChanged()
{
    if (_showsStoredRows()) {
        _changed();
        return;
    }
    _recount();
    emit changed();
}

void MessageListState::_recount()
{
    // The category menu's unread counts: over the stored rows of the scope
    // when there is a store (every loaded row is stored too), else over all
    // loaded rows in one walk.
    LocalMailStore::UnreadCounts unread;
    if (LocalMailStore *store = _store()) {
        unread = store->unreadCounts(_storeScope());
    } else {
        for (const MessageListItem &item : std::as_const(_messages)) {
            if (item.isRead)
                continue;
            ++unread.all;
            unread.withAttachments += item.hasAttachments;
            ++unread.byCategory[item.category];
        }
    }
    QList<CategoryEntry> menu;
    const QString language = _language();
    for (const QString &key : allowedCategories()) {
        const bool all = key == u"all";
        menu.append({
            .key = key,
            .title = all ? appText(language, u"allMail") : categoryTitle(language, key),
            .iconName = all ? u"inbox"_s : categoryIcon(key),
            .color = all ? QColor() : categoryColor(key),
            .unread = all               ? unread.all
                : key == u"attachments" ? unread.withAttachments
                                        : unread.byCategory.value(key),
        });
    }
    _categoryMenu.setRows(menu);
}

std::optional<MessageListItem> MessageListState::row(const QString &id) const
{
    for (const MessageListItem &item : _messages)
        if (item.id == id)
            return item;
    // A stored row a search or choice shows without it being loaded.
    for (const MessageListItem &item : _visibleModel.items())
        if (item.id == id)
            return item;
    return std::nullopt;
}

void MessageListState::_indexRows()
{
    _rowById.clear();
    _rowById.reserve(_messages.size());
    for (qsizetype i = 0; i < _messages.size(); ++i)
        _rowById.insert(_messages[i].id, i);
}

QString MessageListState::messageCountText() const
{
    return appPluralText(_language(), u"messageCount", visibleCount());
}

void MessageListState::_filterChanged()
{
    _storedShown = storedRowsShown;
    _changed(false); // the rows, and so the menu's counts, are the same
    emit filterChanged();
}

bool MessageListState::_showsStoredRows() const
{
    if (!_store())
        return false;
    return _filter.category != u"all" || _filter.unreadOnly || _filter.mentionsOnly
        || (_filter.unified && !_filter.accountFilter.isEmpty()) || _filter.sort != MailSort::Newest
        || !parseMailSearchQuery(_filter.query).terms.isEmpty();
}

void MessageListState::setFilter(const MailListFilter &filter)
{
    _filter = filter;
    _filterChanged();
}

void MessageListState::setQuery(const QString &query)
{
    if (query == _filter.query)
        return;
    _filter.query = query;
    _filterChanged();
}

void MessageListState::setCategory(const QString &category)
{
    const QString key = allowedCategories().contains(category) ? category : u"all"_s;
    if (key == _filter.category)
        return;
    _filter.category = key;
    _filterChanged();
}

void MessageListState::setAccountFilter(const QString &accountId)
{
    if (accountId == _filter.accountFilter)
        return;
    _filter.accountFilter = accountId;
    _filterChanged();
}

void MessageListState::setSortOrder(int order)
{
    if (order < int(MailSort::Newest) || order > int(MailSort::Subject) || order == int(_filter.sort))
        return;
    _filter.sort = MailSort(order);
    _filterChanged();
}

void MessageListState::selectTab(int tab)
{
    _filter.unreadOnly = tab == 1;
    _filter.mentionsOnly = tab == 2;
    _filterChanged();
}

void MessageListState::showCategory(const QString &category)
{
    _filter.category = allowedCategories().contains(category) ? category : u"all"_s;
    _filter.unreadOnly = false;
    _filterChanged();
}

void MessageListState::showSender(const QString &address)
{
    _filter.query = address;
    _filter.category = u"all"_s;
    _filter.unreadOnly = false;
    _filterChanged();
}

void MessageListState::setRowRead(const QString &id, bool read)
{
    // Every row of the id: a first page may carry one twice.
    bool wasRead = read;
    for (MessageListItem &row : _messages)
        if (row.id == id) {
            wasRead = row.isRead;
            row.isRead = read;
        }
    if (wasRead != read)
        emit readMarkChanged(id, read);
    if (LocalMailStore *store = _store())
        store->setRead(id, read);
    _changed();
}

void MessageListState::onScroll(qreal offset, qreal maxExtent)
{
    if (offset < maxExtent - pagingDistance)
        return;
    // The stored rows that pass come first; past them the service's next
    // page may bring more (it is stored, and shows if it passes).
    if (_storedMore) {
        _storedShown += storedRowsShown;
        _changed(false);
        return;
    }
    if (!_cursor || _loadingMore || _loading)
        return;
    load(false);
}

QCoro::Task<MessagePage> MessageListState::_listCurrent(std::optional<QString> cursor)
{
    MailRepository *repo = _repo();
    if (_filter.unified)
        return repo->listInbox(std::move(cursor));
    return repo->listFolderMessages(_folderId.value_or(QString()), std::move(cursor));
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

QList<MessageListItem> MessageListState::_visibleMessages() const
{
    // A search, a narrower choice or another order looks through every
    // stored row of the scope, not only the loaded pages.
    _storedMore = false;
    if (_showsStoredRows()) {
        LocalMailStore::Selection stored = _store()->select(_storeScope(), _filter, _storedShown);
        _storedMore = stored.more;
        return std::move(stored.rows);
    }

    MailSortTextOf sortTextOf;
    // Rows this pass lowers, by text: many rows share one (a sender's rows),
    // and rows that share it share the lowered text too.
    QHash<QString, MailSortText> loweredNow;
    if (_filter.sort == MailSort::Sender || _filter.sort == MailSort::Subject) {
        if (_sortTexts.size() != _messages.size())
            _sortTexts.resize(_messages.size());
        const bool bySender = _filter.sort == MailSort::Sender;
        sortTextOf = [this, bySender, &loweredNow](qsizetype row) -> const MailSortText & {
            const MessageListItem &item = _messages[row];
            SortText &cached = _sortTexts[row];
            const QString &text = bySender ? item.fromAddress : item.subject;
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

QCoro::Task<> MessageListState::load(bool reset)
{
    if (!reset && (_loadingMore || _loading || !_cursor))
        co_return;
    const int generation = reset ? ++_loadGeneration : _loadGeneration;
    if (reset) {
        _messages.clear();
        _rowById.clear();
        _searchTexts.clear();
        _sortTexts.clear();
        _cursor.reset();
        _firstPageApplied = false;
        _loading = true;
        _error.reset();
        _loadingMore = false;
        _refreshing = false;
        // The stored rows of this list first: shown while the page comes,
        // which then merges into them.
        if (LocalMailStore *store = _store())
            _messages = store->rows(_storeScope(), storedRowsShown);
        _indexRows();
        _changed();
    } else {
        _loadingMore = true;
        emit changed(); // the rows stay as they are
    }

    QPointer<MessageListState> self(this);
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
        _storeRows(page.items);
        if (reset && _filter.unified)
            emit inboxFirstPage(page.items);
        if (reset && _messages.isEmpty()) {
            _messages = std::move(page.items);
            _indexRows();
        } else if (reset) {
            _mergeOnTop(std::move(page.items));
        } else {
            // Merge by id: loaded rows keep their place (replaced when they come
            // again), new rows are appended in page order.
            for (MessageListItem &item : page.items) {
                const auto found = _rowById.constFind(item.id);
                if (found != _rowById.constEnd()) {
                    _messages[*found] = std::move(item);
                } else {
                    _rowById.insert(item.id, _messages.size());
                    _messages.append(std::move(item));
                }
            }
        }
        _cursor = page.nextCursor;
        _firstPageApplied = true;
        _error.reset();
        applied = true;
    } catch (...) {
        failure = Failure::ofCurrent(Failure::Action::LoadMessages);
    }
    if (!self || generation != _loadGeneration)
        co_return;
    if (failure)
        _error = failure;
    _loading = false;
    _loadingMore = false;
    if (applied || reset)
        _changed();
    else
        emit changed(); // a next page failed: the rows stay as they are
    if (applied)
        emit pageLoaded();
}

void MessageListState::_mergeOnTop(QList<MessageListItem> &&items)
{
    // Only the page is hashed; the loaded rows are walked once.
    QHash<QString, qsizetype> fresh;
    fresh.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        fresh.insert(items[i].id, i);
    QSet<QString> loaded; // the page's ids that are loaded rows
    std::vector<qsizetype> freshCopy(size_t(_messages.size()), -1); // by loaded row: its page row
    for (qsizetype i = 0; i < _messages.size(); ++i) {
        const auto found = fresh.constFind(std::as_const(_messages)[i].id);
        if (found != fresh.constEnd()) {
            loaded.insert(items[*found].id);
            freshCopy[size_t(i)] = *found;
        }
    }
    QList<qsizetype> added; // the page's new rows, in page order
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!loaded.contains(items[i].id))
            added.append(i);
    }
    if (added.isEmpty()) {
        for (qsizetype i = 0; i < _messages.size(); ++i) {
            if (freshCopy[size_t(i)] >= 0)
                _messages[i] = items[freshCopy[size_t(i)]];
        }
    } else {
        // One new list rather than a shift per new row; rows the
        // state alone holds are moved, not copied.
        QList<MessageListItem> merged;
        merged.reserve(added.size() + _messages.size());
        for (const qsizetype i : std::as_const(added))
            merged.append(items[i]);
        const bool own = _messages.isDetached();
        for (qsizetype i = 0; i < _messages.size(); ++i) {
            if (freshCopy[size_t(i)] >= 0)
                merged.append(items[freshCopy[size_t(i)]]);
            else if (own)
                merged.append(std::move(_messages[i]));
            else
                merged.append(std::as_const(_messages)[i]);
        }
        _messages = std::move(merged);
        _indexRows();
        // The caches follow the rows: empty entries for the new ones.
        if (!_searchTexts.isEmpty())
            _searchTexts.insert(0, added.size(), SearchTexts());
        if (!_sortTexts.isEmpty())
            _sortTexts.insert(0, added.size(), SortText());
    }
}

QCoro::Task<> MessageListState::refreshNow()
{
    if (_refreshing || _loading || _loadingMore)
        co_return;
    const int generation = _loadGeneration;
    _refreshing = true;
    emit changed();

    QPointer<MessageListState> self(this);
    std::optional<Failure> failure;
    try {
        MessagePage page = co_await _listCurrent(std::nullopt);
        if (!self || generation != _loadGeneration)
            co_return;
        _storeRows(page.items);
        if (_filter.unified)
            emit inboxFirstPage(page.items);
        if (_messages.isEmpty()) {
            _messages = std::move(page.items);
            _indexRows();
            _cursor = page.nextCursor;
        } else {
            // Once a page came, the cursor stays, so paging continues after
            // the loaded rows; over stored rows alone, paging starts here.
            if (!_firstPageApplied)
                _cursor = page.nextCursor;
            _mergeOnTop(std::move(page.items));
        }
        _firstPageApplied = true;
        _error.reset();
    } catch (...) {
        failure = Failure::ofCurrent(Failure::Action::RefreshMessages);
    }
    if (!self || generation != _loadGeneration)
        co_return;
    _refreshing = false;
    if (failure) {
        _error = failure;
        emit changed(); // the rows stay as they are
    } else {
        _changed();
    }
}
