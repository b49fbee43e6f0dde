#pragma once

#include "core/lists/account_choice.h"
#include "core/ui/app_context.h"
#include "core/text/failure.h"
#include "core/lists/gadget_list_model.h"
#include "core/network/mail_models.h"
#include "core/messages/sidebar_model.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class MailRepository;

// Where the workspace is: the connected mailboxes and their folders, which
// list is open (the unified inbox or one folder) and whether the mail or the
// analytics view is shown. It drives the sidebar; a change of the open list
// is announced by scopeChanged, and the workspace then loads that list.
class MailNavigation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the workspace state.")
    Q_PROPERTY(bool loadingAccounts READ loadingAccounts NOTIFY changed)
    Q_PROPERTY(QString accountsError READ accountsError NOTIFY changed)
    // No mailbox is connected / the mailboxes could not be loaded.
    Q_PROPERTY(bool noAccounts READ noAccounts NOTIFY changed)
    Q_PROPERTY(bool accountsFailed READ accountsFailed NOTIFY changed)
    Q_PROPERTY(int accountCount READ accountCount NOTIFY changed)
    // The unified inbox is open, else the folder titled folderTitle.
    Q_PROPERTY(bool unified READ unified NOTIFY changed)
    Q_PROPERTY(QString folderTitle READ folderTitle NOTIFY changed)
    Q_PROPERTY(bool analyticsView READ analyticsView NOTIFY changed)
    Q_PROPERTY(SidebarModel *sidebarModel READ sidebarModel CONSTANT)
    // The account filter's mailboxes (roles: AccountChoice).
    Q_PROPERTY(QAbstractItemModel *accountChoices READ accountChoiceModel CONSTANT)

public:
    enum class View
    {
        Mail,
        Analytics
    };
    Q_ENUM(View)

    explicit MailNavigation(QObject *parent = nullptr);
    ~MailNavigation() override;

    void setContext(AppContext *context);

    const QList<MailAccount> &accounts() const { return _accounts; }
    bool loadingAccounts() const { return _loadingAccounts; }
    QString accountsError() const;
    bool hasAccountsError() const { return _accountsError.has_value(); }
    bool noAccounts() const { return !_loadingAccounts && _accounts.isEmpty(); }
    bool accountsFailed() const { return _accountsError && _accounts.isEmpty() && !_loadingAccounts; }
    int accountCount() const { return int(_accounts.size()); }
    const QHash<QString, QList<MailFolder>> &foldersByAccount() const { return _foldersByAccount; }
    const QSet<QString> &expandedAccounts() const { return _expandedAccounts; }
    const QSet<QString> &loadingFolders() const { return _loadingFolders; }
    bool unified() const { return _unified; }
    const std::optional<QString> &selectedAccountId() const { return _selectedAccountId; }
    const std::optional<QString> &selectedFolderId() const { return _selectedFolderId; }
    const QString &folderTitle() const { return _folderTitle; }
    View view() const { return _view; }
    bool analyticsView() const { return _view == View::Analytics; }
    void setView(View view);
    SidebarModel *sidebarModel() { return &_sidebarModel; }
    const GadgetListModel<AccountChoice> &accountChoices() const { return _accountChoices; }
    QAbstractItemModel *accountChoiceModel() { return &_accountChoices; }

    QCoro::Task<> loadAccounts();
    // Back to the unified inbox with every folder list forgotten (the
    // mailboxes changed), then the mailboxes again.
    void resetAfterAccountChange();

    // The sidebar's rows.
    Q_INVOKABLE void selectUnified();
    Q_INVOKABLE void selectFolder(const QString &accountId, const QString &folderId);
    // Opens or closes a mailbox's folder list (fetched once, then cached).
    Q_INVOKABLE void toggleAccount(const QString &accountId);
    // The sidebar's shortcuts: the first folder of that kind across the mailboxes.
    Q_INVOKABLE void openFolderShortcut(const QString &kind) { _openFolderShortcut(kind); }

    void _selectFolder(const MailAccount &account, const MailFolder &folder);
    QCoro::Task<> _toggleAccountExpanded(MailAccount account);
    QCoro::Task<> _openFolderShortcut(QString kind);

signals:
    void changed();
    // The open list changed: the workspace loads it.
    void scopeChanged();
    // A transient message for the bottom of the window.
    void notice(const QString &text);
    // The outgoing screen should open (the "Sent" shortcut).
    void outgoingRequested();
    // The navigation drawer of narrow windows should close (a list was chosen).
    void drawerCloseRequested();

private:
    QString _language() const;
    MailRepository *_repo() const;
    void _notify(); // bring the sidebar and choices up to date, then tell the views

    QPointer<AppContext> _context;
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
    View _view = View::Mail;
    GadgetListModel<AccountChoice> _accountChoices;
    SidebarModel _sidebarModel;
};
