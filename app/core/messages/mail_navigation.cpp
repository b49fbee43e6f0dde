/*
 * Holds the mailboxes, their folders and the open list, and turns them into sidebar rows. Actions
 * change the members first and then call _notify(), which hands both models fresh rows;
 * scopeChanged comes after that, so its listeners find the new selection in place. Requests run in
 * coroutines that test a QPointer to this object before touching members again. Expanding a
 * mailbox and opening a folder shortcut share the cache _foldersByAccount: both look there before
 * asking the service, and both fill it.
 */
#include "core/messages/mail_navigation.h"

#include "core/ui/app_context.h"
#include "core/text/app_text.h"
#include "core/network/mail_repository.h"

using namespace Qt::StringLiterals;

namespace {

// Folder-name stems of the sidebar's shortcuts (lower case).
QStringList shortcutStems(const QString &kind)
{
    // A stem may sit anywhere in the lower-cased folder name, which covers word endings: "чернов"
    // is found in "Черновики", and "draft" in "Drafts".
    if (kind == u"starred")
        return { u"starred"_s, u"favorite"_s, u"избран"_s, u"помеч"_s };
    if (kind == u"drafts")
        return { u"draft"_s, u"чернов"_s };
    if (kind == u"trash")
        return { u"trash"_s, u"deleted"_s, u"bin"_s, u"корзин"_s, u"удален"_s };
    // An unknown kind has no stems and therefore matches no folder.
    return {};
}

} // namespace

MailNavigation::MailNavigation(QObject *parent)
    : QObject(parent)
{
}

MailNavigation::~MailNavigation() = default;

void MailNavigation::setContext(AppContext *context)
{
    _context = context;
}

QString MailNavigation::_language() const
{
    return AppContext::languageOf(_context);
}

MailRepository *MailNavigation::_repo() const
{
    return AppContext::requireRepository(_context);
}

QString MailNavigation::accountsError() const
{
    return _accountsError ? failureText(*_accountsError, _language()) : QString();
}

void MailNavigation::setView(View view)
{
    if (view == _view)
        return;
    _view = view;
    _notify();
}

