/*
 * Turns the mail accounts and their folders into one flat list of sidebar rows and serves those
 * rows to a QML view. sidebarRows builds the list from a snapshot of the workspace's fields and
 * keeps no state, so a change shows only after it runs again and its result goes through
 * SidebarModel::setRows. The model then answers the view role by role from the stored rows.
 * Nesting exists only as order: an account's progress or folder rows directly follow its own row.
 */
#include "core/messages/sidebar_model.h"

#include "core/mail/mail_provider_info.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The stems must be lower-case, because folderIcon looks for them in a lowered name.
struct FolderKind
{
    const char *icon;
    QStringList stems;
};

const QList<FolderKind> &folderKinds()
{
    // Stems are cut before the word ending so that inflected names match: "Отправленные" lowers to
    // "отправленные", which contains "отправл" and gives "send".
    static const QList<FolderKind> kinds{
        {"inbox", {u"inbox"_s, u"входящ"_s}},
        {"send", {u"sent"_s, u"отправл"_s}},
        {"draft", {u"draft"_s, u"черновик"_s}},
        {"report", {u"spam"_s, u"junk"_s, u"спам"_s, u"нежелат"_s}},
        {"trash", {u"trash"_s, u"deleted"_s, u"bin"_s, u"корзин"_s, u"удал"_s}},
        {"archive", {u"archive"_s, u"архив"_s, u"all mail"_s}},
        {"star", {u"star"_s, u"important"_s, u"flag"_s, u"важн"_s, u"помеч"_s}},
    };
    return kinds;
}

} // namespace

QString folderIcon(const QString &name)
{
    const QString lower = name.toLower();
    for (const FolderKind &kind : folderKinds()) {
        if (std::any_of(kind.stems.begin(), kind.stems.end(), [&](const QString &stem) { return lower.contains(stem); }))
            return QString::fromLatin1(kind.icon);
    }
    return u"folder"_s;
}

QList<SidebarRow> sidebarRows(const SidebarInput &input)
{
    QList<SidebarRow> rows;
    for (const MailAccount &account : input.accounts) {
        SidebarRow row;
        row.kind = SidebarRow::Kind::Account;
        row.key = u"a:"_s + account.id;
        row.accountId = account.id;
        row.title = mailProviderForAccount(account.provider, account.emailAddress).title;
        row.subtitle = account.emailAddress;
        row.provider = account.provider;
        row.status = account.status;
        row.expanded = input.expanded.contains(account.id);
        // An unset selectedAccountId equals no id, so no account is marked then.
        row.selected = !input.unifiedSelected && input.selectedAccountId == account.id;
        rows.append(row);
        if (!row.expanded)
            continue;
        // While folders load, the progress row stands in for them, even if input.folders already
        // holds some for this account.
        if (input.loadingFolders.contains(account.id)) {
            SidebarRow progress;
            progress.kind = SidebarRow::Kind::Progress;
            progress.key = u"p:"_s + account.id;
            progress.accountId = account.id;
            rows.append(progress);
            continue;
        }
        // An account with no entry in the hash yields an empty list, so it shows just its own row.
        for (const MailFolder &folder : input.folders.value(account.id)) {
            SidebarRow entry;
            entry.kind = SidebarRow::Kind::Folder;
            // The account id keeps equal folder ids of two accounts apart, and the prefix
            // separates the row kinds: account "7" with folder "3" gives "f:7:3".
            entry.key = u"f:"_s + account.id + u':' + folder.id;
            entry.accountId = account.id;
            entry.folderId = folder.id;
            entry.title = folder.displayName;
            entry.icon = folderIcon(folder.displayName);
            entry.unread = folder.unreadCount;
            entry.selected = !input.unifiedSelected && input.selectedFolderId == folder.id;
            rows.append(entry);
        }
    }
    return rows;
}

QVariant SidebarModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const SidebarRow &row = _rows[index.row()];
    switch (role) {
    case KindRole:
        switch (row.kind) {
        case SidebarRow::Kind::Account:
            return u"account"_s;
        case SidebarRow::Kind::Progress:
            return u"progress"_s;
        case SidebarRow::Kind::Folder:
            return u"folder"_s;
        }
        // Reached only if kind holds no named value; without it control would fall through to the
        // account id.
        return {};
    case AccountIdRole:
        return row.accountId;
    case FolderIdRole:
        return row.folderId;
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case ProviderRole:
        return row.provider;
    case StatusRole:
        return row.status;
    case IconRole:
        return row.icon;
    case UnreadRole:
        return row.unread;
    case ExpandedRole:
        return row.expanded;
    case SelectedRole:
        return row.selected;
    default:
        return {};
    }
}

QHash<int, QByteArray> SidebarModel::roleNames() const
{
    // QML delegates bind to these names, so renaming one here breaks them, and a new role needs an
    // entry to be reachable by name.
    return {
        {KindRole, "kind"},         {AccountIdRole, "accountId"}, {FolderIdRole, "folderId"},
        {TitleRole, "title"},       {SubtitleRole, "subtitle"},   {ProviderRole, "provider"},
        {StatusRole, "status"},     {IconRole, "icon"},           {UnreadRole, "unread"},
        {ExpandedRole, "expanded"}, {SelectedRole, "selected"},
    };
}
