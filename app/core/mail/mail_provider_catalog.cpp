/*
 * Derives badge colours and font scale from a brand colour and badge text, and hands the catalog's
 * lookups to QML, with the pickable rows filled once in the constructor.
 */
#include "core/mail/mail_provider_catalog.h"

ProviderAvatarColors providerAvatarColors(QColor brand, bool dark)
{
    brand.setAlphaF(1.0f);
    QColor tile = brand;
    if (!dark) {
        tile.setAlphaF(0.14f);
        return { brand, tile };
    }
    tile.setAlphaF(0.24f);
    // Covers 30 % of the channel's remaining distance to 1: 0.5 becomes 0.65, and 1 stays 1.
    const auto towardsWhite = [](float channel) { return channel + (1.0f - channel) * 0.3f; };
    const QColor foreground = QColor::fromRgbF(
        towardsWhite(brand.redF()), towardsWhite(brand.greenF()), towardsWhite(brand.blueF()));
    return { foreground, tile };
}

qreal providerBadgeScale(const QString &badge)
{
    return badge.size() < 2 ? 0.46 : 0.36;
}

MailProviderCatalog::MailProviderCatalog(QObject *parent)
    : QObject(parent)
{
    QList<MailProviderChoice> choices;
    for (const MailProviderInfo &provider : mailProviders()) {
        if (!provider.isGeneric())
            choices.append({ provider.id, provider.title, provider });
    }
    _pickable.setRows(choices);
}

QVariant MailProviderCatalog::detect(const QString &address) const
{
    const MailProviderInfo *provider = detectMailProvider(address);
    // A QVariant holding nullptr reaches QML as null; an invalid QVariant would arrive as
    // undefined.
    return provider ? QVariant::fromValue(*provider) : QVariant::fromValue(nullptr);
}
