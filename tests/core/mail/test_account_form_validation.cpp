/*
 * Tests the check of the mail account form at two levels: the C++ functions, by table, and a
 * command-line tool that is fed the same kind of form as JSON. The table starts from one valid
 * form and alters a few fields per row; the answer is a map from field name to message, empty when
 * the form is in order. Both levels compare against the same English message constants, so a
 * change of wording has to be made in them as well.
 */
#include "core/mail/account_form_validation.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets QTest store the form in a table column and fetch it back. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(AccountFormInput)

namespace {

using Errors = QMap<QString, QString>;

const QString invalidEmail = u"Enter a valid email address"_s;
const QString passwordRequired = u"Password is required"_s;
const QString hostRequired = u"Required for a custom provider"_s;
const QString invalidPort = u"Enter a valid port"_s;

// A complete, valid form for a generic server; rows change one thing.
AccountFormInput customForm()
{
    // The values go in by position: address, password, provider, then host and port for IMAP and
    // for SMTP. All are strings, so a swapped pair would still compile.
    return { u"anna@example.org"_s, u"secret"_s, u"custom"_s, u"imap.example.org"_s, u"993"_s,
        u"smtp.example.org"_s, u"587"_s };
}

} // namespace

class TestAccountFormValidation : public QObject
{
    Q_OBJECT

private slots:
    void isValidPort_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("lowest") << u"1"_s << true;
        QTest::newRow("highest") << u"65535"_s << true;
        QTest::newRow("blanks around are trimmed") << u" 993\u00A0"_s << true;
        QTest::newRow("leading zeros") << u"0587"_s << true;
        QTest::newRow("zero") << u"0"_s << false;
        QTest::newRow("one past the highest") << u"65536"_s << false;
        QTest::newRow("negative") << u"-993"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blanks only") << u"   "_s << false;
        QTest::newRow("fraction") << u"99.3"_s << false;
        QTest::newRow("letters after digits") << u"993a"_s << false;
        QTest::newRow("inner blank") << u"9 93"_s << false;
        // Twenty digits do not fit into 64 bits; the number has to be refused, not wrapped round
        // into the valid range.
        QTest::newRow("far too many digits") << u"99999999999999999999"_s << false;
        QTest::newRow("Arabic-Indic digits are no number") << u"\u0669\u0669\u0663"_s << false;
    }

    void isValidPort()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(_isValidPort(text), expected);
    }

    void validate_data()
    {
        QTest::addColumn<AccountFormInput>("input");
        QTest::addColumn<Errors>("expected");

        QTest::newRow("complete custom form") << customForm() << Errors {};
        {
            AccountFormInput input = customForm();
            input.email = u"  "_s;
            input.password.clear();
            QTest::newRow("blank address and empty password")
                << input << Errors { { u"email"_s, invalidEmail }, { u"password"_s, passwordRequired } };
        }
        {
            AccountFormInput input = customForm();
            input.email = u"anna.example.org"_s;
            QTest::newRow("address without @") << input << Errors { { u"email"_s, invalidEmail } };
        }
        {
            AccountFormInput input = customForm();
            input.password = u"   "_s;
            // Only an empty password is an error. Blanks count as characters here, while an
            // address or a host made of blanks is treated as missing.
            QTest::newRow("a password of blanks is accepted") << input << Errors {};
        }
        {
            AccountFormInput input = customForm();
            input.imapHost = u" \t"_s;
            input.smtpHost.clear();
            input.imapPort = u"0"_s;
            input.smtpPort.clear();
            QTest::newRow("custom: hosts required, ports checked even when empty")
                << input
                << Errors { { u"imapHost"_s, hostRequired }, { u"imapPort"_s, invalidPort },
                       { u"smtpHost"_s, hostRequired }, { u"smtpPort"_s, invalidPort } };
        }
        {
            AccountFormInput input = customForm();
            input.provider = u"gmail"_s;
            input.imapHost.clear();
            input.smtpHost.clear();
            input.imapPort.clear();
            input.smtpPort.clear();
            QTest::newRow("known provider: no hosts or ports needed") << input << Errors {};
        }
        {
            AccountFormInput input = customForm();
            input.provider = u"yandex"_s;
            input.imapPort = u"65536"_s;
            input.smtpPort = u"65535"_s;
            // IMAP is one past the highest port and SMTP is the highest, so exactly one error is
            // expected: a known provider lets a port be left empty, but not be wrong.
            QTest::newRow("known provider: a typed port is still checked")
                << input << Errors { { u"imapPort"_s, invalidPort } };
        }
        {
            AccountFormInput input = customForm();
            input.provider = u"outlook"_s;
            input.smtpPort = u" "_s;
            QTest::newRow("known provider: a port of blanks is not empty")
                << input << Errors { { u"smtpPort"_s, invalidPort } };
        }
    }

    void validate()
    {
        QFETCH(AccountFormInput, input);
        QFETCH(Errors, expected);
        QCOMPARE(validateAccountForm(input), expected);
        // The same fields in another language, each in that language's words.
        const Errors arabic = validateAccountForm(input, u"ar");
        // QMap returns its keys sorted, so the two lists can be compared directly.
        QCOMPARE(arabic.keys(), expected.keys());
        for (auto it = arabic.cbegin(); it != arabic.cend(); ++it) {
            QVERIFY(!it.value().isEmpty());
            // A text equal to the English one would show that the translation is missing.
            QVERIFY2(it.value() != expected.value(it.key()), qPrintable(it.value()));
        }
    }

    // The command-line tool answers with the same map, one JSON line per call.
    void mailtool()
    {
        QProcess tool;
        // QStringLiteral puts a prefix on its argument, so the build has to define the path macro
        // as a quoted string.
        tool.start(QStringLiteral(ONDREL_MAILTOOL_PATH), { u"--jsonl"_s });
        QVERIFY2(tool.waitForStarted(), qPrintable(tool.errorString()));
        const QJsonObject valid { { u"fn"_s, u"validateAccountForm"_s }, { u"email"_s, u"a@b.org"_s },
            { u"password"_s, u"x"_s }, { u"provider"_s, u"custom"_s }, { u"imapHost"_s, u"imap.b.org"_s },
            { u"imapPort"_s, u"993"_s }, { u"smtpHost"_s, u"smtp.b.org"_s }, { u"smtpPort"_s, u"587"_s } };
        QJsonObject invalid = valid;
        invalid[u"email"_s] = u"a.b.org"_s;
        invalid[u"password"_s] = QString();
        invalid[u"smtpHost"_s] = u" "_s;
        invalid[u"imapPort"_s] = u"70000"_s;
        QJsonObject missing = valid;
        // A key left out is not the same as an empty string: the third answer is expected to carry
        // an error that names the key, not a map of messages.
        missing.remove(u"smtpPort"_s);
        for (const QJsonObject &call : { valid, invalid, missing })
            tool.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
        // End of input tells the tool that no more calls follow. With the channel left open it
        // could go on waiting for a line, and waitForFinished would give up after 30 seconds.
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
        // trimmed() takes off the final line feed, which would otherwise give split a fourth,
        // empty part.
        const QList<QByteArray> lines = tool.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), 3);

        const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
        // An absent result would also convert to an empty object, so the next comparison alone
        // could not tell a valid form from a failed call.
        QVERIFY(first.contains(u"result"_s));
        QCOMPARE(first.value(u"result"_s).toObject(), QJsonObject());
        const QJsonObject second = QJsonDocument::fromJson(lines[1]).object();
        QCOMPARE(second.value(u"result"_s).toObject(),
            (QJsonObject { { u"email"_s, invalidEmail }, { u"imapPort"_s, invalidPort },
                { u"password"_s, passwordRequired }, { u"smtpHost"_s, hostRequired } }));
        const QJsonObject third = QJsonDocument::fromJson(lines[2]).object();
        QVERIFY(third.value(u"error"_s).toString().contains(u"smtpPort"_s));
    }
};

QTEST_GUILESS_MAIN(TestAccountFormValidation)
#include "test_account_form_validation.moc"
