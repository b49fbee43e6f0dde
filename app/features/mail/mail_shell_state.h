#pragma once

#include "core/account_choice.h"
#include "core/failure.h"
#include "core/gadget_list_model.h"
#include "core/mail_search.h"
#include "core/models/mail_models.h"
#include "features/mail/mail_sidebar.h"
#include "features/mail/message_list_model.h"
#include "features/mail/reading_pane.h"
#include "features/mail/visible_messages.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class MailRepository;
class UrlLauncher;

// A category of the list filter's menu. Each property is a role of
// MailShellState::categoryMenu.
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

// Everything the mail workspace knows: accounts and folders, the current list
// with its cursor, the selection, the analytics record and the list's filters.
// Loads are guarded by generation counters and busy flags; every continuation
// checks that the state still exists before it touches anything.
class MailShellState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loadingAccounts READ loadingAccounts NOTIFY changed)
    Q_PROPERTY(QString accountsError READ accountsError NOTIFY changed)
    Q_PROPERTY(bool unified READ unified NOTIFY changed)
    Q_PROPERTY(QString folderTitle READ folderTitle NOTIFY changed)
    Q_PROPERTY(bool loadingMessages READ loadingMessages NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(QString messagesError READ messagesError NOTIFY changed)
    Q_PROPERTY(bool hasMorePages READ hasMorePages NOTIFY changed)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
    Q_PROPERTY(bool loadingMessage READ loadingMessage NOTIFY changed)
    Q_PROPERTY(QString messageError READ messageError NOTIFY changed)
    Q_PROPERTY(MessageListModel *visibleModel READ visibleModel CONSTANT)
    Q_PROPERTY(bool topmost READ topmost WRITE setTopmost NOTIFY changed)
    Q_PROPERTY(SidebarModel *sidebarModel READ sidebarModel CONSTANT)
    Q_PROPERTY(int accountCount READ accountCount NOTIFY changed)
    Q_PROPERTY(bool analyticsView READ analyticsView NOTIFY changed)
    Q_PROPERTY(int loadedCount READ loadedCount NOTIFY changed)
    // Day headings suit only the orders by date.
    Q_PROPERTY(bool dayGroups READ dayGroups NOTIFY changed)
    // No mailbox is connected / the mailboxes could not be loaded.
    Q_PROPERTY(bool noAccounts READ noAccounts NOTIFY changed)
    Q_PROPERTY(bool accountsFailed READ accountsFailed NOTIFY changed)
    // The list's filters, search and order (the list header, search field and menus).
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY changed)
    Q_PROPERTY(bool unreadOnly READ unreadOnly NOTIFY changed)
    Q_PROPERTY(bool mentionsOnly READ mentionsOnly NOTIFY changed)
    Q_PROPERTY(QString accountFilter READ accountFilter WRITE setAccountFilter NOTIFY changed)
    Q_PROPERTY(int sortOrder READ sortOrder WRITE setSortOrder NOTIFY changed)
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY changed)
    Q_PROPERTY(QString messageCountText READ messageCountText NOTIFY changed)
    // The category menu: {key, title, icon, color, unread} in menu order.
    // (Own signals: a menu rebuilds its entries whenever its list is re-read.)
    // The list filter's categories with their unread counts (roles: CategoryEntry).
    Q_PROPERTY(QAbstractItemModel *categoryMenu READ categoryMenuModel CONSTANT)
    // The account filter's choices: {id, email} of every connected mailbox.
    // The account filter's mailboxes (roles: AccountChoice).
    Q_PROPERTY(QAbstractItemModel *accountChoices READ accountChoiceModel CONSTANT)
    // The loaded row of the selection (none when it is not loaded).
    Q_PROPERTY(bool hasSelectedItem READ hasSelectedItem NOTIFY changed)
    Q_PROPERTY(bool selectedItemRead READ selectedItemRead NOTIFY changed)
    Q_PROPERTY(bool showHtml READ showHtml NOTIFY changed)
    Q_PROPERTY(bool messageLoaded READ messageLoaded NOTIFY changed)
    Q_PROPERTY(ReadingPaneContent *reading READ reading CONSTANT)
    // The brief beside an empty selection.
    Q_PROPERTY(bool hasAnalytics READ hasAnalytics NOTIFY changed)
    Q_PROPERTY(int briefUnread READ briefUnread NOTIFY changed)
    Q_PROPERTY(int briefToday READ briefToday NOTIFY changed)
    Q_PROPERTY(int briefTotal READ briefTotal NOTIFY changed)
    Q_PROPERTY(QStringList briefInsights READ briefInsights NOTIFY changed)

