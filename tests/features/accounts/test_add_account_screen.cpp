/*
 * Checks the add-mailbox wizard's state object directly, without any QML, by setting its fields,
 * calling its actions and reading back steps, errors and server settings. Requests go to a fake
 * repository that records the account to create and holds the call until the test answers or fails
 * it, so the moment between sending and answering can be inspected. The wizard reaches its
 * repository and launcher through a context, which init() connects and cleanup() takes apart in
 * dependency order. Cases with several inputs are tables in a _data function, with init() and
 * cleanup() run around each row.
 */
#include "core/network/api_exceptions.h"
#include "core/ui/app_context.h"
#include "features/accounts/add_account_screen.h"
#include "support/fake_mail_repository.h"
#include "support/fake_url_launcher.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Lets an exception be stored as a column of a test table, which needs a registered meta type.
Q_DECLARE_METATYPE(std::exception_ptr)

// The wizard's state against a repository whose answers the test gives.
class TestAddAccountScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeMailRepository> _repository;
    // The context receives plain pointers to this launcher and to the repository, so both must
    // outlive it.
    std::unique_ptr<FakeUrlLauncher> _launcher;
    std::unique_ptr<AppContext> _context;
    std::unique_ptr<AddAccountScreenState> _wizard;

    AddAccountScreenState &wizard() { return *_wizard; }
    ServerSettingsForm &servers() { return *_wizard->servers(); }

    // Every error the form shows, by field.
    QMap<QString, QString> shownErrors()
    {
        // Only fields with an error enter the map. Comparing the whole map with an expected one
        // therefore also proves that the other fields show none, which single checks would miss.
        const QList<std::pair<QString, QString>> fields { { u"email"_s, wizard().emailError() },
            { u"password"_s, wizard().passwordError() }, { u"imapHost"_s, servers().imapHostError() },
            { u"imapPort"_s, servers().imapPortError() }, { u"smtpHost"_s, servers().smtpHostError() },
            { u"smtpPort"_s, servers().smtpPortError() } };
        QMap<QString, QString> shown;
        for (const auto &[field, error] : fields) {
            if (!error.isEmpty())
                shown.insert(field, error);
        }
        return shown;
    }

