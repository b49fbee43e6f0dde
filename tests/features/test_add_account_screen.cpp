/*
 * Tests the add-account wizard as a plain state object, without QML: a step number, the form
 * fields, the field errors and one running request. Input goes in through setters;
 * continueWithEmail(), selectService() or setInitialServiceId() opens the credentials step, and
 * submit() passes the form to a fake repository. That repository records the account and holds the
 * call until the test answers or fails it, so the time in between can be checked as well. Guessed
 * server names, which follow the address until something ends the guess, are the rule with the
 * most cases.
 */
#include "core/api_exceptions.h"
#include "features/accounts/add_account_screen.h"
#include "main/app_texts.h"
#include "support/fake_mail_repository.h"
#include "support/fake_url_launcher.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The failure table stores its exceptions as exception_ptr, and QVariant can carry them only as a
// registered metatype.
Q_DECLARE_METATYPE(std::exception_ptr)

// The wizard's state against a repository whose answers the test gives.
class TestAddAccountScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeMailRepository> _repository;
    std::unique_ptr<FakeUrlLauncher> _launcher;
    std::unique_ptr<AppTexts> _texts;
    // Declared last so that it is destroyed first: it is built on the repository, the launcher and
    // the texts above.
    std::unique_ptr<AddAccountScreenState> _wizard;

    // Dereferences without a check, so it must not be used once a test has reset the wizard.
    AddAccountScreenState &wizard() { return *_wizard; }

