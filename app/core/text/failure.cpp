/*
 * Turns exceptions into Failure values and those into words. Failure::of sorts an exception by its
 * type and copies out what the wording needs; failureText then chooses by action first and by kind
 * second. Sign-in actions go through signInText, while details supplies the short wording that
 * several other actions share or embed in a longer text. An empty result is meaningful:
 * isShownFailure reads it as nothing to show.
 */
#include "core/text/failure.h"

#include "core/network/api_exceptions.h"
#include "core/text/app_text.h"
#include "core/text/plural_text.h"

#include <cmath>

using namespace Qt::StringLiterals;

Failure Failure::of(std::exception_ptr error, Action action)
{
    Failure failure;
    failure.action = action;
    // Rethrowing lets the handlers sort the error by type. They are tried in order, so a derived
    // exception has to stand before its base. A null error throws nothing and keeps the default
    // kind, Local, without a key.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ServerUnreachableException &unreachable) {
        failure.kind = Kind::Unreachable;
        failure.address = unreachable.baseUrl();
    } catch (const RateLimitedException &limited) {
        failure.kind = Kind::RateLimited;
        failure.status = 429;
        failure.serviceText = limited.error();
        failure.retryAfterSeconds = limited.retryAfterSeconds();
    } catch (const ApiException &refused) {
        failure.kind = Kind::Refused;
        failure.status = refused.statusCode();
        failure.serviceText = refused.error();
    } catch (const AnswerTooLargeError &) {
        failure.kind = Kind::TooLarge;
    } catch (const ParseError &) {
        failure.kind = Kind::Unreadable;
    } catch (...) {
        // The details of an exception the client does not know are English
        // for developers, never words for the user.
        failure.kind = Kind::Local;
    }
    return failure;
}

Failure Failure::local(QString key, AppTextParams params, Action action)
{
    Failure failure;
    failure.kind = Kind::Local;
    failure.action = action;
    failure.localKey = std::move(key);
    failure.localParams = std::move(params);
    return failure;
}

namespace {

// The failure in a few words of its own, for the texts that add it after
// what the user was doing ("Could not open message: ...").
QString details(const Failure &failure, QStringView language)
{
    switch (failure.kind) {
    case Failure::Kind::Unreachable:
        return appText(language, u"serviceUnreachableAt", { { u"address"_s, failure.address } });
    case Failure::Kind::RateLimited:
    // The service's words are passed on as received, whatever the interface language.
    case Failure::Kind::Refused:
        return failure.serviceText;
    case Failure::Kind::Unreadable:
        return appText(language, u"answerUnreadable");
    case Failure::Kind::TooLarge:
        return appText(language, u"answerTooLarge");
    case Failure::Kind::Local:
        break;
    }
    // Only a missing key gets the general text. A key that the table does not know gives an empty
    // string from appText, and the failure then counts as not shown wherever details is the whole
    // text.
    if (failure.localKey.isEmpty())
        return appText(language, u"unexpectedError");
    return appText(language, failure.localKey, failure.localParams);
}

QString serverUnreachable(const Failure &failure, QStringView language)
{
    return appText(language, u"serverUnreachable", { { u"address"_s, failure.address } });
}

QString withDetails(QStringView language, QStringView key, const Failure &failure)
{
    // The details are worded first, in the same language, and then fill "{error}" in the outer
    // text.
    return appText(language, key, { { u"error"_s, details(failure, language) } });
}

QString signInText(const Failure &failure, QStringView language)
{
    const bool codeRequest = failure.action == Failure::Action::RequestCode;
    const QStringView generic = codeRequest ? u"sendFailed" : u"loginFailed";
    switch (failure.kind) {
    case Failure::Kind::Refused:
        // The known phrases are compared before the status; otherwise such an answer with status
        // 401 would be reported as bad credentials.
        if (failure.serviceText == ApiException::totpRequiredPhrase)
            return {};
        if (failure.serviceText == ApiException::invalidTotpPhrase)
            return appText(language, u"badTotp");
        if (failure.serviceText == ApiException::invalidOrExpiredCodePhrase)
            return appText(language, u"badCode");
        if (failure.status == 401)
            return appText(language, u"badCredentials");
        return appText(language, generic);
    case Failure::Kind::RateLimited: {
        // Without a wait time from the service, 900 seconds are assumed, shown as 15 minutes. The
        // division is in floating point so that part of a minute rounds up: 61 seconds give 2
        // minutes, where integer division would give 1.
        const int seconds = failure.retryAfterSeconds.value_or(900);
        return appPluralText(language, u"rateLimit", int(std::ceil(seconds / 60.0)));
    }
    case Failure::Kind::Unreachable:
        return appText(language, u"unreachable");
    // Unreadable, TooLarge and Local end here, so a localKey has no effect on sign-in texts.
    default:
        return appText(language, generic);
    }
}

} // namespace

