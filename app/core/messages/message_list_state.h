#pragma once

#include "core/ui/app_context.h"
#include "core/text/failure.h"
#include "core/lists/gadget_list_model.h"
#include "core/mail/mail_search.h"
#include "core/network/mail_models.h"
#include "core/messages/message_list_model.h"
#include "core/messages/visible_messages.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class LocalMailStore;

class MailRepository;

// A category of the list filter's menu. Each property is a role of
// MessageListState::categoryMenu.
struct CategoryEntry
{
    Q_GADGET
    // "all", "primary", "security", "finance", "purchases", "newsletters" or "attachments"
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString title MEMBER title)
    // An icon name of the client's icon set.
    Q_PROPERTY(QString iconName MEMBER iconName)
    // Invalid for "all".
    Q_PROPERTY(QColor color MEMBER color)
    // Unread loaded rows of the category.
    Q_PROPERTY(int unread MEMBER unread)

public:
    QString key;
    QString title;
    QString iconName;
    QColor color;
    int unread = 0;

    struct KeyOf
    {
        const QString &operator()(const CategoryEntry &entry) const { return entry.key; }
    };
    bool operator==(const CategoryEntry &) const = default;
};

// The open list (the unified inbox or one folder), paged: the rows loaded so
// far with the cursor of the next page, the first load, the next page and the
// refresh that puts new mail on top, each guarded by a generation so that an
// answer for a list no longer open is dropped. The filters, search and order
// make visibleModel, the rows the view shows. With a local store in the
// context, the first load shows the scope's stored rows at once and merges
// the service's page into them, and every row fetched is stored.
class MessageListState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the workspace state.")
    // The first page is loading / the next page is / new mail is being fetched.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // The service said there is no page after the loaded ones.
    Q_PROPERTY(bool atEnd READ atEnd NOTIFY changed)
    Q_PROPERTY(int loadedCount READ loadedCount NOTIFY changed)
    Q_PROPERTY(MessageListModel *visibleModel READ visibleModel CONSTANT)
    Q_PROPERTY(QString messageCountText READ messageCountText NOTIFY changed)
    // Day headings suit only the orders by date.
    Q_PROPERTY(bool dayGroups READ dayGroups NOTIFY changed)
    // The list filter's categories with their unread counts (roles: CategoryEntry).
    Q_PROPERTY(QAbstractItemModel *categoryMenu READ categoryMenuModel CONSTANT)
    // The filters, search and order (the list header, search field and menus).
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY changed)
    Q_PROPERTY(bool unreadOnly READ unreadOnly NOTIFY changed)
    Q_PROPERTY(bool mentionsOnly READ mentionsOnly NOTIFY changed)
    Q_PROPERTY(QString accountFilter READ accountFilter WRITE setAccountFilter NOTIFY changed)
    Q_PROPERTY(int sortOrder READ sortOrder WRITE setSortOrder NOTIFY changed)

public:
    static constexpr qreal pagingDistance = 200; // logical pixels before the end
    static constexpr int storedRowsShown = 300; // stored rows shown before the first page comes

    explicit MessageListState(QObject *parent = nullptr);
    ~MessageListState() override;

    void setContext(AppContext *context);
    // The list to load: the unified inbox, or a folder.
    void setScope(bool unified, std::optional<QString> folderId);
    // The language of the rows' labels and the menu.
    void setLanguage(const QString &language);

    const QList<MessageListItem> &messages() const { return _messages; }
    const std::optional<QString> &cursor() const { return _cursor; }
    bool loading() const { return _loading; }
    bool loadingMore() const { return _loadingMore; }
    bool refreshing() const { return _refreshing; }
    bool busy() const { return _loading || _loadingMore || _refreshing; }
    QString error() const;
    bool hasError() const { return _error.has_value(); }
    bool atEnd() const { return !_cursor.has_value(); }
    int loadedCount() const { return int(_messages.size()); }
    int loadGeneration() const { return _loadGeneration; }
    MessageListModel *visibleModel() { return &_visibleModel; }
    const MessageListModel *visibleModel() const { return &_visibleModel; }
    int visibleCount() const { return _visibleModel.count(); }
    QString messageCountText() const;
    bool dayGroups() const { return _filter.sort == MailSort::Newest || _filter.sort == MailSort::Oldest; }
    const GadgetListModel<CategoryEntry> &categoryMenu() const { return _categoryMenu; }
    QAbstractItemModel *categoryMenuModel() { return &_categoryMenu; }
    // The first loaded row with this id, else the shown row with it.
    std::optional<MessageListItem> row(const QString &id) const;

    const MailListFilter &filter() const { return _filter; }
    void setFilter(const MailListFilter &filter);
    const QString &query() const { return _filter.query; }
    void setQuery(const QString &query);
    const QString &category() const { return _filter.category; }
    void setCategory(const QString &category);
    bool unreadOnly() const { return _filter.unreadOnly; }
    bool mentionsOnly() const { return _filter.mentionsOnly; }
    const QString &accountFilter() const { return _filter.accountFilter; }
    void setAccountFilter(const QString &accountId);
    int sortOrder() const { return int(_filter.sort); }
    void setSortOrder(int order);
    // The tabs: 0 All, 1 Unread, 2 Mentions.
    Q_INVOKABLE void selectTab(int tab);
    Q_INVOKABLE void clearSearch() { setQuery(QString()); }
    // The dashboard's taps: one category, or one sender's mail.
    void showCategory(const QString &category);
    void showSender(const QString &address);

    // The first page (reset) or the next one.
    QCoro::Task<> load(bool reset);
    // New mail on top, loaded rows replaced in place.
    QCoro::Task<> refreshNow();
    Q_INVOKABLE void refresh() { refreshNow(); }
    Q_INVOKABLE void retry() { load(true); }
    // The list's scroll position after every scroll: near the end, the next page.
    Q_INVOKABLE void onScroll(qreal offset, qreal maxExtent);
    // A read mark the service confirmed.
    void setRowRead(const QString &id, bool read);
    // Rows were stored by someone else (the background fill): the stored
    // rows shown and the menu's counts follow.
    void storeChanged();

    // The rows the list shows (filters, search, sort applied).
    QList<MessageListItem> _visibleMessages() const;

