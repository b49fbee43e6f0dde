#pragma once

#include "core/lists/gadget_list_model.h"
#include "core/mail/mail_provider_presets.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// A transport security a mail server may use. Each property is a role of the
// server settings' security lists.
struct SecurityChoice
{
    Q_GADGET
    // "ssl", "starttls" or "none"
    Q_PROPERTY(QString value MEMBER value)
    Q_PROPERTY(QString label MEMBER label)

public:
    QString value;
    QString label;

    struct KeyOf
    {
        const QString &operator()(const SecurityChoice &choice) const { return choice.value; }
    };
    bool operator==(const SecurityChoice &) const = default;
};

// The incoming and outgoing servers of the add-account wizard: hosts, ports
// and transport security as typed, whether the panel that shows them is open,
// whether the hosts are still a guess from the address, and the errors of
// these fields after a check.
class ServerSettingsForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the add-account wizard")
    // Writing a host is the user typing in it: it ends the guess.
    Q_PROPERTY(QString imapHost READ imapHost WRITE setImapHost NOTIFY changed)
    Q_PROPERTY(QString imapPort READ imapPort WRITE setImapPort NOTIFY changed)
    Q_PROPERTY(QString smtpHost READ smtpHost WRITE setSmtpHost NOTIFY changed)
    Q_PROPERTY(QString smtpPort READ smtpPort WRITE setSmtpPort NOTIFY changed)
    Q_PROPERTY(QString imapSecurity READ imapSecurity WRITE setImapSecurity NOTIFY changed)
    Q_PROPERTY(QString smtpSecurity READ smtpSecurity WRITE setSmtpSecurity NOTIFY changed)
    Q_PROPERTY(bool advancedOpen READ advancedOpen WRITE setAdvancedOpen NOTIFY changed)
    // The hosts were guessed from the address's domain and follow it.
    Q_PROPERTY(bool guessed READ guessed NOTIFY changed)
    // "imap.example.org · smtp.example.org" while the panel is closed, else empty.
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    // The host fields' placeholder: required for a custom server, else optional.
    Q_PROPERTY(QString hostLabel READ hostLabel NOTIFY changed)
    // The transport security a server may use (roles: SecurityChoice).
    Q_PROPERTY(QAbstractItemModel *imapSecurityChoices READ imapSecurityModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel *smtpSecurityChoices READ smtpSecurityModel CONSTANT)
    // What is wrong with each field after a check, in the interface language; empty when nothing.
    Q_PROPERTY(QString imapHostError READ imapHostError NOTIFY changed)
    Q_PROPERTY(QString imapPortError READ imapPortError NOTIFY changed)
    Q_PROPERTY(QString smtpHostError READ smtpHostError NOTIFY changed)
    Q_PROPERTY(QString smtpPortError READ smtpPortError NOTIFY changed)

public:
    explicit ServerSettingsForm(QObject *parent = nullptr);

    const QString &imapHost() const { return _imapHost; }
    const QString &imapPort() const { return _imapPort; }
    const QString &smtpHost() const { return _smtpHost; }
    const QString &smtpPort() const { return _smtpPort; }
    const QString &imapSecurity() const { return _imapSecurity; }
    const QString &smtpSecurity() const { return _smtpSecurity; }
    void setImapHost(const QString &value);
    void setImapPort(const QString &value);
    void setSmtpHost(const QString &value);
    void setSmtpPort(const QString &value);
    void setImapSecurity(const QString &value);
    void setSmtpSecurity(const QString &value);

    bool advancedOpen() const { return _advancedOpen; }
    void setAdvancedOpen(bool open);
    Q_INVOKABLE void toggleAdvanced() { setAdvancedOpen(!_advancedOpen); }
    bool guessed() const { return _guessed; }
    QString summary() const;
    QString hostLabel() const;

    const GadgetListModel<SecurityChoice> &imapSecurityChoices() const { return _imapSecurityChoices; }
    const GadgetListModel<SecurityChoice> &smtpSecurityChoices() const { return _smtpSecurityChoices; }
    QAbstractItemModel *imapSecurityModel() { return &_imapSecurityChoices; }
    QAbstractItemModel *smtpSecurityModel() { return &_smtpSecurityChoices; }

    const QString &imapHostError() const { return _imapHostError; }
    const QString &imapPortError() const { return _imapPortError; }
    const QString &smtpHostError() const { return _smtpHostError; }
    const QString &smtpPortError() const { return _smtpPortError; }
    bool hasErrors() const;

    // The settings of a provider, or of none (empty hosts, the usual ports
    // and security); `guessed`: guessed from the address, to follow it.
    void fill(const std::optional<MailProviderPreset> &preset, bool guessed);
    // The interface language of the labels, and whether the server is a
    // custom one, for which the hosts are required.
    void setContext(const QString &language, bool customServer);
    // Takes this form's errors from a check of the whole form (keys
    // "imapHost", "imapPort", "smtpHost", "smtpPort"; others are ignored)
    // and opens the panel when there is one.
    void showErrors(const QMap<QString, QString> &errors);

signals:
    void changed();

private:
    bool _setText(QString &field, const QString &value);
    void _updateChoices();

    QString _language = QStringLiteral("en");
    bool _customServer = false;
    QString _imapHost;
    QString _imapPort;
    QString _smtpHost;
    QString _smtpPort;
    QString _imapSecurity = QStringLiteral("ssl");
    QString _smtpSecurity = QStringLiteral("starttls");
    bool _advancedOpen = false;
    bool _guessed = false;
    QString _imapHostError;
    QString _imapPortError;
    QString _smtpHostError;
    QString _smtpPortError;
    GadgetListModel<SecurityChoice> _imapSecurityChoices;
    GadgetListModel<SecurityChoice> _smtpSecurityChoices;
};
