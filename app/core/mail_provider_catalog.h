#pragma once

#include "mail_provider_presets.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

// One service of the catalog: what stands for a mailbox of that service on
// screen, the e-mail domains that belong to it, its server settings and the
// page where the user creates an app password. Immutable once built.
struct MailServiceInfo
{
    Q_GADGET
    QML_VALUE_TYPE(mailServiceInfo)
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

    bool operator==(const MailServiceInfo &) const = default;
};

// A service offered to pick (the wizard's tiles, the quick-pick chips). Each
// property is a role of the lists that offer it.
struct MailServiceChoice
{
    Q_GADGET
    Q_PROPERTY(QString serviceId MEMBER serviceId)
    // The name shown, in the interface language where it has one.
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(MailServiceInfo service MEMBER service)

public:
    QString serviceId;
    QString name;
    MailServiceInfo service;

    struct KeyOf
    {
        const QString &operator()(const MailServiceChoice &choice) const { return choice.serviceId; }
    };
    bool operator==(const MailServiceChoice &) const = default;
};

// The id of the generic entry, always the last of the catalog.
inline constexpr QStringView genericMailServiceId = u"other";

// The catalog, in display order; built on first use and never changed. The
// last entry is the generic one that every unsuccessful lookup returns.
const QList<MailServiceInfo> &mailServices();

// The entry with exactly this id; the generic entry when there is none.
const MailServiceInfo &mailServiceById(const QString &id);

// The first entry whose domains hold the address's domain exactly; none
// (nullptr) when the domain is empty or belongs to no entry.
const MailServiceInfo *detectMailService(const QString &address);

// The entry that stands for a connected mailbox: the entry of a non-"custom"
// provider kind when the catalog has it, else the service of the address,
// else the generic entry.
const MailServiceInfo &mailServiceForAccount(const QString &provider, const QString &address);

// Conventional server names for the address's domain ("imap." and "smtp."
// in front of it); none when the domain is empty or has no dot.
std::optional<MailProviderPreset> guessPresetForDomain(const QString &address);

// The part after the last "@", trimmed and lower-cased; empty when there is
// no "@" or nothing follows it.
QString _domainOf(const QString &address);