signals:
    void changed();
    // A first or next page was put in the list.
    void pageLoaded();
    // The service's first page of the unified inbox came (a first load or a
    // refresh), before it is merged into the list.
    void inboxFirstPage(const QList<MessageListItem> &items);
    // A loaded row's read state changed (the service confirmed the mark).
    void readMarkChanged(const QString &id, bool read);
    // The search, a filter or the order changed (the view shows the first rows).
    void filterChanged();

private:
    QString _language() const { return _visibleModel.language(); }
    MailRepository *_repo() const;
    QCoro::Task<MessagePage> _listCurrent(std::optional<QString> cursor);
    // Recompute the visible rows and (when rows changed) the menu, then tell the views.
    void _changed(bool rowsChanged = true);
    void _filterChanged(); // the same after a new filter, search or order
    void _recount(); // the category menu's unread counts
    // Whether the list shows the stored rows that pass (with a store, for
    // any search, narrower choice or other order than the newest first).
    bool _showsStoredRows() const;
    void _indexRows(); // _rowById made again from _messages
    // New rows on top in page order, loaded rows replaced in place by their
    // fresh copy; the caches follow the rows.
    void _mergeOnTop(QList<MessageListItem> &&items);
    LocalMailStore *_store() const;
    QString _storeScope() const;
    void _storeRows(const QList<MessageListItem> &rows) const; // into the store, when there is one

    QPointer<AppContext> _context;
    std::optional<QString> _folderId;
    QList<MessageListItem> _messages;
    QHash<QString, qsizetype> _rowById; // each loaded id's (last) place in _messages, for the page merge
    std::optional<QString> _cursor;
    int _storedShown = storedRowsShown; // stored rows asked for while _showsStoredRows()
    mutable bool _storedMore = false; // more stored rows pass than are shown
    bool _firstPageApplied = false; // a page of the service came since the list was opened
    bool _loading = true;
    bool _loadingMore = false;
    bool _refreshing = false;
    std::optional<Failure> _error;
    int _loadGeneration = 0;
    MailListFilter _filter;
    // The loaded rows' search texts, lower-cased once per row, at the rows'
    // places in _messages (kept in step where rows are put before others).
    // Each entry keeps the id and texts it was made from and is used only
    // while its row still has them (see _visibleMessages).
    struct SearchTexts
    {
        QString id;
        QString from;
        QString subject;
        QString snippet;
        QString account;
        MailSearchTexts lowered;
        // The last search's answer for this row: valid while matchedFor is
        // _searchGeneration and the row's flags are still these.
        quint64 matchedFor = 0;
        bool matchedRead = false;
        bool matchedAttachments = false;
        bool matched = false;
    };
    mutable QList<SearchTexts> _searchTexts;
    // The query the rows' search answers belong to, and its number (0: none).
    mutable MailSearchQuery _searchQuery;
    mutable quint64 _searchGeneration = 0;
    // The loaded rows' sender or subject, as the list sorts it, at the rows'
    // places in _messages and kept in step the same way; each entry is used
    // only while its row still has the same id and text.
    struct SortText
    {
        QString id;
        QString text;
        MailSortText key;
    };
    mutable QList<SortText> _sortTexts;
    GadgetListModel<CategoryEntry> _categoryMenu;
    MessageListModel _visibleModel;
};
