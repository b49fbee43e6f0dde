#pragma once

#include "core/ui/app_context.h"
#include "core/text/failure.h"
#include "core/lists/gadget_list_model.h"
#include "core/mail/mail_provider_info.h"
#include "core/network/mail_models.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class MailRepository;
class Theme;

// One mailbox card of the accounts screen. Each property is a role of the
// screen's card list.
struct AccountCard
{
    Q_GADGET
    Q_PROPERTY(QString accountId MEMBER accountId)
    Q_PROPERTY(QString email MEMBER email)
    Q_PROPERTY(QString title MEMBER title)
    // The provider's name and the last sync, or what the status says.
    Q_PROPERTY(QString secondLine MEMBER secondLine)
    Q_PROPERTY(MailProviderInfo provider MEMBER provider)
    // The service's status: "ok", "connecting", "auth_error" or "disabled".
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString statusLabel MEMBER statusLabel)
    Q_PROPERTY(QColor statusColor MEMBER statusColor)
    Q_PROPERTY(bool authError MEMBER authError)
    Q_PROPERTY(bool connecting MEMBER connecting)
    // What to do about an authentication error; empty otherwise.
    Q_PROPERTY(QString explanation MEMBER explanation)
    // A repair or disconnect of this mailbox is under way.
    Q_PROPERTY(bool busy MEMBER busy)

public:
    QString accountId;
    QString email;
    QString title;
    QString secondLine;
    MailProviderInfo provider;
    QString status;
    QString statusLabel;
    QColor statusColor;
    bool authError = false;
    bool connecting = false;
    QString explanation;
    bool busy = false;

    struct KeyOf
    {
        const QString &operator()(const AccountCard &card) const { return card.accountId; }
    };
    bool operator==(const AccountCard &) const = default;
};

// The connected mailboxes and their connection state. Reads the list when
// built and, while any mailbox is still connecting, every poll interval;
// repairs a mailbox's password and disconnects mailboxes. Confirmations and
// the password prompt are the view's; the requests are made here.
class AccountsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // What the screen is built on (the repository, the language, the theme), from the workspace.
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    // What the body shows.
    Q_PROPERTY(BodyState bodyState READ bodyState NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasAccounts READ hasAccounts NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(QString busyAccountId READ busyAccountId NOTIFY changed)
    // The mailbox cards, in the service's order (roles: AccountCard).
    Q_PROPERTY(QAbstractItemModel *cards READ cardModel CONSTANT)
    Q_PROPERTY(bool polling READ polling NOTIFY changed)

public:
    enum class BodyState
    {
        Loading, // the first read, nothing to show yet
        Error, // the first read failed: the error with Retry
        Empty, // no mailbox connected
        List,
    };
    Q_ENUM(BodyState)

    static constexpr std::chrono::milliseconds defaultPollInterval { 5000 };

    // Built by the view, which hands it the context; the mailboxes load then.
    explicit AccountsScreenState(QObject *parent = nullptr);
    AppContext *context() const { return _context; }
    void setContext(AppContext *context);
    // How often pending mailboxes are checked (tests take a shorter time).
    void setPollInterval(std::chrono::milliseconds interval) { _pollInterval = interval; }
    ~AccountsScreenState() override;

    BodyState bodyState() const;
    bool loading() const { return _loading; }
    bool hasAccounts() const { return _accounts && !_accounts->isEmpty(); }
    QString errorText() const { return _error ? failureText(*_error, _language()) : QString(); }
    std::optional<QString> error() const { return _error ? std::optional(errorText()) : std::nullopt; }
    QString busyAccountId() const { return _busyAccountId.value_or(QString()); }
    const std::optional<QList<MailAccount>> &accounts() const { return _accounts; }
    const GadgetListModel<AccountCard> &cards() const { return _cards; }
    QAbstractItemModel *cardModel() { return &_cards; }
    bool polling() const { return _pollTimer != nullptr; }
    const QTimer *pollTimer() const { return _pollTimer; }

    // The view's calls.
    Q_INVOKABLE void load(bool showSpinner = true) { _load(showSpinner); }
    Q_INVOKABLE void dismissError();
    // After the user confirmed the disconnect dialog.
    Q_INVOKABLE void deleteAccount(const QString &accountId);
    // After the user confirmed the password dialog; a blank password does nothing.
    Q_INVOKABLE void repair(const QString &accountId, const QString &password);
    // The wizard connected `email`: the notice text to show; the list is read again.
    Q_INVOKABLE QString accountAdded(const QString &email);
    // The texts of the disconnect dialog and of the password dialog for one mailbox.
    Q_INVOKABLE QString deleteQuestion(const QString &accountId) const;
    Q_INVOKABLE bool isMailru(const QString &accountId) const;

    QString _statusLabel(const QString &status) const;
    QColor _statusColor(const QString &status) const;
    QString _secondLine(const MailAccount &account) const;
    QString _explanation(const MailAccount &account) const;

    QCoro::Task<> _load(bool showSpinner = true);
    void _reconcilePolling(const QList<MailAccount> &accounts);
    QCoro::Task<> _delete(MailAccount account);
    QCoro::Task<> _repair(MailAccount account, QString password);
    // Runs a change of one mailbox with its card marked busy, then reads the
    // list again; a failure the screen shows stays on it, any other goes on.
    QCoro::Task<> _changeAccount(
        QString accountId, Failure::Action action, std::function<QCoro::Task<>(MailRepository &)> change);

signals:
    void changed();
    void contextChanged();
    // "Add mailbox" or a provider chip: the view opens the wizard with this id ("" for none).
    void addAccountRequested(const QString &providerId);

public:
    Q_INVOKABLE void addAccount(const QString &providerId = QString())
    {
        emit addAccountRequested(providerId);
    }

private:
    void _updateCards();
    QString _text(const char *key) const;
    QString _language() const;
    const MailAccount *_find(const QString &accountId) const;

    MailRepository *_repo() const;

    QPointer<AppContext> _context;
    QPointer<Theme> _theme;
    std::chrono::milliseconds _pollInterval = defaultPollInterval;

    std::optional<QList<MailAccount>> _accounts;
    bool _loading = true;
    std::optional<Failure> _error;
    GadgetListModel<AccountCard> _cards;
    std::optional<QString> _busyAccountId;
    QTimer *_pollTimer = nullptr;
};
