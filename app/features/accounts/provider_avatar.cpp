/*
 * Computes the colours and letter scale of a provider's avatar, and offers the non-generic mail
 * services as a list along with detection by address.
 */
#include "provider_avatar.h"

ProviderAvatarColors providerAvatarColors(QColor brand, bool dark)
{
    brand.setAlphaF(1.0f);
    QColor tile = brand;
    if (!dark) {
        tile.setAlphaF(0.14f);
        return { brand, tile };
    }
    tile.setAlphaF(0.24f);
    // Moves a channel 30% of the way to full: 0.5 becomes 0.65, and 1.0 stays.
    const auto towardsWhite = [](float channel) { return channel + (1.0f - channel) * 0.3f; };
    const QColor foreground = QColor::fromRgbF(
        towardsWhite(brand.redF()), towardsWhite(brand.greenF()), towardsWhite(brand.blueF()));
    return { foreground, tile };
}

qreal providerBadgeScale(const QString &badge)
{
    return badge.size() < 2 ? 0.46 : 0.36;
}

MailServiceCatalog::MailServiceCatalog(QObject *parent)
    : QObject(parent)
{
    QList<MailServiceChoice> choices;
    for (const MailServiceInfo &service : mailServices()) {
        if (!service.isGeneric())
            choices.append({ service.id, service.title, service });
    }
    _pickable.setRows(choices);
}

QVariant MailServiceCatalog::detect(const QString &address) const
{
    const MailServiceInfo *service = detectMailService(address);
    // A wrapped nullptr reaches QML as null rather than undefined.
    return service ? QVariant::fromValue(*service) : QVariant::fromValue(nullptr);
}
