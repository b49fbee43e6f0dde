/*
 * Checks how a caught exception is sorted into a kind of failure and which sentence the user then
 * reads. Small helpers build one sample exception per kind. The tests pass these to Failure::of
 * together with the action that failed, and failureText turns the pair into words for a language.
 * An empty text is a valid result: it means the failure is not shown, and isShownFailure must
 * agree.
 */
#include "core/network/api_exceptions.h"
#include "core/text/app_text.h"
#include "core/text/failure.h"

#include <QTest>

#include <stdexcept>

// Test columns are stored as QVariant, which needs both types known to Qt's meta-type system. The
// macro has to stand outside any namespace and before the first addColumn that uses the type.
Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(Failure)

using namespace Qt::StringLiterals;

namespace {

using Action = Failure::Action;

// The address is part of the expected wording, in a short and a long sentence, so changing it here
// means changing both in wording_data.
std::exception_ptr unreachable()
{
    return std::make_exception_ptr(ServerUnreachableException(u"https://x.example"_s));
}
// Status and text are parameters because some actions choose their words by them, such as 409 when
// adding an account or 401 at sign-in. The defaults stand for an ordinary refusal whose text is
// passed on to the user.
std::exception_ptr refused(int status = 500, const QString &text = u"boom"_s)
{
    return std::make_exception_ptr(ApiException(status, text));
}
// 61 seconds is just over a minute, so it tells rounding up (2 min) from rounding down or to the
// nearest (1 min).
std::exception_ptr limited()
{
    return std::make_exception_ptr(RateLimitedException(u"slow down"_s, 61));
}
// The message here is technical and must not reach the user; the wording rows expect a general
// sentence about an unreadable answer in its place.
std::exception_ptr unreadable()
{
    return std::make_exception_ptr(ParseError(u"sign-in answer has no token"_s));
}
std::exception_ptr tooLarge()
{
    return std::make_exception_ptr(AnswerTooLargeError(16));
}
// A typical standard library message, which means nothing to a user. No expected wording contains
// it.
std::exception_ptr unknown()
{
    return std::make_exception_ptr(std::runtime_error("vector::_M_range_check"));
}

} // namespace

