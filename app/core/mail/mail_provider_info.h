#pragma once

#include "core/mail/mail_provider_presets.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

// One provider of the catalog: what stands for a mailbox of that provider on
// screen, the e-mail domains that belong to it, its server settings and the
// page where the user creates an app password. Immutable once built.
struct MailProviderInfo
{
    Q_GADGET
    QML_VALUE_TYPE(mailProviderInfo)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString provider MEMBER provider CONSTANT)
    Q_PROPERTY(QString badge MEMBER badge CONSTANT)
    Q_PROPERTY(QColor color READ qColor CONSTANT)
    Q_PROPERTY(QStringList domains MEMBER domains CONSTANT)
    Q_PROPERTY(QString securityPageUrl READ securityPageUrlText CONSTANT)
    // The generic entry: any IMAP server, drawn with a server icon instead of a badge.
    Q_PROPERTY(bool generic READ isGeneric CONSTANT)

public:
    QString id;
    QString title;
    QString provider;
    QString badge;
    QRgb color = 0; // ARGB
    QStringList domains;
    std::optional<MailProviderPreset> preset;
    std::optional<QString> securityPageUrl;

    QColor qColor() const { return QColor::fromRgba(color); }
    QString securityPageUrlText() const { return securityPageUrl.value_or(QString()); }
    bool isGeneric() const;

    bool operator==(const MailProviderInfo &) const = default;
};

// A provider offered to pick (the wizard's tiles, the quick-pick chips). Each
// property is a role of the lists that offer it.
struct MailProviderChoice
{
    Q_GADGET
    Q_PROPERTY(QString providerId MEMBER providerId)
    // The name shown, in the interface language where it has one.
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(MailProviderInfo provider MEMBER provider)

public:
    QString providerId;
    QString name;
    MailProviderInfo provider;

    struct KeyOf
    {
        const QString &operator()(const MailProviderChoice &choice) const { return choice.providerId; }
    };
    bool operator==(const MailProviderChoice &) const = default;
};

// The id of the generic entry, always the last of the catalog.
inline constexpr QStringView genericMailProviderId = u"other";

// The catalog, in display order; built on first use and never changed. The
// last entry is the generic one that every unsuccessful lookup returns.
const QList<MailProviderInfo> &mailProviders();

// The entry with exactly this id; the generic entry when there is none.
const MailProviderInfo &mailProviderById(const QString &id);

// The first entry whose domains hold the address's domain exactly; none
// (nullptr) when the domain is empty or belongs to no entry.
const MailProviderInfo *detectMailProvider(const QString &address);

// The entry that stands for a connected mailbox: the entry of a non-"custom"
// provider kind when the catalog has it, else the provider of the address,
// else the generic entry.
const MailProviderInfo &mailProviderForAccount(const QString &provider, const QString &address);

// Conventional server names for the address's domain ("imap." and "smtp."
// in front of it); none when the domain is empty or has no dot.
std::optional<MailProviderPreset> guessPresetForDomain(const QString &address);

// The part after the last "@", trimmed and lower-cased; empty when there is
// no "@" or nothing follows it.
QString _domainOf(const QString &address);
