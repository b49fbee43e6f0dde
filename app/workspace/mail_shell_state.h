#pragma once

#include "core/lists/gadget_list_model.h"
#include "core/messages/analytics_summary.h"
#include "core/messages/mail_fill.h"
#include "core/messages/mail_navigation.h"
#include "core/messages/message_list_state.h"
#include "core/messages/new_mail_announcement.h"
#include "core/ui/app_context.h"
#include "features/compose/compose_dialog.h"
#include "features/reading/message_reader.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

// One key of the workspace as the shortcut overlay lists it. Each property
// is a role of MailShellState::shortcuts.
struct ShortcutRow
{
    Q_GADGET
    // The keys that do it, each as printed on the keyboard: ["J", "↓"]
    Q_PROPERTY(QStringList keys MEMBER keys)
    // What they do, in the interface language.
    Q_PROPERTY(QString action MEMBER action)
    // The text key of the action: names the row.
    Q_PROPERTY(QString name MEMBER name)

public:
    QStringList keys;
    QString action;
    QString name;

    struct KeyOf
    {
        const QString &operator()(const ShortcutRow &row) const { return row.name; }
    };
    bool operator==(const ShortcutRow &) const = default;
};

// The mail workspace: where it is (navigation), the open list (list), the
// open message (reader) and the analytics record (summary), each with its own
// signals, plus what ties them together: start-up, the periodic refresh, the
// workspace's keys and the moves that touch several parts (the dashboard's
// taps, a changed set of mailboxes). The window hands it the context.
class MailShellState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(MailNavigation *navigation READ navigation CONSTANT)
    Q_PROPERTY(MessageListState *list READ list CONSTANT)
    Q_PROPERTY(MessageReader *reader READ reader CONSTANT)
    Q_PROPERTY(AnalyticsSummary *summary READ summary CONSTANT)
    // The background fill of the local store (its line in the sidebar).
    Q_PROPERTY(MailFill *fill READ fill CONSTANT)
    // False while something covers the workspace: the periodic refresh waits.
    Q_PROPERTY(bool topmost READ topmost WRITE setTopmost NOTIFY topmostChanged)
    // Narrow windows show the list or the reader, never both.
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    // Where the signed-in user's unsent messages are kept; "" keeps none.
    Q_PROPERTY(QString draftFolder READ draftFolder NOTIFY contextChanged)
    // The workspace's keys, for the shortcut overlay (roles: ShortcutRow).
    Q_PROPERTY(QAbstractItemModel *shortcuts READ shortcutModel CONSTANT)
    // Unread mail: the service's count, moved at once by every read mark
    // made since (the sidebar, the window title and the launcher badge).
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadCountChanged)
    // The inbox entry's name for screen readers: "Inbox, 3 unread".
    Q_PROPERTY(QString inboxName READ inboxName NOTIFY unreadCountChanged)