// The three tests build on each other: first the kind alone, then the English sentence for kind
// and action, then the same pairs in the other languages.
class TestFailure : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<int>("kind");
        QTest::newRow("unreachable") << unreachable() << int(Failure::Kind::Unreachable);
        QTest::newRow("rate limited") << limited() << int(Failure::Kind::RateLimited);
        QTest::newRow("refused") << refused() << int(Failure::Kind::Refused);
        QTest::newRow("unreadable") << unreadable() << int(Failure::Kind::Unreadable);
        QTest::newRow("too large, before the unreadable kind it derives from")
            << tooLarge() << int(Failure::Kind::TooLarge);
        QTest::newRow("anything else") << unknown() << int(Failure::Kind::Local);
        // An exception pointer may hold any type, here an int. Sorting by std::exception alone
        // would let it escape, so a catch-all has to end in Local.
        QTest::newRow("not even an exception") << std::make_exception_ptr(42) << int(Failure::Kind::Local);
    }
    void kinds()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(int, kind);
        const Failure failure = Failure::of(error, Action::LoadMessages);
        // The kind travels through the table as an int, so both sides are compared as numbers.
        QCOMPARE(int(failure.kind), kind);
        QCOMPARE(failure.action, Action::LoadMessages);
        // What an unknown exception says is for developers only.
        QCOMPARE(failure.localKey, QString());
    }

    // Each screen's wording, in English.
    void wording_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("expected");
        // The same failure has two sentences, and the action decides which one is used: loading
        // accounts and opening a message take the short one, sending and repairing take the long
        // one.
        const QString shortUnreachable = u"Can't reach the server (https://x.example)."_s;
        const QString longUnreachable = u"Cannot reach the Ondrel server at https://x.example"_s;
        const QString unreadableText = u"The Ondrel service sent an answer this app cannot read."_s;

        QTest::newRow("accounts: unreachable")
            << Failure::of(unreachable(), Action::LoadAccounts) << shortUnreachable;
        QTest::newRow("accounts: refused") << Failure::of(refused(), Action::LoadAccounts) << u"boom"_s;
        // Loading accounts puts its own words before the service's answer, while loading messages
        // below shows "slow down" alone. The prefix belongs to the action, not to the kind.
        QTest::newRow("accounts: rate limited")
            << Failure::of(limited(), Action::LoadAccounts) << u"Could not load accounts: slow down"_s;
        QTest::newRow("accounts: unreadable") << Failure::of(unreadable(), Action::LoadAccounts)
                                              << u"Could not load accounts: "_s + unreadableText;
        QTest::newRow("messages: rate limited")
            << Failure::of(limited(), Action::LoadMessages) << u"slow down"_s;
        // The text of the unknown exception is dropped, and the sentence asks the user to retry
        // instead.
        QTest::newRow("messages: unknown")
            << Failure::of(unknown(), Action::LoadMessages) << u"Could not load messages. Please retry."_s;
        QTest::newRow("refresh: rate limited")
            << Failure::of(limited(), Action::RefreshMessages) << u"Could not refresh messages: slow down"_s;
        QTest::newRow("refresh: too large")
            << Failure::of(tooLarge(), Action::RefreshMessages)
            << u"Could not refresh messages: The Ondrel service sent an answer that is too large."_s;
        QTest::newRow("open: unreachable")
            << Failure::of(unreachable(), Action::OpenMessage) << shortUnreachable;
        QTest::newRow("open: unknown")
            << Failure::of(unknown(), Action::OpenMessage) << u"Could not open message: Unexpected error"_s;
        // Here the long sentence follows a prefix, so the user learns both what failed and why.
        QTest::newRow("read mark: unreachable") << Failure::of(unreachable(), Action::MarkRead)
                                                << u"Could not update read status: "_s + longUnreachable;
        QTest::newRow("folders: refused")
            << Failure::of(refused(), Action::LoadFolders) << u"Could not load folders: boom"_s;
        // A failure of the client's own carries a text key and its params instead of an exception.
        // The key is looked up first, giving "Cannot write /tmp/a.pdf", and the action's prefix is
        // put before it.
        QTest::newRow("download: not written")
            << Failure::local(u"saveNotWritten"_s, { { u"path"_s, u"/tmp/a.pdf"_s } }, Action::SaveAttachment)
            << u"Download failed: Cannot write /tmp/a.pdf"_s;
        QTest::newRow("download: refused") << Failure::of(refused(404, u"attachment not found"_s),
            Action::SaveAttachment) << u"Download failed: attachment not found"_s;
        QTest::newRow("send: unreachable") << Failure::of(unreachable(), Action::Send) << longUnreachable;
        QTest::newRow("outgoing: unreadable")
            << Failure::of(unreadable(), Action::LoadOutgoing) << unreadableText;
        QTest::newRow("mailboxes: rate limited")
            << Failure::of(limited(), Action::ListMailboxes) << u"slow down"_s;
        // An empty expected text means that this screen shows nothing, which wording also checks
        // through isShownFailure.
        QTest::newRow("mailboxes: unreadable is not shown")
            << Failure::of(unreadable(), Action::ListMailboxes) << QString();
        QTest::newRow("disconnect: unreachable")
            << Failure::of(unreachable(), Action::DisconnectMailbox) << shortUnreachable;
        QTest::newRow("disconnect: rate limit is not shown")
            << Failure::of(limited(), Action::DisconnectMailbox) << QString();
        QTest::newRow("repair: unreachable names the server")
            << Failure::of(unreachable(), Action::RepairMailbox) << longUnreachable;
        // For this action the status says more than the service's text: 409 becomes a sentence of
        // the client's own and "conflict" is not shown.
        QTest::newRow("add: 409") << Failure::of(refused(409, u"conflict"_s), Action::AddAccount)
                                  << u"This mailbox is already connected"_s;
        QTest::newRow("add: rate limit is not shown")
            << Failure::of(limited(), Action::AddAccount) << QString();
        QTest::newRow("sign-in: 401")
            << Failure::of(refused(401, u"nope"_s), Action::SignIn) << u"Incorrect email or password."_s;
        // The status is 401 as in the row above, and the service's text makes the difference.
        // Being asked for the authenticator code is the next step of signing in, so no error is
        // shown.
        QTest::newRow("sign-in: authenticator code asked for")
            << Failure::of(refused(401, u"authenticator code required"_s), Action::SignIn) << QString();
        // Sign-in uses the waiting time and not the service's text: 61 seconds becomes 2 minutes,
        // since 1 would send the user back too early.
        QTest::newRow("sign-in: rate limited, minutes rounded up")
            << Failure::of(limited(), Action::SignIn) << u"Too many attempts. Try again in 2 min."_s;
        QTest::newRow("code request: unreadable") << Failure::of(unreadable(), Action::RequestCode)
                                                  << u"Could not send the code. Try again later."_s;
    }
    void wording()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, expected);
        QCOMPARE(failureText(failure, u"en"), expected);
        // Ties the two functions together: a failure counts as shown exactly when it has words, so
        // a screen never opens an empty message.
        QCOMPARE(isShownFailure(failure), !expected.isEmpty());
    }

    // Whatever the client words itself is in the interface language; only
    // the service's own answers and addresses pass through as they came.
    void everyLanguageHasItsOwnWords()
    {
        // Refused and rate-limited failures are left out because the service's own text can be the
        // whole sentence, as "boom" is for loading accounts. It would then equal the English one
        // and fail the comparison below.
        const std::exception_ptr errors[] = { unreachable(), unreadable(), tooLarge(), unknown(), nullptr };
        // Walks the enum by number, so the values must be consecutive. An action added before
        // SignIn or after AddAccount is not covered until these bounds change.
        for (int a = int(Action::SignIn); a <= int(Action::AddAccount); ++a) {
            for (const std::exception_ptr &error : errors) {
                // nullptr stands for a failure of the client's own.
                const Failure failure = error
                    ? Failure::of(error, Action(a))
                    : Failure::local(u"saveNotWritten"_s, { { u"path"_s, u"/tmp/a"_s } }, Action(a));
                const QString english = failureText(failure, u"en");
                // Not shown in English, so there is no sentence to compare with, and the pair is
                // skipped for the other languages too.
                if (english.isEmpty())
                    continue;
                for (const QString &language : { u"ru"_s, u"es"_s, u"fr"_s, u"pt"_s, u"zh"_s, u"hi"_s,
                         u"bn"_s, u"id"_s, u"et"_s, u"ar"_s }) {
                    const QString text = failureText(failure, language);
                    const QString where = language + u" action "_s + QString::number(a) + u": "_s + text;
                    QVERIFY2(!text.isEmpty(), qPrintable(where));
                    // Catches a text that fell back to English as a whole. The list of languages
                    // leaves English out, because it would fail here by definition.
                    QVERIFY2(text != english, qPrintable(where));
                    // A sentence can be put together from a prefix and a reason, so it may differ
                    // from English and still hold an untranslated half. These fragments of the
                    // English sentences find such a mixture.
                    for (const QString &word : { u"Could not"_s, u"Cannot"_s, u"Can't"_s, u"Unexpected"_s,
                             u"service sent"_s, u"Download"_s })
                        QVERIFY2(!text.contains(word), qPrintable(where));
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestFailure)
#include "test_failure.moc"