void MailNavigation::_notify()
{
    QList<AccountChoice> choices;
    choices.reserve(_accounts.size());
    for (const MailAccount &account : std::as_const(_accounts))
        choices.append({ account.id, account.emailAddress });
    _accountChoices.setRows(choices);
    // In the analytics view no row is marked as selected, but the selection itself is kept and
    // shows again once the view returns to mail.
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

QCoro::Task<> MailNavigation::loadAccounts()
{
    _loadingAccounts = true;
    _notify();
    QPointer<MailNavigation> self(this);
    std::optional<Failure> failure;
    try {
        QList<MailAccount> accounts = co_await _repo()->listAccounts();
        if (!self)
            co_return;
        _accounts = std::move(accounts);
        _accountsError.reset();
    } catch (...) {
        // The failure is built inside the handler, while the exception is still the current one;
        // only the local variable is written, as this object may be gone by now.
        failure = Failure::ofCurrent(Failure::Action::LoadAccounts);
    }
    if (!self)
        co_return;
    // A failed reload leaves the earlier mailboxes in place, so accountsFailed, which also asks
    // for an empty list, stays false while there are some to show.
    if (failure)
        _accountsError = failure;
    _loadingAccounts = false;
    _notify();
}

void MailNavigation::resetAfterAccountChange()
{
    _foldersByAccount.clear();
    _expandedAccounts.clear();
    _unified = true;
    _selectedAccountId.reset();
    _selectedFolderId.reset();
    _folderTitle.clear();
    _notify();
    // The task is not awaited: this call returns at the first suspension, and the mailboxes arrive
    // later through another _notify().
    loadAccounts();
}

void MailNavigation::selectUnified()
{
    emit drawerCloseRequested();
    // The unified list is already open, so at most the view has to switch; without scopeChanged
    // the list is not loaded again.
    if (_unified) {
        setView(View::Mail);
        return;
    }
    // Set directly rather than through setView(), which would notify the views while the old
    // folder is still selected.
    _view = View::Mail;
    _unified = true;
    _selectedAccountId.reset();
    _selectedFolderId.reset();
    _folderTitle.clear();
    _notify();
    emit scopeChanged();
}

void MailNavigation::selectFolder(const QString &accountId, const QString &folderId)
{
    // Both ids are looked up again, so an unknown mailbox, or a folder that is not in the cache,
    // does nothing.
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

void MailNavigation::_selectFolder(const MailAccount &account, const MailFolder &folder)
{
    emit drawerCloseRequested();
    if (!_unified && _selectedFolderId == folder.id)
        return;
    _view = View::Mail;
    _unified = false;
    _selectedAccountId = account.id;
    _selectedFolderId = folder.id;
    // A mailbox named "Work" with the folder "Invoices" gives "Work · Invoices"; a mailbox without
    // a display name shows its address instead.
    _folderTitle = (account.displayName.isEmpty() ? account.emailAddress : account.displayName) + u" · "_s
        + folder.displayName;
    _notify();
    emit scopeChanged();
}

void MailNavigation::toggleAccount(const QString &accountId)
{
    for (const MailAccount &account : std::as_const(_accounts)) {
        if (account.id == accountId) {
            _toggleAccountExpanded(account);
            return;
        }
    }
}

// The account is taken by value because the coroutine outlives the call, and loadAccounts() may
// replace the list a reference would point into.
QCoro::Task<> MailNavigation::_toggleAccountExpanded(MailAccount account)
{
    // remove() returns true only if the mailbox was open, so this one call both tests and closes
    // it.
    if (_expandedAccounts.remove(account.id)) {
        _notify();
        co_return;
    }
    // Opened before the folders are there, so the sidebar can show the mailbox as loading; a
    // failed request takes this back.
    _expandedAccounts.insert(account.id);
    if (_foldersByAccount.contains(account.id)) {
        _notify();
        co_return;
    }
    _loadingFolders.insert(account.id);
    _notify();
    QPointer<MailNavigation> self(this);
    try {
        QList<MailFolder> folders = co_await _repo()->listFolders(account.id);
        if (!self)
            co_return;
        _foldersByAccount.insert(account.id, std::move(folders));
    } catch (...) {
        if (!self)
            co_return;
        _expandedAccounts.remove(account.id);
        emit notice(failureText(Failure::ofCurrent(Failure::Action::LoadFolders), _language()));
    }
    // Reached after success and failure alike, so the loading mark does not stay behind.
    _loadingFolders.remove(account.id);
    _notify();
}

QCoro::Task<> MailNavigation::_openFolderShortcut(QString kind)
{
    if (kind == u"sent") {
        emit outgoingRequested();
        co_return;
    }
    const QStringList stems = shortcutStems(kind);
    QPointer<MailNavigation> self(this);
    // A copy, since _accounts may be replaced during a request while this loop still walks it.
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
                // Stored even if no folder here matches, so a later shortcut or expansion needs no
                // request for this mailbox.
                _foldersByAccount.insert(account.id, folders);
            }
            for (const MailFolder &folder : std::as_const(folders)) {
                const QString name = folder.displayName.toLower();
                const bool matches = std::any_of(
                    stems.begin(), stems.end(), [&](const QString &stem) { return name.contains(stem); });
                // The first match wins, in the order of the mailboxes and then of their folders;
                // later mailboxes are not asked.
                if (matches) {
                    _selectFolder(account, folder);
                    co_return;
                }
            }
        } catch (const std::exception &) {
            if (!self)
                co_return;
            // This mailbox's folders are out of reach; try the next one.
        }
    }
    // Reached when no mailbox had a match, including when there are no mailboxes or their folder
    // requests failed.
    if (self)
        emit notice(appText(_language(), u"folderUnavailable"));
}
