#pragma once

#include "core/network/mail_models.h"
#include "core/lists/keyed_list_model.h"

#include <QHash>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The icon name of a folder, by the stems of its name in any letter case:
// inbox, send, draft, report (spam), trash, archive, star, else folder. The
// kinds are tried in that order, so "Sent spam" gets the sent icon.
QString folderIcon(const QString &name);

// One row of the sidebar's account list: a mailbox, the progress row of a
// folder list being fetched, or one folder of an expanded mailbox.
struct SidebarRow
{
    enum class Kind { Account, Progress, Folder };
    Kind kind = Kind::Account;
    QString key;
    QString accountId;
    QString folderId;
    QString title;    // service name, or folder name
    QString subtitle; // mailbox address
    QString provider;
    QString status;
    QString icon;     // folder icon name
    qint64 unread = 0;
    bool expanded = false;
    bool selected = false;

    friend bool operator==(const SidebarRow &, const SidebarRow &) = default;
};

struct SidebarRowKey
{
    QString operator()(const SidebarRow &row) const { return row.key; }
};

// What the account list of the sidebar shows, from the workspace's fields.
struct SidebarInput
{
    const QList<MailAccount> &accounts;
    const QSet<QString> &expanded;
    const QSet<QString> &loadingFolders;
    const QHash<QString, QList<MailFolder>> &folders;
    bool unifiedSelected = false; // and the mail view is shown
    std::optional<QString> selectedAccountId;
    std::optional<QString> selectedFolderId;
};
QList<SidebarRow> sidebarRows(const SidebarInput &input);

// The sidebar's account list for the view; updated in place.
class SidebarModel : public KeyedListModel<SidebarRow, SidebarRowKey>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the workspace state")

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "account", "progress" or "folder"
        AccountIdRole,
        FolderIdRole,
        TitleRole,
        SubtitleRole,
        ProviderRole,
        StatusRole,
        IconRole,
        UnreadRole,
        ExpandedRole,
        SelectedRole,
    };

    using KeyedListModel::KeyedListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(const QList<SidebarRow> &rows) { updateRows(rows); }
};
