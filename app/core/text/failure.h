#pragma once

#include "core/text/app_text.h"

#include <QString>
#include <QStringView>

#include <exception>
#include <optional>

// A failed step, kept as what went wrong and what the user was doing, not as
// words: the words are made by failureText, in one place and in the language
// the interface speaks when they are shown (a language change re-words a
// failure already on screen).
struct Failure
{
    // What went wrong.
    enum class Kind
    {
        Unreachable, // no whole answer from the service (refused, cut, timed out)
        RateLimited, // 429; serviceText is the service's own words
        Refused, // any other error answer; serviceText is the service's own words
        Unreadable, // an answer without the shape the client needs
        TooLarge, // an answer longer than the client holds
        Local, // anything else; localKey, when set, names its words in the text table
    };
    // What the user was doing; it chooses the wording.
    enum class Action
    {
        SignIn,
        RequestCode,
        LoadAccounts,
        LoadMessages,
        RefreshMessages,
        OpenMessage,
        MarkRead,
        LoadFolders,
        LoadAnalytics,
        SaveAttachment,
        AttachFiles,
        Send,
        LoadOutgoing,
        ListMailboxes,
        DisconnectMailbox,
        RepairMailbox,
        AddAccount,
    };

    Kind kind = Kind::Local;
    Action action = Action::LoadMessages;
    QString serviceText;
    int status = 0;
    std::optional<int> retryAfterSeconds;
    QString address; // Unreachable: the service's base address
    QString localKey; // Local: optional, with its placeholders
    AppTextParams localParams;

    // The failure an exception stands for (any exception, known or not).
    static Failure of(std::exception_ptr error, Action action);
    // The same for the exception being handled; call it only inside a catch block.
    static Failure ofCurrent(Action action) { return of(std::current_exception(), action); }
    // A failure of the client's own, worded by a key of the text table.
    static Failure local(QString key, AppTextParams params, Action action);

    bool operator==(const Failure &) const = default;
};

// The words for a failure in the interface language. Empty when the screen
// that made the request shows nothing for it: a sign-in that only asks for
// the authenticator code, or a failure the mailbox screens leave to the
// application (they name only the service's answers and an unreachable
// service).
QString failureText(const Failure &failure, QStringView language);

// Whether failureText has words for the failure.
bool isShownFailure(const Failure &failure);
