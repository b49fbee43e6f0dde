/*
 * Builds one sample exception per failure category and checks two steps: `Failure::of` sorts it
 * into a kind together with the attempted action, and `failureText` turns that pair into the words
 * for a given language. Both table-driven tests take their exceptions from the small factories at
 * the top, so a row is just a factory, an action and an expectation. An empty expected text means
 * the failure is not to be shown, and `isShownFailure` must agree with that. The last test needs
 * no table: it walks the actions by number and compares each translation with its English
 * counterpart.
 */
#include "core/api_exceptions.h"
#include "core/app_text.h"
#include "core/failure.h"

#include <QTest>

#include <stdexcept>

// Exception pointers and actions are used as test table columns, which store their values through
// Qt's meta-type system.
Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(Failure::Action)

using namespace Qt::StringLiterals;

namespace {

using Action = Failure::Action;

// The address given here must reappear inside the expected unreachable texts, so changing it means
// changing those strings too.
std::exception_ptr unreachable()
{
    return std::make_exception_ptr(ServerUnreachableException(u"https://x.example"_s));
}
// Status and text can be varied because some actions choose their wording by status, such as 409
// for AddAccount, while others repeat the service's text.
std::exception_ptr refused(int status = 500, const QString &text = u"boom"_s)
{
    return std::make_exception_ptr(ApiException(status, text));
}
// 61 seconds is one past a full minute, so the sign-in row can tell rounding up (2 min) from
// rounding down or to the nearest minute (1 min).
std::exception_ptr limited()
{
    return std::make_exception_ptr(RateLimitedException(u"slow down"_s, 61));
}
std::exception_ptr unreadable()
{
    return std::make_exception_ptr(ParseError(u"sign-in answer has no token"_s));
}
std::exception_ptr tooLarge()
{
    return std::make_exception_ptr(AnswerTooLargeError(16));
}
// The text imitates a standard library's internal message, the sort of wording that must not reach
// the user; the expected strings for this error never contain it.
std::exception_ptr unknown()
{
    return std::make_exception_ptr(std::runtime_error("vector::_M_range_check"));
}

} // namespace