QString failureText(const Failure &failure, QStringView language)
{
    using Kind = Failure::Kind;
    using Action = Failure::Action;
    const Kind kind = failure.kind;
    switch (failure.action) {
    case Action::SignIn:
    case Action::RequestCode:
        return signInText(failure, language);
    case Action::LoadAccounts:
        if (kind == Kind::Unreachable)
            return serverUnreachable(failure, language);
        if (kind == Kind::Refused)
            return failure.serviceText;
        // A rate limit also arrives here, so the service's words follow the heading instead of
        // standing alone.
        return withDetails(language, u"loadAccountsFailed", failure);
    case Action::LoadMessages:
        if (kind == Kind::Unreachable)
            return serverUnreachable(failure, language);
        if (kind == Kind::Refused || kind == Kind::RateLimited)
            return failure.serviceText;
        // No details are added, so the reason for an unreadable, oversized or local failure is not
        // shown.
        return appText(language, u"loadMessagesFailed");
    case Action::RefreshMessages:
    case Action::OpenMessage:
        if (kind == Kind::Unreachable)
            return serverUnreachable(failure, language);
        // Unlike LoadMessages, a rate limit is not returned bare here but goes into the text below
        // as its details.
        if (kind == Kind::Refused)
            return failure.serviceText;
        return withDetails(language,
            failure.action == Action::OpenMessage ? u"openMessageFailed" : u"refreshFailed", failure);
    case Action::MarkRead:
        return withDetails(language, u"readStatusFailed", failure);
    case Action::LoadFolders:
        return withDetails(language, u"loadFoldersFailed", failure);
    case Action::SaveAttachment:
        // The details are joined on after a colon here, not filled into a placeholder.
        return appText(language, u"downloadFailed") + u": "_s + details(failure, language);
    case Action::ListMailboxes:
    case Action::DisconnectMailbox:
        if (kind == Kind::Unreachable)
            return serverUnreachable(failure, language);
        // A rate limit is shown when listing mailboxes but stays silent when disconnecting one.
        if (kind == Kind::Refused || (kind == Kind::RateLimited && failure.action == Action::ListMailboxes))
            return failure.serviceText;
        return {};
    case Action::RepairMailbox:
        // Here details also words the unreachable case, with the key "serviceUnreachableAt" rather
        // than the "serverUnreachable" used by the loading actions.
        if (kind == Kind::Unreachable || kind == Kind::Refused)
            return details(failure, language);
        return {};
    case Action::AddAccount:
        // This has to precede the general Refused case, which would show the service's own words
        // for a 409 instead of the table's text.
        if (kind == Kind::Refused && failure.status == 409)
            return appText(language, u"mailboxAlready");
        if (kind == Kind::Unreachable || kind == Kind::Refused)
            return details(failure, language);
        return {};
    case Action::LoadAnalytics:
    case Action::AttachFiles:
    case Action::Send:
    case Action::LoadOutgoing:
        // These actions have no heading of their own; the details are the whole text, including
        // the words of a localKey.
        break;
    }
    return details(failure, language);
}

bool isShownFailure(const Failure &failure)
{
    // One language is enough, because the branches above depend on action, kind, status and
    // service text, not on the language. A refusal with an empty service text counts as not shown
    // where that text is used alone.
    return !failureText(failure, u"en").isEmpty();
}
