#pragma once

#include "core/lists/gadget_list_model.h"
#include "core/mail/mail_provider_info.h"

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// Colours and sizes of a provider's badge, kept out of the view so they can be
// checked without a window.
struct ProviderAvatarColors
{
    QColor foreground;
    QColor tile;
};

// Dark theme: the brand colour blended 30 % towards white on a tile of the
// brand colour at alpha 0.24; light theme: the brand colour on alpha 0.14.
ProviderAvatarColors providerAvatarColors(QColor brand, bool dark);

// The badge's font size as a share of the avatar size: smaller for two characters.
qreal providerBadgeScale(const QString &badge);

// The catalog as QML sees it.
class MailProviderCatalog : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MailProviders)
    QML_SINGLETON
    // Every entry except the generic one, in catalog order: the quick-pick
    // chips (roles: MailProviderChoice).
    Q_PROPERTY(QAbstractItemModel *pickable READ pickableModel CONSTANT)

public:
    explicit MailProviderCatalog(QObject *parent = nullptr);

    const GadgetListModel<MailProviderChoice> &pickable() const { return _pickable; }
    QAbstractItemModel *pickableModel() { return &_pickable; }

    Q_INVOKABLE MailProviderInfo byId(const QString &id) const { return mailProviderById(id); }
    Q_INVOKABLE MailProviderInfo forAccount(const QString &provider, const QString &address) const
    {
        return mailProviderForAccount(provider, address);
    }
    // The detected entry, or null.
    Q_INVOKABLE QVariant detect(const QString &address) const;

    Q_INVOKABLE QColor avatarForeground(const QColor &brand, bool dark) const
    {
        return providerAvatarColors(brand, dark).foreground;
    }
    Q_INVOKABLE QColor avatarTile(const QColor &brand, bool dark) const
    {
        return providerAvatarColors(brand, dark).tile;
    }
    Q_INVOKABLE qreal badgeScale(const QString &badge) const { return providerBadgeScale(badge); }

private:
    GadgetListModel<MailProviderChoice> _pickable;
};
