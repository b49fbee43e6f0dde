/*
 * Keeps the state of the mailbox list screen: it loads the accounts, turns them into display-ready
 * cards, and deletes or repairs one on request. Operations run as coroutines that change the
 * members and then emit changed(), which rebuilds all the cards. While some account is still
 * connecting, a timer repeats the load quietly until none is. Failures meant for the user are kept
 * in _error, the others are rethrown. The coroutines can outlast the screen, so they check a
 * guarded pointer after each wait before touching a member.
 */
#include "accounts_screen.h"

#include "core/mail/account_form_validation.h"
#include "core/text/app_text.h"
#include "core/text/failure.h"
#include "core/mail/mail_display.h"
#include "core/mail/mail_provider_info.h"
#include "core/network/mail_repository.h"
#include "core/ui/theme.h"

using namespace Qt::StringLiterals;

AccountsScreenState::AccountsScreenState(QObject *parent)
    : QObject(parent)
{
    // Every change of what the cards show passes through changed().
    connect(this, &AccountsScreenState::changed, this, &AccountsScreenState::_updateCards);
}

void AccountsScreenState::setContext(AppContext *context)
{
    // The context already in use ends here, without a second load. Passing changed() as the
    // language handler means that a new language rebuilds the cards with fresh texts.
    if (!AppContext::moveTo(_context, context, this, &AccountsScreenState::changed))
        return;
    // moveTo() cuts only the links to the old context. The theme is a separate sender, and without
    // this the old one would go on rebuilding the cards.
    if (_theme)
        disconnect(_theme, nullptr, this, nullptr);
    _theme = context ? context->theme() : nullptr;
    if (_theme)
        connect(_theme, &Theme::changed, this, &AccountsScreenState::changed);
    emit contextChanged();
    // The mailboxes load as soon as the screen knows where from.
    if (context)
        _load(true);
}

MailRepository *AccountsScreenState::_repo() const
{
    // Null means there is nothing to ask; _load() and _changeAccount() then end quietly instead of
    // throwing as requireRepository() does.
    return _context ? _context->repository() : nullptr;
}

AccountsScreenState::~AccountsScreenState()
{
    // No poll outlives the screen.
    delete _pollTimer;
    _pollTimer = nullptr;
}

QString AccountsScreenState::_language() const
{
    return AppContext::languageOf(_context);
}

QString AccountsScreenState::_text(const char *key) const
{
    return appText(_language(), QString::fromLatin1(key));
}

AccountsScreenState::BodyState AccountsScreenState::bodyState() const
{
    // An unset _accounts means that no load has succeeded yet, an empty one that there are no
    // mailboxes. Spinner and error page show only in the first case: if a poll fails while three
    // cards are shown, the list stays.
    if (_loading && !_accounts)
        return BodyState::Loading;
    if (_error && !_accounts)
        return BodyState::Error;
    if (!_accounts || _accounts->isEmpty())
        return BodyState::Empty;
    return BodyState::List;
}

// ---- labels ----

QString AccountsScreenState::_statusLabel(const QString &status) const
{
    if (status == u"ok")
        return _text("connected");
    if (status == u"connecting")
        return _text("connecting");
    if (status == u"auth_error")
        return _text("authError");
    // Every status not named above, including one unknown to this code, reads as disabled.
    return _text("disabled");
}

// The colour is stored in the card, so a theme change has to rebuild the cards to be seen. The
// fixed values for the last two cases serve while no theme is set.
QColor AccountsScreenState::_statusColor(const QString &status) const
{
    if (status == u"ok")
        return QColor::fromRgba(0xFF2E9E5Bu);
    if (status == u"connecting")
        return QColor::fromRgba(0xFFE0A000u);
    if (status == u"auth_error")
        return _theme ? _theme->error() : QColor::fromRgba(0xFFBA1A1Au);
    return _theme ? _theme->onSurfaceVariant() : QColor::fromRgba(0xFF44474Eu);
}