private slots:
    void init()
    {
        _repository = std::make_unique<FakeMailRepository>();
        _launcher = std::make_unique<FakeUrlLauncher>();
        // The tests compare English wording, which is what these texts give when built with
        // nullptr.
        _texts = std::make_unique<AppTexts>(nullptr);
        _wizard = std::make_unique<AddAccountScreenState>(*_repository, *_launcher, _texts.get());
    }

    // The wizard goes before the repository it was given. The launcher and the texts may stay
    // until the next init() replaces them, since no wizard is left to use them.
    void cleanup()
    {
        _wizard.reset();
        _repository.reset();
    }

    void startsOnTheChooseStep()
    {
        // Step 0 is the choice of a service and step 1 the credentials; the tests below use the
        // bare numbers.
        QCOMPARE(wizard().step(), 0);
        // A service is set even before the user chooses one, so service() can be read on the first
        // step.
        QCOMPARE(wizard().service().id, u"gmail"_s);
        QVERIFY(wizard().canChangeService());
        QCOMPARE(wizard().imapSecurity(), u"ssl"_s);
        QCOMPARE(wizard().smtpSecurity(), u"starttls"_s);
        QVERIFY(wizard().obscurePassword());
    }

    void continueRejectsAnIncompleteAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("ends with @") << u"anna@"_s;
        // Passes only if blanks are trimmed before the check: untrimmed, the address does not end
        // with @.
        QTest::newRow("ends with @ before blanks") << u"anna@  "_s;
        QTest::newRow("no @") << u"anna.example.org"_s;
        QTest::newRow("empty") << QString();
    }

    void continueRejectsAnIncompleteAddress()
    {
        QFETCH(QString, address);
        wizard().setEmail(address);
        wizard().continueWithEmail();
        QCOMPARE(wizard().step(), 0);
        // The whole map is compared, so an additional error on another field would fail the test
        // too.
        QCOMPARE(wizard().fieldErrors(),
            (QMap<QString, QString> { { u"email"_s, u"Enter a valid email address."_s } }));
    }

    void continueSelectsTheDetectedService_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("serviceId");
        QTest::addColumn<QString>("imapHost");
        // The blanks and the capital Y must not hinder detection: the domain compared is
        // yandex.ru.
        QTest::newRow("Yandex domain, blanks around")
            << u"  anna@Yandex.ru "_s << u"yandex"_s << u"imap.yandex.ru"_s;
        QTest::newRow("Yahoo domain") << u"bob@yahoo.com"_s << u"yahoo"_s << u"imap.mail.yahoo.com"_s;
        // An unknown domain is put behind a prefix: corp.example becomes imap.corp.example.
        QTest::newRow("unknown domain guesses the servers")
            << u"anna@corp.example"_s << u"other"_s << u"imap.corp.example"_s;
    }

    void continueSelectsTheDetectedService()
    {
        QFETCH(QString, address);
        QFETCH(QString, serviceId);
        QFETCH(QString, imapHost);
        QSignalSpy focus(&wizard(), &AddAccountScreenState::passwordFocusRequested);
        wizard().setEmail(address);
        // An unrecognised domain is reported as an empty id while the address is typed; it becomes
        // the service "other" only on continuing.
        QCOMPARE(wizard().detectedServiceId(), serviceId == u"other" ? QString() : serviceId);
        wizard().continueWithEmail();
        QCOMPARE(wizard().step(), 1);
        QCOMPARE(wizard().service().id, serviceId);
        QCOMPARE(wizard().imapHost(), imapHost);
        const bool generic = serviceId == u"other";
        // Guessed servers may be wrong, so the wizard marks them and opens the panel that shows
        // them. Known services do neither.
        QCOMPARE(wizard().guessed(), generic);
        QCOMPARE(wizard().advancedOpen(), generic);
        QVERIFY(wizard().fieldErrors().isEmpty());
        // The cursor moves to the password after the step has been drawn.
        QCOMPARE(focus.size(), 0);
        // The count is 0 straight after the call and 1 once the event loop has run, so the request
        // is posted and not emitted inside continueWithEmail().
        QTRY_COMPARE(focus.size(), 1);
    }

    void guessedServersFollowTheAddressUntilAHostIsTyped()
    {
        wizard().setEmail(u"anna@corp.example"_s);
        wizard().continueWithEmail();
        QCOMPARE(wizard().imapHost(), u"imap.corp.example"_s);
        QCOMPARE(wizard().imapPort(), u"993"_s);
        QCOMPARE(wizard().imapSecurity(), u"ssl"_s);
        QCOMPARE(wizard().smtpHost(), u"smtp.corp.example"_s);
        QCOMPARE(wizard().smtpPort(), u"587"_s);
        QCOMPARE(wizard().smtpSecurity(), u"starttls"_s);
        QCOMPARE(wizard().serverSummary(), QString()); // the panel is open
        wizard().setAdvancedOpen(false);
        // The summary stands in for the server fields, so it has text only while the panel is
        // closed.
        QCOMPARE(wizard().serverSummary(), u"imap.corp.example · smtp.corp.example"_s);

        // Everything after the @ is used, subdomain included: mail.other.example gives
        // imap.mail.other.example and not imap.other.example.
        wizard().setEmail(u"anna@mail.other.example"_s);
        QCOMPARE(wizard().imapHost(), u"imap.mail.other.example"_s);
        QCOMPARE(wizard().smtpHost(), u"smtp.mail.other.example"_s);
        QVERIFY(wizard().guessed());

        // Typing one host ends the guess for both. The next address therefore leaves the IMAP host
        // at its last guess instead of mixing a typed server with a newly guessed one.
        wizard().setSmtpHost(u"smtp.relay.example"_s);
        QVERIFY(!wizard().guessed());
        wizard().setEmail(u"anna@third.example"_s);
        QCOMPARE(wizard().imapHost(), u"imap.mail.other.example"_s);
        QCOMPARE(wizard().smtpHost(), u"smtp.relay.example"_s);
    }

    void anAddressWithoutGuessEndsTheGuess()
    {
        wizard().setEmail(u"anna@corp.example"_s);
        wizard().continueWithEmail();
        // This address yields no server names: the guessed hosts are emptied, so the old domain's
        // servers do not stay behind.
        wizard().setEmail(u"anna@localhost"_s);
        QCOMPARE(wizard().imapHost(), QString());
        QVERIFY(!wizard().guessed());
        // Once ended, the guess does not start again, even for an address that gave one before.
        wizard().setEmail(u"anna@corp.example"_s);
        QCOMPARE(wizard().imapHost(), QString());
    }

    void otherWithoutAddressNeedsBothHosts()
    {
        QSignalSpy focus(&wizard(), &AddAccountScreenState::passwordFocusRequested);
        // Choosing a tile goes straight to the credentials, without the address check of
        // continueWithEmail().
        wizard().selectService(u"other"_s);
        QCOMPARE(wizard().step(), 1);
        QCOMPARE(wizard().serviceName(), u"Other (IMAP)"_s);
        QCOMPARE(wizard().imapHost(), QString());
        QCOMPARE(wizard().smtpHost(), QString());
        QCOMPARE(wizard().imapPort(), u"993"_s);
        QCOMPARE(wizard().smtpPort(), u"587"_s);
        QVERIFY(!wizard().guessed());
        QCOMPARE(wizard().hostLabel(), u"Host"_s);
        // Lets the event loop run; a posted focus request would arrive only now, so the zero count
        // means something.
        QTest::qWait(10);
        QCOMPARE(focus.size(), 0); // no address when the step opened: the cursor stays

        // The address comes after the step was opened without a guess, so it fills in no hosts,
        // and submit() finds both missing.
        wizard().setEmail(u"anna@corp.example"_s);
        wizard().setPassword(u"secret"_s);
        wizard().setAdvancedOpen(false);
        wizard().submit();
        QCOMPARE(wizard().fieldErrors(),
            (QMap<QString, QString> { { u"imapHost"_s, u"Required for a custom provider"_s },
                { u"smtpHost"_s, u"Required for a custom provider"_s } }));
        // The errors belong to fields inside the panel, so submit() opens it again; closed, it
        // would hide the reason for the refusal.
        QVERIFY(wizard().advancedOpen());
        QVERIFY(_repository->createdAccounts.empty());
        QVERIFY(!wizard().submitting());
    }

    void passwordErrorsKeepThePanelClosed()
    {
        wizard().setEmail(u"anna@gmail.com"_s);
        wizard().continueWithEmail();
        wizard().submit();
        QCOMPARE(wizard().fieldErrors(),
            (QMap<QString, QString> { { u"password"_s, u"Password is required"_s } }));
        // The password field lies outside the panel, so its error gives no cause to open it.
        // Address and servers are already valid here.
        QVERIFY(!wizard().advancedOpen());
        QVERIFY(_repository->createdAccounts.empty());
    }

    void requestCarriesTheFormAsSent_data()
    {
        QTest::addColumn<QString>("serviceId");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("sentPassword");
        // Gmail shows app passwords in four groups; the three spaces go, and 19 typed characters
        // become 16.
        QTest::newRow("Gmail app password loses its spaces")
            << u"gmail"_s << u"abcd efgh ijkl mnop"_s << u"abcdefghijklmnop"_s;
        QTest::newRow("another service sends blanks as typed") << u"yahoo"_s << u" ab cd "_s << u" ab cd "_s;
        // Blanks can be a real password, so this one is neither trimmed nor taken as missing.
        QTest::newRow("a password of blanks only") << u"yandex"_s << u"   "_s << u"   "_s;
    }

    void requestCarriesTheFormAsSent()
    {
        QFETCH(QString, serviceId);
        QFETCH(QString, password);
        QFETCH(QString, sentPassword);
        // Opens the credentials step directly with the service's preset, so the test needs no
        // address that matches the service.
        wizard().setInitialServiceId(serviceId);
        wizard().setEmail(u" anna@example.org "_s);
        wizard().setDisplayName(u"  Anna  "_s);
        wizard().setPassword(password);
        // Ports are kept as text and turned into numbers on sending; the blanks around 993 must
        // not make it invalid.
        wizard().setImapPort(u" 993 "_s);
        QSignalSpy connected(&wizard(), &AddAccountScreenState::connected);
        wizard().submit();
        QVERIFY(wizard().submitting());
        wizard().submit(); // a second Enter while the request runs sends nothing
        QCOMPARE(_repository->createdAccounts.size(), size_t(1));
        // A reference into the repository's list; it stays valid because the second submit() added
        // no entry.
        const NewMailAccount &sent = _repository->createdAccounts.front();
        const MailServiceInfo &service = mailServiceById(serviceId);
        QCOMPARE(sent.email, u"anna@example.org"_s);
        QCOMPARE(sent.displayName, u"Anna"_s);
        // No username was typed, so the trimmed address takes its place.
        QCOMPARE(sent.username, u"anna@example.org"_s);
        QCOMPARE(sent.provider, service.provider);
        QCOMPARE(sent.password, sentPassword);
        // The rows use services that have a preset; a row with one that lacks it could not be
        // compared this way.
        QCOMPARE(sent.imapHost, service.preset->imapHost);
        QCOMPARE(sent.imapPort, 993);
        QCOMPARE(sent.smtpPort, service.preset->smtpPort);
        QCOMPARE(sent.smtpSecurity, service.preset->smtpSecurity);

        // Ends the held call. Up to here the wizard counts as submitting, which is what blocked
        // the second submit().
        _repository->createCalls.front()->answer(u"new-id"_s);
        QCOMPARE(connected.size(), 1);
        // The signal carries the address as it was sent, without blanks, and not the new account's
        // id.
        QCOMPARE(connected.front().front().toString(), u"anna@example.org"_s);
        QVERIFY(!wizard().submitting());
    }

    void customRequestUsesTypedServers()
    {
        wizard().selectService(u"other"_s);
        wizard().setEmail(u"anna@corp.example"_s);
        wizard().setPassword(u"pw"_s);
        wizard().setUsername(u" anna "_s);
        // Hosts and username are trimmed like the address, so pasted blanks do not reach the
        // request.
        wizard().setImapHost(u" mail.corp.example "_s);
        wizard().setSmtpHost(u"mail.corp.example"_s);
        wizard().setImapSecurity(u"starttls"_s);
        wizard().setImapPort(u"143"_s);
        // A leading plus sign is accepted as part of the number and is gone from the request:
        // "+25" is sent as 25.
        wizard().setSmtpPort(u"+25"_s);
        wizard().submit();
        QCOMPARE(_repository->createdAccounts.size(), size_t(1));
        const NewMailAccount &sent = _repository->createdAccounts.front();
        // The service "other" goes out under the provider name "custom"; the two ids are not
        // interchangeable.
        QCOMPARE(sent.provider, u"custom"_s);
        QCOMPARE(sent.username, u"anna"_s);
        QCOMPARE(sent.imapHost, u"mail.corp.example"_s);
        QCOMPARE(sent.imapPort, 143);
        QCOMPARE(sent.imapSecurity, u"starttls"_s);
        QCOMPARE(sent.smtpPort, 25);
    }

    void failuresKeepTheInput_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("message");
        // For 409 the wizard uses its own wording and drops the server's "conflict"; the next row
        // shows that another code passes the server's message through.
        QTest::newRow("409") << std::make_exception_ptr(ApiException(409, u"conflict"_s))
                             << u"This mailbox is already connected"_s;
        QTest::newRow("other service error")
            << std::make_exception_ptr(ApiException(422, u"IMAP login failed"_s)) << u"IMAP login failed"_s;
        QTest::newRow("unreachable") << std::make_exception_ptr(ServerUnreachableException(
            u"http://127.0.0.1:9"_s)) << u"Cannot reach the Ondrel server at http://127.0.0.1:9"_s;
        // The form gets an empty message here, but the request still counts as failed: the checks
        // on submitting() and connected() apply to this row too.
        QTest::newRow("rate limit is not shown in the form")
            << std::make_exception_ptr(RateLimitedException(u"slow down"_s, 30)) << QString();
    }

    void failuresKeepTheInput()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, message);
        wizard().setInitialServiceId(u"mailru"_s);
        wizard().setEmail(u"anna@mail.ru"_s);
        wizard().setPassword(u"secret"_s);
        QSignalSpy connected(&wizard(), &AddAccountScreenState::connected);
        wizard().submit();
        // The exception reaches the wizard as the outcome of the held call, the same way as a real
        // failed request.
        _repository->createCalls.front()->fail(failure);
        QCOMPARE(wizard().submitError(), message);
        QVERIFY(!wizard().submitting());
        QCOMPARE(connected.size(), 0);
        QCOMPARE(wizard().step(), 1);
        QCOMPARE(wizard().email(), u"anna@mail.ru"_s);
        QCOMPARE(wizard().password(), u"secret"_s);
        // Only the message is dismissed; the form stays filled in, so the user can correct it and
        // submit again.
        wizard().dismissSubmitError();
        QCOMPARE(wizard().submitError(), QString());
    }

    void closingDuringTheRequestIsSafe()
    {
        wizard().setInitialServiceId(u"gmail"_s);
        wizard().setEmail(u"anna@gmail.com"_s);
        wizard().setPassword(u"pw"_s);
        wizard().submit();
        // The wizard dies while its request is still held. Nothing after this line may call
        // wizard().
        _wizard.reset();
        QSignalSpy released(_repository->createCalls.front().get(), &HeldCall::released);
        // Failing the call now must not touch the destroyed wizard; the one released signal shows
        // that the call still ran to its end.
        _repository->createCalls.front()->fail(std::make_exception_ptr(ApiException(409, u"x"_s)));
        QCOMPARE(released.size(), 1);
    }

    void initialServiceOpensTheCredentialsStep_data()
    {
        QTest::addColumn<QString>("initialId");
        QTest::addColumn<QString>("serviceId");
        QTest::addColumn<QString>("name");
        QTest::newRow("Yahoo") << u"yahoo"_s << u"yahoo"_s << u"Yahoo"_s;
        // An id that matches no service opens the form for custom servers instead of leaving the
        // wizard on the first step.
        QTest::newRow("unknown id") << u"no-such-service"_s << u"other"_s << u"Other (IMAP)"_s;
    }

    void initialServiceOpensTheCredentialsStep()
    {
        QFETCH(QString, initialId);
        QFETCH(QString, serviceId);
        QFETCH(QString, name);
        wizard().setInitialServiceId(initialId);
        QCOMPARE(wizard().step(), 1);
        QCOMPARE(wizard().service().id, serviceId);
        QCOMPARE(wizard().serviceName(), name);
        QVERIFY(!wizard().canChangeService());
        // A service given from outside is fixed, so going back is ignored and the step remains 1.
        wizard().backToChoose();
        QCOMPARE(wizard().step(), 1);
    }

    // Comes through continueWithEmail(), where the service can still be changed, so backToChoose()
    // works here.
    void changeKeepsWhatWasTyped()
    {
        wizard().setEmail(u"anna@gmail.com"_s);
        wizard().continueWithEmail();
        wizard().setPassword(u"pw"_s);
        wizard().backToChoose();
        QCOMPARE(wizard().step(), 0);
        QCOMPARE(wizard().email(), u"anna@gmail.com"_s);
        QCOMPARE(wizard().password(), u"pw"_s);
    }

    void serviceTextsAndChoices()
    {
        wizard().setInitialServiceId(u"mailru"_s);
        QCOMPARE(wizard().serviceInfo(), u"Servers for Mail.ru are configured automatically."_s);
        QCOMPARE(wizard().passwordSteps().front(), u"Open the security settings of your Mail.ru account."_s);
        QVERIFY(wizard().showMailruHelp());
        QCOMPARE(wizard().openSettingsText(), u"Open Mail.ru settings"_s);
        QCOMPARE(wizard().hostLabel(), u"Host (optional)"_s);
        // The fake launcher records the URL and no browser opens; comparing the whole list also
        // shows that it was opened once.
        wizard().openSecurityPage();
        QCOMPARE(_launcher->opened,
            QList<QUrl> { QUrl(u"https://account.mail.ru/user/2-step-auth/passwords/"_s) });

        QStringList smtp;
        for (qsizetype i = 0; i < wizard().smtpSecurityChoices().size(); ++i)
            smtp << wizard().smtpSecurityChoices().at(i).value;
        // SMTP offers no unencrypted choice, whereas IMAP has a third entry, "None".
        QCOMPARE(smtp, (QStringList { u"ssl"_s, u"starttls"_s }));
        QCOMPARE(wizard().imapSecurityChoices().size(), 3);
        QCOMPARE(wizard().imapSecurityChoices().at(2).label, u"None"_s);

        const GadgetListModel<MailServiceChoice> &tiles = wizard().serviceTiles();
        // One tile for each known service, with the custom one last.
        QCOMPARE(tiles.size(), mailServices().size());
        QCOMPARE(tiles.at(tiles.size() - 1).name, u"Other (IMAP)"_s);
    }

    void pasteReplacesThePasswordWithTrimmedText()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        wizard().setPassword(u"old"_s);
        // Blanks trim to nothing, and an empty paste must not wipe the password that is already
        // there.
        clipboard->setText(u"   "_s);
        wizard().pastePassword();
        QCOMPARE(wizard().password(), u"old"_s);
        // Trimming takes the blanks and the line break at the ends and keeps the inner space. For
        // Gmail that space is removed on submit, not here.
        clipboard->setText(u" abcd efgh \n"_s);
        wizard().pastePassword();
        QCOMPARE(wizard().password(), u"abcd efgh"_s);
        // The clipboard is shared with the rest of the desktop session, so the test password is
        // not left in it.
        clipboard->clear();
    }
};

// Creates the GUI application that the clipboard test needs. The .moc include follows because the
// test class is defined in this .cpp.
QTEST_MAIN(TestAddAccountScreen)
#include "test_add_account_screen.moc"