public:
    enum class View
    {
        Mail,
        Analytics
    };
    Q_ENUM(View)

    // What a key press asks of the view, when the state cannot do it itself.
    enum class KeyResult
    {
        NotHandled, // let the key go on
        Handled, // done
        FocusSearch, // the search field takes the keyboard focus
        LeaveField, // the text field gives the focus back to the workspace
    };
    Q_ENUM(KeyResult)

    static constexpr std::chrono::seconds pollInterval { 30 };
    static constexpr qreal pagingDistance = 200; // logical pixels before the end

    // Built by the view; the repository comes from the application root.
    explicit MailShellState(QObject *parent = nullptr);
    // For tests: a repository of their own and a shorter poll.
    MailShellState(MailRepository &repository, std::chrono::milliseconds poll, QObject *parent = nullptr);
    ~MailShellState() override;

    // Start-up: the three loads at once and the poll timer.
    void start();

    // Fields
    const QList<MailAccount> &accounts() const { return _accounts; }
    bool loadingAccounts() const { return _loadingAccounts; }
    QString accountsError() const { return _failureText(_accountsError); }
    const QHash<QString, QList<MailFolder>> &foldersByAccount() const { return _foldersByAccount; }
    bool unified() const { return _unified; }
    const std::optional<QString> &selectedAccountId() const { return _selectedAccountId; }
    const std::optional<QString> &selectedFolderId() const { return _selectedFolderId; }
    const QString &folderTitle() const { return _folderTitle; }
    const QList<MessageListItem> &messages() const { return _messages; }
    const std::optional<QString> &cursor() const { return _cursor; }
    bool hasMorePages() const { return _cursor.has_value(); }
    bool loadingMessages() const { return _loadingMessages; }
    bool loadingMore() const { return _loadingMore; }
    bool refreshing() const { return _refreshing; }
    QString messagesError() const { return _failureText(_messagesError); }
    QString selectedId() const { return _selectedId.value_or(QString()); }
    const std::optional<MailMessage> &selectedMessage() const { return _selectedMessage; }
    bool loadingMessage() const { return _loadingMessage; }
    QString messageError() const { return _failureText(_messageError); }
    const std::optional<MailAnalytics> &analytics() const { return _analytics; }
    bool analyticsLoading() const { return _analyticsLoading; }
    std::optional<QString> analyticsError() const
    {
        return _analyticsError ? std::optional(_failureText(_analyticsError)) : std::nullopt;
    }
    View view() const { return _view; }
    const MailListFilter &filter() const { return _filter; }
    int loadGeneration() const { return _loadGeneration; }
    int selectGeneration() const { return _selectGeneration; }
    bool topmost() const { return _topmost; }
    void setTopmost(bool topmost);
    MessageListModel *visibleModel() { return &_visibleModel; }
    SidebarModel *sidebarModel() { return &_sidebarModel; }
    int accountCount() const { return int(_accounts.size()); }
    bool analyticsView() const { return _view == View::Analytics; }
    int loadedCount() const { return int(_messages.size()); }
    bool dayGroups() const { return _filter.sort == MailSort::Newest || _filter.sort == MailSort::Oldest; }
    bool noAccounts() const { return !_loadingAccounts && _accounts.isEmpty(); }
    bool accountsFailed() const { return _accountsError && _accounts.isEmpty() && !_loadingAccounts; }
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
    int visibleCount() const { return _visibleModel.count(); }
    QString messageCountText() const;
    const GadgetListModel<CategoryEntry> &categoryMenu() const { return _categoryMenu; }
    QAbstractItemModel *categoryMenuModel() { return &_categoryMenu; }
    const GadgetListModel<AccountChoice> &accountChoices() const { return _accountChoices; }
    QAbstractItemModel *accountChoiceModel() { return &_accountChoices; }
    // Unread rows of a category key among all loaded rows (the menu's counts).
    int unreadInCategory(const QString &key) const;
    // The first loaded row with the selected id.
    std::optional<MessageListItem> _selectedItem() const;
    bool hasSelectedItem() const { return _selectedItem().has_value(); }
    bool selectedItemRead() const;
    bool showHtml() const { return _showHtml; }
    bool messageLoaded() const { return _selectedMessage.has_value(); }
    ReadingPaneContent *reading() { return &_reading; }
    bool hasAnalytics() const { return _analytics.has_value(); }
    int briefUnread() const;
    int briefToday() const;
    int briefTotal() const;
    QStringList briefInsights() const;

    // The rows the list shows (filters, search, sort applied).
    QList<MessageListItem> _visibleMessages() const;

    // Filter choices (the list header and search field set them).
    void setFilter(const MailListFilter &filter);

    // Operations
    QCoro::Task<> _loadAccounts();
    QCoro::Task<> _loadMessages(bool reset);
    QCoro::Task<> _refresh();
    QCoro::Task<> _selectMessage(MessageListItem item);
    QCoro::Task<> _setRead(MessageListItem item, bool read);
    QCoro::Task<> _loadAnalytics();
    // The list's scroll position after every scroll.
    Q_INVOKABLE void onScroll(qreal offset, qreal maxExtent);
    Q_INVOKABLE void selectUnified() { _selectUnified(); }
    Q_INVOKABLE void clearSelectedMessage() { _clearSelectedMessage(); }
    Q_INVOKABLE void refresh() { _refresh(); }
    Q_INVOKABLE void retry() { _loadMessages(true); }
    // After a failed start: reloads the mailboxes and whatever else failed
    // with them (the list, the analytics), so one Retry brings everything back.
    Q_INVOKABLE void retryFailed();
    void _selectUnified();
    void _selectFolder(const MailAccount &account, const MailFolder &folder);
    void _clearSelectedMessage();
    void _showCategory(const QString &category);
    void _showSender(const QString &address);
    void _reloadAfterAccountChange();
    // Sidebar: open or close an account's folder list (fetched once, then cached).
    QCoro::Task<> _toggleAccountExpanded(MailAccount account);
    // Sidebar shortcut: the first folder of that kind across the accounts.
    QCoro::Task<> _openFolderShortcut(QString kind);
    const QSet<QString> &expandedAccounts() const { return _expandedAccounts; }
    const QSet<QString> &loadingFolders() const { return _loadingFolders; }
    // One tick of the periodic refresh (the timer calls it).
    void _pollTick();

    // What the views call, by ids and rows of the models they show.
    Q_INVOKABLE void begin() { start(); }
    Q_INVOKABLE void toggleAccount(const QString &accountId);
    Q_INVOKABLE void selectFolder(const QString &accountId, const QString &folderId);
    Q_INVOKABLE void openFolderShortcut(const QString &kind) { _openFolderShortcut(kind); }
    Q_INVOKABLE void selectRow(int row);
    Q_INVOKABLE void toggleReadRow(int row);
    Q_INVOKABLE void showAnalytics();
    // The analytics view with what is already loaded (the mail brief's link).
    Q_INVOKABLE void switchToAnalytics();
    Q_INVOKABLE void reloadAfterAccountChange() { _reloadAfterAccountChange(); }
    Q_INVOKABLE void loadAccounts() { _loadAccounts(); }
    Q_INVOKABLE void loadAnalytics() { _loadAnalytics(); }
    // The add-mailbox wizard connected this address: say so and reload.
    Q_INVOKABLE void mailboxConnected(const QString &email);
    // The dashboard's taps: back to the list, filtered.
    Q_INVOKABLE void showCategory(const QString &category) { _showCategory(category); }
    Q_INVOKABLE void showSender(const QString &address) { _showSender(address); }
    // The tabs: 0 All, 1 Unread, 2 Mentions.
    Q_INVOKABLE void selectTab(int tab);
    Q_INVOKABLE void clearSearch() { setQuery(QString()); }
    Q_INVOKABLE void showMail();
    Q_INVOKABLE void toggleAnalytics();
    // The refresh button: the list and the analytics.
    Q_INVOKABLE void refreshAll();
    Q_INVOKABLE void toggleSelectedRead();
    Q_INVOKABLE void showSelectedSender();
    Q_INVOKABLE void toggleHtml();
    // Opens a link of a message through the system when the link rule allows it.
    Q_INVOKABLE void openLink(const QString &link);
    // Saves the reading pane's listed attachment at that row.
    Q_INVOKABLE void saveAttachment(int row);
    // The workspace's key handler: key and modifiers as Qt gives them, and
    // whether the keyboard focus is in a text field of the workspace.
    Q_INVOKABLE KeyResult onKey(int key, int modifiers, bool inTextField);
    void _moveSelection(int delta);
    QCoro::Task<> _downloadAttachment(MailAttachment attachment);

    // For tests: where links go and where attachments are saved.
    void setUrlLauncher(UrlLauncher *launcher) { _urlLauncherOverride = launcher; }
    void setDownloadFolder(const QString &folder) { _downloadFolderOverride = folder; }