QString AccountsScreenState::_secondLine(const MailAccount &account) const
{
    QStringList parts;
    // Without a display name the address is already the card's title, so the line has two parts,
    // provider and sync time; with one it has three.
    if (!account.displayName.isEmpty())
        parts << account.emailAddress;
    parts << mailProviderForAccount(account.provider, account.emailAddress).title;
    const QString time = account.lastSyncedAt
        ? mailListTime(TimeLabelContext::current(_language()), account.lastSyncedAt)
        : _text("never");
    parts << _text("lastSynced") + u": "_s + time;
    return parts.join(u" · "_s);
}

QString AccountsScreenState::_explanation(const MailAccount &account) const
{
    // Only a failed sign-in is explained. For mailru the password help takes precedence over the
    // error text of the last sync; other providers show that text, or the general label if there
    // is none.
    if (account.status != u"auth_error")
        return QString();
    if (account.provider == u"mailru")
        return _text("mailruPasswordHelp");
    return account.lastSyncError.value_or(_text("authError"));
}

// Runs on every changed(), so code that alters accounts, the busy mark, language or theme must
// emit it or the cards go stale. With no accounts loaded the rows are cleared.
void AccountsScreenState::_updateCards()
{
    QList<AccountCard> cards;
    if (_accounts) {
        cards.reserve(_accounts->size());
        for (const MailAccount &account : *_accounts) {
            AccountCard card;
            card.accountId = account.id;
            card.email = account.emailAddress;
            card.title = account.displayName.isEmpty() ? account.emailAddress : account.displayName;
            card.secondLine = _secondLine(account);
            card.provider = mailProviderForAccount(account.provider, account.emailAddress);
            card.status = account.status;
            card.statusLabel = _statusLabel(account.status);
            card.statusColor = _statusColor(account.status);
            card.authError = account.status == u"auth_error";
            card.connecting = account.status == u"connecting";
            card.explanation = _explanation(account);
            card.busy = _busyAccountId && *_busyAccountId == account.id;
            cards.append(std::move(card));
        }
    }
    _cards.setRows(cards);
}

// The pointer leads into _accounts and dangles once a load replaces the list. Callers use it at
// once or, as deleteAccount() and repair() do, pass the account on by value.
const MailAccount *AccountsScreenState::_find(const QString &accountId) const
{
    if (!_accounts)
        return nullptr;
    for (const MailAccount &account : *_accounts) {
        if (account.id == accountId)
            return &account;
    }
    return nullptr;
}

QString AccountsScreenState::deleteQuestion(const QString &accountId) const
{
    const MailAccount *account = _find(accountId);
    return appText(
        _language(), u"deleteSynced", { { u"email"_s, account ? account->emailAddress : QString() } });
}

bool AccountsScreenState::isMailru(const QString &accountId) const
{
    const MailAccount *account = _find(accountId);
    return account && account->provider == u"mailru";
}

// ---- operations ----

void AccountsScreenState::dismissError()
{
    if (!_error)
        return;
    _error.reset();
    emit changed();
}

QString AccountsScreenState::accountAdded(const QString &email)
{
    _load(true);
    // The text is returned without waiting for the reload, so the message can appear before the
    // new card does.
    return appText(_language(), u"mailboxAdded", { { u"email"_s, email } });
}

void AccountsScreenState::deleteAccount(const QString &accountId)
{
    if (const MailAccount *account = _find(accountId))
        _delete(*account);
}

void AccountsScreenState::repair(const QString &accountId, const QString &password)
{
    // Trimming serves only this test: a password of nothing but blanks is ignored, without an
    // error.
    if (trimmedFormText(password).isEmpty())
        return;
    if (const MailAccount *account = _find(accountId))
        _repair(*account, password);
}