class TestFailure : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        // The kind travels as an int, so the enum needs no meta-type declaration of its own.
        QTest::addColumn<int>("kind");
        QTest::newRow("unreachable") << unreachable() << int(Failure::Kind::Unreachable);
        QTest::newRow("rate limited") << limited() << int(Failure::Kind::RateLimited);
        QTest::newRow("refused") << refused() << int(Failure::Kind::Refused);
        QTest::newRow("unreadable") << unreadable() << int(Failure::Kind::Unreadable);
        // If the check for the base type came first, this error would match it and be reported as
        // Unreadable, losing its own text.
        QTest::newRow("too large, before the unreadable kind it derives from") << tooLarge()
                                                                               << int(Failure::Kind::TooLarge);
        QTest::newRow("anything else") << unknown() << int(Failure::Kind::Local);
        // A thrown int has no std::exception base, so classification must also handle types
        // outside that hierarchy and still end at Local.
        QTest::newRow("not even an exception") << std::make_exception_ptr(42) << int(Failure::Kind::Local);
    }
    void kinds()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(int, kind);
        const Failure failure = Failure::of(error, Action::LoadMessages);
        QCOMPARE(int(failure.kind), kind);
        // The action is carried over unchanged whatever the error is, because the wording later
        // depends on both.
        QCOMPARE(failure.action, Action::LoadMessages);
        // What an unknown exception says is for developers only.
        QCOMPARE(failure.localText, QString());
    }

    // Each screen's wording, in English.
    void wording_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("expected");
        // There are two wordings for the same unreachable error. Loading accounts, opening a
        // message and disconnecting a mailbox use the short one; sending, repairing and the read
        // mark use the long one, the read mark with its own prefix in front.
        const QString shortUnreachable = u"Can't reach the server (https://x.example)."_s;
        const QString longUnreachable = u"Cannot reach the Ondrel server at https://x.example"_s;
        const QString unreadableText = u"The Ondrel service sent an answer this app cannot read."_s;

        QTest::newRow("accounts: unreachable") << unreachable() << Action::LoadAccounts << shortUnreachable;
        QTest::newRow("accounts: refused") << refused() << Action::LoadAccounts << u"boom"_s;
        // For accounts a rate limit gets the prefix, while the refusal in the row above shows the
        // service's text bare. The messages row below shows the same rate limit without a prefix.
        QTest::newRow("accounts: rate limited") << limited() << Action::LoadAccounts
                                                << u"Could not load accounts: slow down"_s;
        QTest::newRow("accounts: unreadable") << unreadable() << Action::LoadAccounts
                                              << u"Could not load accounts: "_s + unreadableText;
        QTest::newRow("messages: rate limited") << limited() << Action::LoadMessages << u"slow down"_s;
        QTest::newRow("messages: unknown") << unknown() << Action::LoadMessages
                                           << u"Could not load messages. Please retry."_s;
        QTest::newRow("refresh: rate limited") << limited() << Action::RefreshMessages
                                               << u"Could not refresh messages: slow down"_s;
        QTest::newRow("refresh: too large") << tooLarge() << Action::RefreshMessages
                                            << u"Could not refresh messages: The Ondrel service sent an answer that is too large."_s;
        QTest::newRow("open: unreachable") << unreachable() << Action::OpenMessage << shortUnreachable;
        QTest::newRow("open: unknown") << unknown() << Action::OpenMessage
                                       << u"Could not open message: Unexpected error"_s;
        QTest::newRow("read mark: unreachable") << unreachable() << Action::MarkRead
                                                << u"Could not update read status: "_s + longUnreachable;
        QTest::newRow("folders: refused") << refused() << Action::LoadFolders << u"Could not load folders: boom"_s;
        QTest::newRow("download: refused") << refused(404, u"attachment not found"_s) << Action::SaveAttachment
                                           << u"Download failed: attachment not found"_s;
        QTest::newRow("send: unreachable") << unreachable() << Action::Send << longUnreachable;
        QTest::newRow("outgoing: unreadable") << unreadable() << Action::LoadOutgoing << unreadableText;
        QTest::newRow("mailboxes: rate limited") << limited() << Action::ListMailboxes << u"slow down"_s;
        // An empty expected text makes `wording` require that `isShownFailure` is false for this
        // pair.
        QTest::newRow("mailboxes: unreadable is not shown") << unreadable() << Action::ListMailboxes << QString();
        QTest::newRow("disconnect: unreachable") << unreachable() << Action::DisconnectMailbox << shortUnreachable;
        QTest::newRow("disconnect: rate limit is not shown") << limited() << Action::DisconnectMailbox << QString();
        QTest::newRow("repair: unreachable names the server") << unreachable() << Action::RepairMailbox
                                                              << longUnreachable;
        // The 409 status decides here: the service's own "conflict" is replaced by a sentence
        // about the mailbox.
        QTest::newRow("add: 409") << refused(409, u"conflict"_s) << Action::AddAccount
                                  << u"This mailbox is already connected"_s;
        QTest::newRow("add: rate limit is not shown") << limited() << Action::AddAccount << QString();
        QTest::newRow("sign-in: 401") << refused(401, u"nope"_s) << Action::SignIn
                                      << u"Incorrect email or password."_s;
        // This row and the previous one share status 401 and differ only in the service's text.
        // Asking for the authenticator code is a further step of signing in, so it yields no error
        // text, while "nope" yields the wrong password message.
        QTest::newRow("sign-in: authenticator code asked for")
            << refused(401, u"authenticator code required"_s) << Action::SignIn << QString();
        // 61 seconds are more than one minute, so the text says 2 min; promising 1 min would send
        // the user back a second too early.
        QTest::newRow("sign-in: rate limited, minutes rounded up")
            << limited() << Action::SignIn << u"Too many attempts. Try again in 2 min."_s;
        QTest::newRow("code request: unreadable") << unreadable() << Action::RequestCode
                                                  << u"Could not send the code. Try again later."_s;
    }
    void wording()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(Action, action);
        QFETCH(QString, expected);
        const Failure failure = Failure::of(error, action);
        QCOMPARE(failureText(failure, u"en"), expected);
        // Visibility and text must not drift apart: a failure counts as shown exactly when its
        // English text is not empty.
        QCOMPARE(isShownFailure(failure), !expected.isEmpty());
    }

    // Whatever the client words itself is in the interface language; only
    // the service's own answers and addresses pass through as they came.
    void everyLanguageHasItsOwnWords()
    {
        // The refused and rate limited samples are left out because their texts come from the
        // service and may be the same in each language.
        const std::exception_ptr errors[] = {unreachable(), unreadable(), tooLarge(), unknown()};
        // The loop relies on the numeric order of the enum: an action numbered below SignIn or
        // above AddAccount would not be checked here.
        for (int a = int(Action::SignIn); a <= int(Action::AddAccount); ++a) {
            for (const std::exception_ptr &error : errors) {
                const Failure failure = Failure::of(error, Action(a));
                const QString english = failureText(failure, u"en");
                // No English text means this pair is not shown, so there is nothing to translate.
                if (english.isEmpty())
                    continue;
                for (const QString &language : {u"ru"_s, u"es"_s, u"fr"_s, u"pt"_s, u"zh"_s, u"hi"_s, u"bn"_s,
                                                u"id"_s, u"et"_s, u"ar"_s}) {
                    const QString text = failureText(failure, language);
                    // Names the language, action number and resulting text, since a bare failure
                    // inside three nested loops would not say which combination broke.
                    const QString where = language + u" action "_s + QString::number(a) + u": "_s + text;
                    QVERIFY2(!text.isEmpty(), qPrintable(where));
                    QVERIFY2(text != english, qPrintable(where));
                    // Comparing whole texts misses a half-translated one, such as a translated
                    // prefix followed by "Cannot reach the Ondrel server". Looking for typical
                    // English fragments catches that mix.
                    for (const QString &word : {u"Could not"_s, u"Cannot"_s, u"Can't"_s, u"Unexpected"_s,
                                                u"service sent"_s})
                        QVERIFY2(!text.contains(word), qPrintable(where));
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestFailure)
#include "test_failure.moc"