signals:
    void changed();
    // A transient message for the bottom of the window.
    void notice(const QString &text);
    // The outgoing screen should open (the "Sent" shortcut).
    void outgoingRequested();
    // The navigation drawer of narrow windows should close (a list was chosen).
    void drawerCloseRequested();

private:
    QString _failureText(const std::optional<Failure> &failure) const
    {
        return failure ? failureText(*failure, _visibleModel.language()) : QString();
    }
    MailRepository *_repo() const;
    UrlLauncher *_launcher() const;
    ReadingPaneContent::AttachmentLoader _attachmentLoader();
    void _setSelectedMessage(std::optional<MailMessage> message);
    QCoro::Task<MessagePage> _listCurrent(std::optional<QString> cursor);
    void _changed(); // recompute the visible rows, then _notify
    void _notify(); // bring the sidebar up to date and tell the views

    MailRepository *_repository = nullptr; // set for tests; else the root's
    QList<MailAccount> _accounts;
    bool _loadingAccounts = true;
    std::optional<Failure> _accountsError;
    QSet<QString> _expandedAccounts;
    QSet<QString> _loadingFolders;
    QHash<QString, QList<MailFolder>> _foldersByAccount;
    bool _unified = true;
    std::optional<QString> _selectedAccountId;
    std::optional<QString> _selectedFolderId;
    QString _folderTitle;
    QList<MessageListItem> _messages;
    std::optional<QString> _cursor;
    bool _loadingMessages = true;
    bool _loadingMore = false;
    bool _refreshing = false;
    std::optional<Failure> _messagesError;
    std::optional<QString> _selectedId;
    std::optional<MailMessage> _selectedMessage;
    bool _loadingMessage = false;
    bool _showHtml = false;
    std::optional<Failure> _messageError;
    int _loadGeneration = 0;
    int _selectGeneration = 0;
    QTimer _pollTimer;
    std::optional<MailAnalytics> _analytics;
    bool _analyticsLoading = true;
    std::optional<Failure> _analyticsError;
    View _view = View::Mail;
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
    bool _topmost = true;
    GadgetListModel<CategoryEntry> _categoryMenu;
    GadgetListModel<AccountChoice> _accountChoices;
    UrlLauncher *_urlLauncherOverride = nullptr;
    QString _downloadFolderOverride;
    ReadingPaneContent _reading;
    MessageListModel _visibleModel;
    SidebarModel _sidebarModel;
};