// Reads the account list; showSpinner is true for loads the user waits for and false for polls and
// for the reload after a change.
QCoro::Task<> AccountsScreenState::_load(bool showSpinner)
{
    if (!_repo())
        co_return;
    if (showSpinner) {
        _loading = true;
        emit changed();
    }
    // Lives in the coroutine's frame, not in the object, so it can still be asked after the wait
    // whether the screen is gone.
    QPointer<AccountsScreenState> self(this);
    MailRepository &repository = *_repo();
    try {
        QList<MailAccount> accounts = co_await repository.listAccounts();
        if (!self)
            co_return;
        _accounts = accounts;
        _error.reset();
        emit changed();
        _reconcilePolling(accounts);
    } catch (...) {
        const Failure failure = Failure::ofCurrent(Failure::Action::ListMailboxes);
        if (!isShownFailure(failure)) {
            // Left to the application's own handling.
            if (self) {
                _loading = false;
                emit changed();
            }
            throw;
        }
        if (!self)
            co_return;
        // _accounts is left alone, so an earlier list stays on screen beside the error.
        // _reconcilePolling() is skipped as well, so a running poll goes on and can recover by
        // itself.
        _error = failure;
    }
    _loading = false;
    emit changed();
}

// Starts or stops the poll to suit the list just read. With statuses ok and connecting the timer
// starts; once a later read finds both ok, it is deleted. A timer already running is kept, and an
// empty list stops it.
void AccountsScreenState::_reconcilePolling(const QList<MailAccount> &accounts)
{
    const bool anyConnecting = std::any_of(accounts.cbegin(), accounts.cend(),
        [](const MailAccount &account) { return account.status == u"connecting"; });
    if (anyConnecting) {
        if (_pollTimer)
            return;
        _pollTimer = new QTimer(this);
        _pollTimer->setInterval(_pollInterval);
        // Each tick reads again without waiting for an earlier read.
        connect(_pollTimer, &QTimer::timeout, this, [this] { _load(false); });
        _pollTimer->start();
        emit changed();
    } else if (_pollTimer) {
        delete _pollTimer;
        _pollTimer = nullptr;
        emit changed();
    }
}

QCoro::Task<> AccountsScreenState::_delete(MailAccount account)
{
    const QString id = account.id;
    // The card is not removed here; it goes when the reload after a successful request brings a
    // list without it.
    return _changeAccount(id, Failure::Action::DisconnectMailbox,
        [id](MailRepository &repository) { return repository.deleteAccount(id); });
}

QCoro::Task<> AccountsScreenState::_repair(MailAccount account, QString password)
{
    const QString id = account.id;
    // The password goes out as typed, blanks included.
    return _changeAccount(id, Failure::Action::RepairMailbox, [id, password](MailRepository &repository) {
        return repository.updateAccountCredential(id, password);
    });
}

// Shared course of deleting and repairing: mark the account busy, send the request, reload
// quietly, clear the mark. The arguments are taken by value because the coroutine goes on after
// its caller has returned, when references would dangle.
QCoro::Task<> AccountsScreenState::_changeAccount(
    QString accountId, Failure::Action action, std::function<QCoro::Task<>(MailRepository &)> change)
{
    MailRepository *repository = _repo();
    if (!repository)
        co_return;
    _busyAccountId = accountId;
    emit changed();
    QPointer<AccountsScreenState> self(this);
    try {
        QCoro::Task<> request = change(*repository);
        co_await std::move(request);
        if (!self)
            co_return;
        // Reached only when the request succeeded. _load() records a failure meant for the user
        // itself, while one it rethrows lands in the catch below.
        co_await _load(false);
    } catch (...) {
        const Failure failure = Failure::ofCurrent(action);
        if (!isShownFailure(failure)) {
            if (self) {
                // The mark has to go on this path too, or the card would stay busy after the
                // exception has left.
                _busyAccountId.reset();
                emit changed();
            }
            throw;
        }
        if (self)
            _error = failure;
    }
    // Needed again here: the screen may have gone during the reload, in which case _load() simply
    // returns, or during a failed request.
    if (!self)
        co_return;
    _busyAccountId.reset();
    emit changed();
}