public:
    // What fills the main area.
    enum class Body
    {
        AccountsError, // the mailboxes could not be loaded
        Welcome, // no mailbox yet
        Analytics,
        List, // the list alone
        Reader, // a narrow window's open message alone
        Split, // the open message beside the list
    };
    Q_ENUM(Body)

    // What a key press asks of the view, when the state cannot do it itself.
    enum class KeyResult
    {
        NotHandled, // let the key go on
        Handled, // done
        FocusSearch, // the search field takes the keyboard focus
        LeaveField, // the text field gives the focus back to the workspace
        ShowShortcuts, // the overlay listing the keys opens
    };
    Q_ENUM(KeyResult)

    static constexpr std::chrono::seconds defaultPollInterval { 30 };

    explicit MailShellState(QObject *parent = nullptr);
    ~MailShellState() override;

    AppContext *context() const { return _context; }
    void setContext(AppContext *context);
    // How often new mail is fetched while the workspace is on top.
    void setPollInterval(std::chrono::milliseconds interval) { _pollTimer.setInterval(interval); }

    MailNavigation *navigation() { return &_navigation; }
    MessageListState *list() { return &_list; }
    MailFill *fill() { return &_fill; }
    MessageReader *reader() { return &_reader; }
    AnalyticsSummary *summary() { return &_summary; }
    const MailNavigation &navigation() const { return _navigation; }
    const MessageListState &list() const { return _list; }
    const MessageReader &reader() const { return _reader; }
    const AnalyticsSummary &summary() const { return _summary; }
    bool topmost() const { return _topmost; }
    void setTopmost(bool topmost);
    bool compact() const { return _compact; }
    void setCompact(bool compact);
    Body body() const { return _body; }
    QString draftFolder() const;
    const GadgetListModel<ShortcutRow> &shortcuts() const { return _shortcuts; }
    QAbstractItemModel *shortcutModel() { return &_shortcuts; }
    int unreadCount() const;
    QString inboxName() const;

    // Start-up: the mailboxes, the list and the analytics at once, and the poll.
    Q_INVOKABLE void begin();
    // After a failed start: reloads the mailboxes and whatever else failed
    // with them (the list, the analytics), so one Retry brings everything back.
    Q_INVOKABLE void retryFailed();
    // The refresh button: the list and the analytics.
    Q_INVOKABLE void refreshAll();
    // The accounts screen was left: back to the unified inbox, everything reloaded.
    Q_INVOKABLE void reloadAfterAccountChange();
    // The add-mailbox wizard connected this address: say so and reload.
    Q_INVOKABLE void mailboxConnected(const QString &email);
    // The dashboard's taps: back to the list, filtered.
    Q_INVOKABLE void showCategory(const QString &category);
    Q_INVOKABLE void showSender(const QString &address);
    Q_INVOKABLE void showSelectedSender();
    Q_INVOKABLE void showMail();
    // The analytics view, reloaded / with what is already loaded (the brief's link).
    Q_INVOKABLE void showAnalytics();
    Q_INVOKABLE void switchToAnalytics();
    Q_INVOKABLE void toggleAnalytics();
    // Fills a composer the workspace opens: its repository, the mailboxes,
    // and for a reply (a message id) the opened message with the draft text.
    Q_INVOKABLE void startComposer(
        ComposeDialogState *composer, const QString &replyToId, const QString &initialBody);
    // The workspace's key handler: key and modifiers as Qt gives them, and
    // whether the keyboard focus is in a text field of the workspace.
    Q_INVOKABLE KeyResult onKey(int key, int modifiers, bool inTextField);

signals:
    void contextChanged();
    void topmostChanged();
    void compactChanged();
    void bodyChanged();
    void unreadCountChanged();
    // A transient message for the bottom of the window.
    void notice(const QString &text);

private:
    // One tick of the periodic refresh (the timer calls it).
    void _pollTick();
    void _applyLanguage();
    void _updateBody();
    void _openScope(); // the navigation's list, loaded from its first page
    void _updateShortcuts();
    // New inbox mail: what a first page of the inbox brings is announced
    // when the window is in the background and the user wants it.
    void _inboxPage(const QList<MessageListItem> &items);
    QCoro::Task<> _checkInbox(); // the inbox's first page, when another list is open
    void _openAnnounced(const QString &messageId); // the user activated a notification
    void _publishUnread();

    QPointer<AppContext> _context;
    MailNavigation _navigation;
    MessageListState _list;
    MessageReader _reader { _list };
    AnalyticsSummary _summary;
    MailFill _fill;
    QTimer _pollTimer;
    bool _topmost = true;
    bool _compact = false;
    Body _body = Body::List;
    GadgetListModel<ShortcutRow> _shortcuts;
    NewMailAnnouncement _announcement;
    // The ids of the inbox's first page at the last look: an unread row
    // beyond them is new mail, which the unread count must take in.
    std::optional<MessageListItem> _announced; // the newest message of the last notification
    bool _checkingInbox = false;
    int _readMarks = 0; // unread count moved by read marks since the service's last count
    int _publishedUnread = 0;
};
