/*
 * Holds the incoming and outgoing server fields as text, with their errors, the security choices
 * and the state of the advanced panel. The owner passes in the language and provider kind through
 * setContext(), loads values with fill() and hands over validation results with showErrors(). The
 * guessed flag tells the owner whether the hosts may still be replaced when the address changes.
 */
#include "features/accounts/server_settings_form.h"

#include "core/text/app_text.h"

using namespace Qt::StringLiterals;

ServerSettingsForm::ServerSettingsForm(QObject *parent)
    : QObject(parent)
{
    _updateChoices();
}

bool ServerSettingsForm::_setText(QString &field, const QString &value)
{
    if (value == field)
        return false;
    field = value;
    return true;
}

void ServerSettingsForm::setImapHost(const QString &value)
{
    if (!_setText(_imapHost, value))
        return;
    // A typed host ends the guess, so later address edits no longer overwrite it. Changing a port
    // or security does not.
    _guessed = false;
    emit changed();
}

void ServerSettingsForm::setSmtpHost(const QString &value)
{
    if (!_setText(_smtpHost, value))
        return;
    _guessed = false;
    emit changed();
}

void ServerSettingsForm::setImapPort(const QString &value)
{
    if (_setText(_imapPort, value))
        emit changed();
}

void ServerSettingsForm::setSmtpPort(const QString &value)
{
    if (_setText(_smtpPort, value))
        emit changed();
}

void ServerSettingsForm::setImapSecurity(const QString &value)
{
    if (_setText(_imapSecurity, value))
        emit changed();
}

void ServerSettingsForm::setSmtpSecurity(const QString &value)
{
    if (_setText(_smtpSecurity, value))
        emit changed();
}

void ServerSettingsForm::setAdvancedOpen(bool open)
{
    if (open == _advancedOpen)
        return;
    _advancedOpen = open;
    emit changed();
}

QString ServerSettingsForm::summary() const
{
    // The open panel already shows the hosts, so the summary is for the folded one.
    if (_advancedOpen || _imapHost.isEmpty())
        return QString();
    return _imapHost + u" · "_s + _smtpHost;
}

QString ServerSettingsForm::hostLabel() const
{
    return appText(_language, _customServer ? u"host" : u"hostOptional");
}

bool ServerSettingsForm::hasErrors() const
{
    return !_imapHostError.isEmpty() || !_imapPortError.isEmpty() || !_smtpHostError.isEmpty()
        || !_smtpPortError.isEmpty();
}

void ServerSettingsForm::fill(const std::optional<MailProviderPreset> &preset, bool guessed)
{
    // The fields are written directly, because the host setters would clear the guessed flag and
    // each would emit its own signal. Without a preset the hosts are empty and the usual ports
    // apply: 993 with SSL, 587 with STARTTLS.
    _imapHost = preset ? preset->imapHost : QString();
    _imapPort = QString::number(preset ? preset->imapPort : 993);
    _imapSecurity = preset ? preset->imapSecurity : u"ssl"_s;
    _smtpHost = preset ? preset->smtpHost : QString();
    _smtpPort = QString::number(preset ? preset->smtpPort : 587);
    _smtpSecurity = preset ? preset->smtpSecurity : u"starttls"_s;
    // Defaults alone do not count as a guess.
    _guessed = guessed && preset.has_value();
    emit changed();
}

void ServerSettingsForm::setContext(const QString &language, bool customServer)
{
    if (language == _language && customServer == _customServer)
        return;
    _language = language;
    _customServer = customServer;
    // The choices read _language, so it must be stored first.
    _updateChoices();
    emit changed();
}

void ServerSettingsForm::showErrors(const QMap<QString, QString> &errors)
{
    _imapHostError = errors.value(u"imapHost"_s);
    _imapPortError = errors.value(u"imapPort"_s);
    _smtpHostError = errors.value(u"smtpHost"_s);
    _smtpPortError = errors.value(u"smtpPort"_s);
    // An error must not stay hidden in a folded panel. An empty map clears the messages but does
    // not fold it again.
    if (hasErrors())
        _advancedOpen = true;
    emit changed();
}

void ServerSettingsForm::_updateChoices()
{
    // Mail is never handed over without transport security.
    const QList<SecurityChoice> secure { { u"ssl"_s, u"SSL/TLS"_s }, { u"starttls"_s, u"STARTTLS"_s } };
    _smtpSecurityChoices.setRows(secure);
    // Only the incoming server also offers no encryption; that label is translated, while the
    // protocol names are not.
    _imapSecurityChoices.setRows(
        secure + QList<SecurityChoice> { { u"none"_s, appText(_language, u"securityNone") } });
}