private slots:
    void init()
    {
        _repository = std::make_unique<FakeMailRepository>();
        _launcher = std::make_unique<FakeUrlLauncher>();
        // Built as its opener builds it: the context handed in after construction.
        _context = std::make_unique<AppContext>();
        // Raw pointers are passed here; ownership stays with this test object.
        _context->setRepository(_repository.get());
        _context->setUrlLauncher(_launcher.get());
        _wizard = std::make_unique<AddAccountScreenState>();
        _wizard->setContext(_context.get());
    }

    void cleanup()
    {
        // The wizard uses the context and the context points to the repository, so they are
        // released in that order. The launcher stays until the next init() replaces it, after the
        // old context is gone.
        _wizard.reset();
        _context.reset();
        _repository.reset();
    }

    void startsOnTheChooseStep()
    {
        QCOMPARE(wizard().step(), 0);
        QCOMPARE(wizard().provider().id, u"gmail"_s);
        // The provider can be changed because no initial one was given; setInitialProviderId()
        // turns this off.
        QVERIFY(wizard().canChangeProvider());
        QCOMPARE(servers().imapSecurity(), u"ssl"_s);
        QCOMPARE(servers().smtpSecurity(), u"starttls"_s);
        QVERIFY(wizard().obscurePassword());
    }

    void continueRejectsAnIncompleteAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("ends with @") << u"anna@"_s;
        // Trailing blanks must not hide the missing domain: "anna@  " has to fail just as "anna@"
        // does.
        QTest::newRow("ends with @ before blanks") << u"anna@  "_s;
        QTest::newRow("no @") << u"anna.example.org"_s;
        QTest::newRow("empty") << QString();
    }

    void continueRejectsAnIncompleteAddress()
    {
        QFETCH(QString, address);
        wizard().setEmail(address);
        wizard().continueWithEmail();
        // A rejected address leaves the wizard on the first step, with the email error as the only
        // one shown.
        QCOMPARE(wizard().step(), 0);
        QCOMPARE(
            shownErrors(), (QMap<QString, QString> { { u"email"_s, u"Enter a valid email address."_s } }));
    }

    void continueSelectsTheDetectedService_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("providerId");
        QTest::addColumn<QString>("imapHost");
        // Detection must ignore both the surrounding blanks and the capital letter in the domain.
        QTest::newRow("Yandex domain, blanks around")
            << u"  anna@Yandex.ru "_s << u"yandex"_s << u"imap.yandex.ru"_s;
        QTest::newRow("Yahoo domain") << u"bob@yahoo.com"_s << u"yahoo"_s << u"imap.mail.yahoo.com"_s;
        QTest::newRow("unknown domain guesses the servers")
            << u"anna@corp.example"_s << u"other"_s << u"imap.corp.example"_s;
    }

    void continueSelectsTheDetectedService()
    {
        QFETCH(QString, address);
        QFETCH(QString, providerId);
        QFETCH(QString, imapHost);
        // Connected before the action so that an early signal would be caught as well.
        QSignalSpy focus(&wizard(), &AddAccountScreenState::passwordFocusRequested);
        wizard().setEmail(address);
        // Detection itself reports an unknown domain as an empty id; only continuing turns that
        // into "other".
        QCOMPARE(wizard().detectedProvider().id, providerId == u"other" ? QString() : providerId);
        wizard().continueWithEmail();
        QCOMPARE(wizard().step(), 1);
        QCOMPARE(wizard().provider().id, providerId);
        QCOMPARE(servers().imapHost(), imapHost);
        // The generic provider opens the advanced panel with guessed hosts, so the user can
        // correct them. A known service uses its preset and keeps the panel closed.
        const bool generic = providerId == u"other";
        QCOMPARE(servers().guessed(), generic);
        QCOMPARE(servers().advancedOpen(), generic);
        QVERIFY(shownErrors().isEmpty());
        // The cursor moves to the password after the step has been drawn.
        QCOMPARE(focus.size(), 0);
        // The signal comes from a later turn of the event loop, which the retry lets run.
        QTRY_COMPARE(focus.size(), 1);
    }

    // While the hosts are a guess, each change of address recomputes them. Typing either host ends
    // the guess for both, so a later address no longer overwrites anything.
    void guessedServersFollowTheAddressUntilAHostIsTyped()
    {
        wizard().setEmail(u"anna@corp.example"_s);
        wizard().continueWithEmail();
        QCOMPARE(servers().imapHost(), u"imap.corp.example"_s);
        QCOMPARE(servers().imapPort(), u"993"_s);
        QCOMPARE(servers().imapSecurity(), u"ssl"_s);
        QCOMPARE(servers().smtpHost(), u"smtp.corp.example"_s);
        QCOMPARE(servers().smtpPort(), u"587"_s);
        QCOMPARE(servers().smtpSecurity(), u"starttls"_s);
        QCOMPARE(servers().summary(), QString()); // the panel is open
        servers().setAdvancedOpen(false);
        // With the panel closed, the summary stands in for the hidden fields and names both hosts.
        QCOMPARE(servers().summary(), u"imap.corp.example · smtp.corp.example"_s);

        // The whole part after the "@" is used, subdomain included: mail.other.example gives
        // imap.mail.other.example.
        wizard().setEmail(u"anna@mail.other.example"_s);
        QCOMPARE(servers().imapHost(), u"imap.mail.other.example"_s);
        QCOMPARE(servers().smtpHost(), u"smtp.mail.other.example"_s);
        QVERIFY(servers().guessed());

        // Only the SMTP host is typed, yet the IMAP host also stays at its last guess when the
        // third address is set.
        servers().setSmtpHost(u"smtp.relay.example"_s);
        QVERIFY(!servers().guessed());
        wizard().setEmail(u"anna@third.example"_s);
        QCOMPARE(servers().imapHost(), u"imap.mail.other.example"_s);
        QCOMPARE(servers().smtpHost(), u"smtp.relay.example"_s);
    }

    void anAddressWithoutGuessEndsTheGuess()
    {
        wizard().setEmail(u"anna@corp.example"_s);
        wizard().continueWithEmail();
        // This domain yields no guess. The old hosts are removed instead of being left to point at
        // the previous domain, and guessing is switched off.
        wizard().setEmail(u"anna@localhost"_s);
        QCOMPARE(servers().imapHost(), QString());
        QVERIFY(!servers().guessed());
        // A guess that has ended does not start again, even for an address that was guessed
        // before.
        wizard().setEmail(u"anna@corp.example"_s);
        QCOMPARE(servers().imapHost(), QString());
    }

    void otherWithoutAddressNeedsBothHosts()
    {
        QSignalSpy focus(&wizard(), &AddAccountScreenState::passwordFocusRequested);
        wizard().selectProvider(u"other"_s);
        QCOMPARE(wizard().step(), 1);
        QCOMPARE(wizard().providerName(), u"Other (IMAP)"_s);
        QCOMPARE(servers().imapHost(), QString());
        // Without an address there is no domain to build hosts from, but the ports still get their
        // usual defaults.
        QCOMPARE(servers().smtpHost(), QString());
        QCOMPARE(servers().imapPort(), u"993"_s);
        QCOMPARE(servers().smtpPort(), u"587"_s);
        QVERIFY(!servers().guessed());
        QCOMPARE(servers().hostLabel(), u"Host"_s);
        // The focus request is deferred, so the event loop has to run before its absence means
        // anything.
        QTest::qWait(10);
        QCOMPARE(focus.size(), 0); // no address when the step opened: the cursor stays

        // An address entered after the step has opened brings no guess, so both hosts stay empty
        // and are reported below.
        wizard().setEmail(u"anna@corp.example"_s);
        wizard().setPassword(u"secret"_s);
        // Closed on purpose: submit() must reopen the panel, or the host errors would sit on
        // hidden fields.
        servers().setAdvancedOpen(false);
        wizard().submit();
        QCOMPARE(shownErrors(),
            (QMap<QString, QString> { { u"imapHost"_s, u"Required for a custom provider"_s },
                { u"smtpHost"_s, u"Required for a custom provider"_s } }));
        QVERIFY(servers().advancedOpen());
        // Validation fails before anything is sent, so the repository sees no request and the form
        // is not left in its submitting state.
        QVERIFY(_repository->createdAccounts.empty());
        QVERIFY(!wizard().submitting());
    }

    void passwordErrorsKeepThePanelClosed()
    {
        wizard().setEmail(u"anna@gmail.com"_s);
        wizard().continueWithEmail();
        // The hosts come from the preset, so the missing password is the only error and there is
        // no reason to open the panel.
        wizard().submit();
        QCOMPARE(shownErrors(), (QMap<QString, QString> { { u"password"_s, u"Password is required"_s } }));
        QVERIFY(!servers().advancedOpen());
        QVERIFY(_repository->createdAccounts.empty());
    }

    void requestCarriesTheFormAsSent_data()
    {
        QTest::addColumn<QString>("providerId");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("sentPassword");
        // Spaces are dropped for Gmail only, where app passwords are shown in groups of four. For
        // another provider a blank may be part of the password and has to be sent unchanged.
        QTest::newRow("Gmail app password loses its spaces")
            << u"gmail"_s << u"abcd efgh ijkl mnop"_s << u"abcdefghijklmnop"_s;
        QTest::newRow("another provider sends blanks as typed") << u"yahoo"_s << u" ab cd "_s << u" ab cd "_s;
        // Three blanks count as a password that was given; the required check looks for an empty
        // string, not a blank one.
        QTest::newRow("a password of blanks only") << u"yandex"_s << u"   "_s << u"   "_s;
    }

    void requestCarriesTheFormAsSent()
    {
        QFETCH(QString, providerId);
        QFETCH(QString, password);
        QFETCH(QString, sentPassword);
        // Jumps straight to the credentials step with this provider's preset filled in.
        wizard().setInitialProviderId(providerId);
        wizard().setEmail(u" anna@example.org "_s);
        wizard().setDisplayName(u"  Anna  "_s);
        wizard().setPassword(password);
        // Ports are text in the form and numbers in the request, so " 993 " has to be trimmed
        // before it is converted.
        servers().setImapPort(u" 993 "_s);
        QSignalSpy connected(&wizard(), &AddAccountScreenState::connected);
        wizard().submit();
        // The fake has not answered yet, so the form is still submitting. This is the state in
        // which the second submit() must be ignored.
        QVERIFY(wizard().submitting());
        wizard().submit(); // a second Enter while the request runs sends nothing
        QCOMPARE(_repository->createdAccounts.size(), size_t(1));
        const NewMailAccount &sent = _repository->createdAccounts.front();
        // The expected servers come from the provider table itself, so the check is that the form
        // passes the preset through, whatever its values are.
        const MailProviderInfo &chosen = mailProviderById(providerId);
        QCOMPARE(sent.email, u"anna@example.org"_s);
        QCOMPARE(sent.displayName, u"Anna"_s);
        // No user name was typed, so the trimmed address takes its place.
        QCOMPARE(sent.username, u"anna@example.org"_s);
        QCOMPARE(sent.provider, chosen.provider);
        QCOMPARE(sent.password, sentPassword);
        QCOMPARE(sent.imapHost, chosen.preset->imapHost);
        QCOMPARE(sent.imapPort, 993);
        QCOMPARE(sent.smtpPort, chosen.preset->smtpPort);
        QCOMPARE(sent.smtpSecurity, chosen.preset->smtpSecurity);

        // The fake delivers the answer within this call, so the signal can be counted without
        // waiting.
        _repository->createCalls.front()->answer(u"new-id"_s);
        QCOMPARE(connected.size(), 1);
        QCOMPARE(connected.front().front().toString(), u"anna@example.org"_s);
        QVERIFY(!wizard().submitting());
    }

    void customRequestUsesTypedServers()
    {
        wizard().selectProvider(u"other"_s);
        wizard().setEmail(u"anna@corp.example"_s);
        wizard().setPassword(u"pw"_s);
        // A typed user name wins over the address and is trimmed as well.
        wizard().setUsername(u" anna "_s);
        servers().setImapHost(u" mail.corp.example "_s);
        servers().setSmtpHost(u"mail.corp.example"_s);
        servers().setImapSecurity(u"starttls"_s);
        servers().setImapPort(u"143"_s);
        // A leading plus sign is accepted as part of the number, so "+25" is sent as 25.
        servers().setSmtpPort(u"+25"_s);
        wizard().submit();
        QCOMPARE(_repository->createdAccounts.size(), size_t(1));
        const NewMailAccount &sent = _repository->createdAccounts.front();
        // The wizard's id "other" is called "custom" in the request.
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
        // A conflict gets the wizard's own wording instead of the exception's text, while the 422
        // row below passes the service's message on unchanged.
        QTest::newRow("409") << std::make_exception_ptr(ApiException(409, u"conflict"_s))
                             << u"This mailbox is already connected"_s;
        QTest::newRow("other provider error")
            << std::make_exception_ptr(ApiException(422, u"IMAP login failed"_s)) << u"IMAP login failed"_s;
        QTest::newRow("unreachable") << std::make_exception_ptr(ServerUnreachableException(
            u"http://127.0.0.1:9"_s)) << u"Cannot reach the Ondrel server at http://127.0.0.1:9"_s;
        // The empty text means that the form shows no error of its own for this failure, although
        // the request did fail.
        QTest::newRow("rate limit is not shown in the form")
            << std::make_exception_ptr(RateLimitedException(u"slow down"_s, 30)) << QString();
    }

    void failuresKeepTheInput()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, message);
        wizard().setInitialProviderId(u"mailru"_s);
        wizard().setEmail(u"anna@mail.ru"_s);
        wizard().setPassword(u"secret"_s);
        QSignalSpy connected(&wizard(), &AddAccountScreenState::connected);
        wizard().submit();
        // Rethrown and translated inside this call, so the error text is ready on the next line.
        _repository->createCalls.front()->fail(failure);
        QCOMPARE(wizard().submitError(), message);
        QVERIFY(!wizard().submitting());
        QCOMPARE(connected.size(), 0);
        // The user can correct one field and send again: the step, the address and the password
        // all survive the failure.
        QCOMPARE(wizard().step(), 1);
        QCOMPARE(wizard().email(), u"anna@mail.ru"_s);
        QCOMPARE(wizard().password(), u"secret"_s);
        wizard().dismissSubmitError();
        QCOMPARE(wizard().submitError(), QString());
    }

    void closingDuringTheRequestIsSafe()
    {
        wizard().setInitialProviderId(u"gmail"_s);
        wizard().setEmail(u"anna@gmail.com"_s);
        wizard().setPassword(u"pw"_s);
        wizard().submit();
        // The wizard is destroyed while the repository still holds its request, so the failure
        // below arrives with no receiver left.
        _wizard.reset();
        QSignalSpy released(_repository->createCalls.front().get(), &HeldCall::released);
        _repository->createCalls.front()->fail(std::make_exception_ptr(ApiException(409, u"x"_s)));
        // Even without a receiver, failing the call has to release it, and exactly once.
        QCOMPARE(released.size(), 1);
    }

    void initialServiceOpensTheCredentialsStep_data()
    {
        QTest::addColumn<QString>("initialId");
        QTest::addColumn<QString>("providerId");
        QTest::addColumn<QString>("name");
        QTest::newRow("Yahoo") << u"yahoo"_s << u"yahoo"_s << u"Yahoo"_s;
        // An id that is not in the provider table falls back to the generic provider.
        QTest::newRow("unknown id") << u"no-such-provider"_s << u"other"_s << u"Other (IMAP)"_s;
    }

    void initialServiceOpensTheCredentialsStep()
    {
        QFETCH(QString, initialId);
        QFETCH(QString, providerId);
        QFETCH(QString, name);
        wizard().setInitialProviderId(initialId);
        QCOMPARE(wizard().step(), 1);
        QCOMPARE(wizard().provider().id, providerId);
        QCOMPARE(wizard().providerName(), name);
        // A provider chosen by the opener is fixed, so going back has no effect and the wizard
        // stays on the credentials step.
        QVERIFY(!wizard().canChangeProvider());
        wizard().backToChoose();
        QCOMPARE(wizard().step(), 1);
    }

    void changeKeepsWhatWasTyped()
    {
        wizard().setEmail(u"anna@gmail.com"_s);
        wizard().continueWithEmail();
        wizard().setPassword(u"pw"_s);
        // Going back changes only the step; the next pass through the wizard starts with the same
        // address and password.
        wizard().backToChoose();
        QCOMPARE(wizard().step(), 0);
        QCOMPARE(wizard().email(), u"anna@gmail.com"_s);
        QCOMPARE(wizard().password(), u"pw"_s);
    }

    void providerTextsAndChoices()
    {
        wizard().setInitialProviderId(u"mailru"_s);
        QCOMPARE(wizard().providerInfo(), u"Servers for Mail.ru are configured automatically."_s);
        QCOMPARE(wizard().passwordSteps().front(), u"Open the security settings of your Mail.ru account."_s);
        QVERIFY(wizard().showMailruHelp());
        QCOMPARE(wizard().openSettingsText(), u"Open Mail.ru settings"_s);
        QCOMPARE(servers().hostLabel(), u"Host (optional)"_s);
        // The fake launcher records the address instead of opening a browser.
        wizard().openSecurityPage();
        QCOMPARE(_launcher->opened,
            QList<QUrl> { QUrl(u"https://account.mail.ru/user/2-step-auth/passwords/"_s) });

        QStringList smtp;
        // SMTP offers two kinds of security. IMAP has a third, "None", which must not appear here.
        for (qsizetype i = 0; i < servers().smtpSecurityChoices().size(); ++i)
            smtp << servers().smtpSecurityChoices().at(i).value;
        QCOMPARE(smtp, (QStringList { u"ssl"_s, u"starttls"_s }));
        QCOMPARE(servers().imapSecurityChoices().size(), 3);
        QCOMPARE(servers().imapSecurityChoices().at(2).label, u"None"_s);

        const GadgetListModel<MailProviderChoice> &tiles = wizard().providerTiles();
        // One tile per known provider, with the generic choice at the end.
        QCOMPARE(tiles.size(), mailProviders().size());
        QCOMPARE(tiles.at(tiles.size() - 1).name, u"Other (IMAP)"_s);
    }

    void pasteReplacesThePasswordWithTrimmedText()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        wizard().setPassword(u"old"_s);
        // A clipboard of blanks only is ignored, so a stray paste does not wipe out what is
        // already there.
        clipboard->setText(u"   "_s);
        wizard().pastePassword();
        QCOMPARE(wizard().password(), u"old"_s);
        // Outer blanks and the line break are cut, but the inner space stays; pasting does not
        // apply the Gmail rule, which takes effect when the request is built.
        clipboard->setText(u" abcd efgh \n"_s);
        wizard().pastePassword();
        QCOMPARE(wizard().password(), u"abcd efgh"_s);
        // The clipboard is shared beyond this test, so the text is not left behind.
        clipboard->clear();
    }
};

// This main creates a GUI application, without which the clipboard used above would not exist.
QTEST_MAIN(TestAddAccountScreen)
#include "test_add_account_screen.moc"
