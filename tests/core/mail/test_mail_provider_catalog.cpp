/*
 * Pins down a catalog of mail providers, first as plain data and then through what is built on it.
 * Table-driven tests fix the entries, their order and the lookups that go from an id, an address
 * or an account to an entry or to guessed server settings. The avatar colours come next, then the
 * command-line tool, driven over its standard input, and last the QML components in a real window.
 * The test class has no fields, so the functions can run alone or in any order; the component test
 * installs the app instance it needs and clears it at its end. That test takes its expected
 * colours from providerAvatarColors, whose numbers are fixed separately in avatarColors.
 */
#include "core/mail/mail_provider_info.h"
#include "core/mail/mail_provider_catalog.h"
#include "main/ondrel_mail_app.h"
#include "support/fake_secure_store.h"
#include "support/log_capture.h"
#include "support/quick_find.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The id of the detected entry, or an empty text for none.
QString detectedId(const QString &address)
{
    // No match arrives as a null pointer. Turning it into an empty text lets the rows of
    // detect_data state "none" as an ordinary expected value.
    const MailProviderInfo *entry = detectMailProvider(address);
    return entry ? entry->id : QString();
}

} // namespace

// Qt Test runs the private slots as tests and calls a function ending in _data first, to supply
// the rows for its namesake. A failed QCOMPARE or QVERIFY leaves the current function, so many
// checks below also guard the lines after them, for instance before an optional is dereferenced.
class TestMailProviderCatalog : public QObject
{
    Q_OBJECT

private slots:
    // Every entry in order: identity, look, domain count, server settings and
    // the path of its security page.
    void entries_data()
    {
        // The values of a row are streamed in the order of these columns, and both the streamed
        // type and the QFETCH type must match the declared one. That is why the texts are QString
        // literals, the colours carry a u suffix and an absent fragment is written as QString(). A
        // new column needs a value in each row.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<uint>("color");
        QTest::addColumn<int>("domainCount");
        QTest::addColumn<int>("imapPort");
        QTest::addColumn<QString>("imapSecurity");
        QTest::addColumn<int>("smtpPort");
        QTest::addColumn<QString>("smtpSecurity");
        QTest::addColumn<QString>("pagePath");
        QTest::addColumn<QString>("pageFragment");
        QTest::newRow("gmail") << 0 << u"gmail"_s << u"Gmail"_s << u"gmail"_s << u"G"_s << 0xFFEA4335u << 2
                               << 993 << u"ssl"_s << 587 << u"starttls"_s << u"/apppasswords"_s << QString();
        QTest::newRow("outlook") << 1 << u"outlook"_s << u"Outlook"_s << u"outlook"_s << u"O"_s << 0xFF0A72D1u
                                 << 7 << 993 << u"ssl"_s << 587 << u"starttls"_s << u"/security"_s
                                 << QString();
        // The badge is a single Cyrillic letter given by its code point. It is wrapped in a
        // QString because a bare QChar would not fit the column type.
        QTest::newRow("yandex") << 2 << u"yandex"_s << u"Yandex"_s << u"yandex"_s << QString(QChar(0x042F))
                                << 0xFFFC3F1Du << 7 << 993 << u"ssl"_s << 587 << u"starttls"_s
                                << u"/security/app-passwords"_s << QString();
        QTest::newRow("mailru") << 3 << u"mailru"_s << u"Mail.ru"_s << u"mailru"_s << u"@"_s << 0xFF005FF9u
                                << 5 << 993 << u"ssl"_s << 587 << u"starttls"_s
                                << u"/user/2-step-auth/passwords/"_s << QString();
        QTest::newRow("icloud") << 4 << u"icloud"_s << u"iCloud"_s << u"custom"_s << u"i"_s << 0xFF3693F3u
                                << 3 << 993 << u"ssl"_s << 587 << u"starttls"_s << u"/account/manage"_s
                                << QString();
        // From here on the rows expect port 465 with ssl for sending, where the earlier ones
        // expect 587 with starttls. Port and security mode belong together and have to be changed
        // as a pair.
        QTest::newRow("yahoo") << 5 << u"yahoo"_s << u"Yahoo"_s << u"custom"_s << u"Y!"_s << 0xFF6001D2u << 4
                               << 993 << u"ssl"_s << 465 << u"ssl"_s << u"/account/security"_s << QString();
        QTest::newRow("rambler") << 6 << u"rambler"_s << u"Rambler"_s << u"custom"_s << u"R"_s << 0xFF315EFBu
                                 << 5 << 993 << u"ssl"_s << 465 << u"ssl"_s << u"/settings/mailapps"_s
                                 << QString();
        // The one row with a fragment: the part after # is compared apart from the path, because
        // QUrl::path() does not include it.
        QTest::newRow("zoho") << 7 << u"zoho"_s << u"Zoho"_s << u"custom"_s << u"Z"_s << 0xFFE42527u << 2
                              << 993 << u"ssl"_s << 465 << u"ssl"_s << u"/home"_s
                              << u"security/app_password"_s;
    }
    void entries()
    {
        QFETCH(int, index);
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, provider);
        QFETCH(QString, badge);
        QFETCH(uint, color);
        QFETCH(int, domainCount);
        QFETCH(int, imapPort);
        QFETCH(QString, imapSecurity);
        QFETCH(int, smtpPort);
        QFETCH(QString, smtpSecurity);
        QFETCH(QString, pagePath);
        QFETCH(QString, pageFragment);

        // Eight rows above plus the generic entry, which has its own test. Adding a provider means
        // changing this number, adding a row, and updating the domain sum and the chip count
        // further down.
        QCOMPARE(mailProviders().size(), 9);
        // The row's index is a position in the catalog, so moving an entry fails here even when
        // its contents are unchanged. The quick pick test relies on the same order.
        const MailProviderInfo &entry = mailProviders().at(index);
        QCOMPARE(entry.id, id);
        QCOMPARE(entry.title, title);
        QCOMPARE(entry.provider, provider);
        QCOMPARE(entry.badge, badge);
        QCOMPARE(entry.color, QRgb(color));
        QCOMPARE(entry.domains.size(), domainCount);
        for (const QString &domain : entry.domains) {
            // Domains have to be stored in the form _domainOf returns, trimmed and in lower case.
            // An entry such as "Gmail.com" could not equal the "gmail.com" taken from an address.
            QCOMPARE(domain, domain.trimmed().toLower());
            // An entry is a bare domain with at least one dot, not a pattern and not an address.
            // The message names the offending domain, which the loop would otherwise leave
            // unknown.
            QVERIFY2(domain.contains(u'.') && !domain.contains(u'*') && !domain.contains(u'@'),
                qPrintable(domain));
        }

        QVERIFY(entry.preset.has_value());
        const MailProviderPreset &preset = *entry.preset;
        // The second prefix is for hosts that do not start with "imap"; the check looks at the
        // beginning of the name and leaves the rest of the host open.
        QVERIFY(preset.imapHost.startsWith(u"imap"_s) || preset.imapHost.startsWith(u"outlook."_s));
        QVERIFY(preset.smtpHost.startsWith(u"smtp"_s));
        QCOMPARE(preset.imapPort, imapPort);
        QCOMPARE(preset.imapSecurity, imapSecurity);
        QCOMPARE(preset.smtpPort, smtpPort);
        QCOMPARE(preset.smtpSecurity, smtpSecurity);

        // Checked before the dereference below. The eight entries in the table all need a page,
        // while the generic one must have none.
        QVERIFY(entry.securityPageUrl.has_value());
        const QUrl page(*entry.securityPageUrl);
        QVERIFY2(page.isValid(), qPrintable(*entry.securityPageUrl));
        QCOMPARE(page.scheme(), u"https"_s);
        QVERIFY(!page.host().isEmpty());
        QCOMPARE(page.path(), pagePath);
        QCOMPARE(page.fragment(), pageFragment);

        // The natively supported kinds take their settings from the shared presets.
        const std::optional<MailProviderPreset> native = mailProviderPreset(id);
        // An entry whose kind is "custom" must have no shared preset, and any other must have one.
        // For "gmail" both sides are true; for "icloud" both are false, although its catalog entry
        // does carry server settings. Where both exist they must be equal, so the two sources
        // cannot drift apart.
        QCOMPARE(native.has_value(), provider != u"custom");
        if (native)
            QCOMPARE(*native, preset);
    }

    void genericEntryIsLastAndEmpty()
    {
        // Position matters as well as content: the generic entry is read as the last element,
        // after the eight real providers.
        const MailProviderInfo &other = mailProviders().constLast();
        QCOMPARE(other.id, u"other"_s);
        QCOMPARE(other.title, u"IMAP"_s);
        QCOMPARE(other.provider, u"custom"_s);
        QVERIFY(other.badge.isEmpty());
        QCOMPARE(other.color, QRgb(0xFF6E6A66));
        QVERIFY(other.domains.isEmpty());
        QVERIFY(!other.preset.has_value());
        QVERIFY(!other.securityPageUrl.has_value());
        QVERIFY(other.isGeneric());
    }

    void idsAndDomainsAreUnique()
    {
        QSet<QString> ids;
        QSet<QString> domains;
        for (const MailProviderInfo &entry : mailProviders()) {
            // The test comes before the insert because QSet silently accepts a value it already
            // holds, which would hide a duplicate.
            QVERIFY2(!ids.contains(entry.id), qPrintable(entry.id));
            ids.insert(entry.id);
            for (const QString &domain : entry.domains) {
                // The set spans the whole catalog, not one entry. A domain listed under two
                // providers would make the result of detection depend on the order of the entries.
                QVERIFY2(!domains.contains(domain), qPrintable(domain));
                domains.insert(domain);
            }
        }
        // The domain counts of the eight rows in catalog order, 35 in total. The generic entry
        // adds nothing.
        QCOMPARE(domains.size(), 2 + 7 + 7 + 5 + 3 + 4 + 5 + 2);
    }

    void nativePresetOrder()
    {
        QStringList kinds;
        for (const auto &[kind, preset] : mailProviderPresets())
            kinds << kind;
        // This order differs from the catalog, where outlook is second and mailru fourth. The list
        // compares element by element, so a reordering fails even with the same four kinds.
        QCOMPARE(kinds, (QStringList { u"gmail"_s, u"mailru"_s, u"yandex"_s, u"outlook"_s }));
        // Having server settings in the catalog does not make a provider native: icloud has them
        // there, yet this lookup must stay empty.
        QVERIFY(!mailProviderPreset(u"icloud"_s).has_value());
    }

    void byId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("known") << u"zoho"_s << u"zoho"_s;
        QTest::newRow("generic by its own id") << u"other"_s << u"other"_s;
        QTest::newRow("unknown falls to the generic entry") << u"protonmail"_s << u"other"_s;
        QTest::newRow("case-sensitive") << u"Gmail"_s << u"other"_s;
        QTest::newRow("empty") << QString() << u"other"_s;
        QTest::newRow("provider kind is not an id") << u"custom"_s << u"other"_s;
    }
    void byId()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        // The id is read straight from the result, since this lookup answers with an entry even
        // for unknown or empty input. detectMailProvider differs: it can return null.
        QCOMPARE(mailProviderById(id).id, expected);
    }

    void domainOf_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"anna@example.org"_s << u"example.org"_s;
        // The text after the @ is "  GMail.COM \t". Trimming takes off the blanks and the tab, and
        // lowering gives "gmail.com".
        QTest::newRow("blanks and capitals") << u"Anna@  GMail.COM \t"_s << u"gmail.com"_s;
        QTest::newRow("last @ counts") << u"a@b@Yandex.RU"_s << u"yandex.ru"_s;
        QTest::newRow("ends in @") << u"anna@"_s << QString();
        QTest::newRow("no @") << u"anna.example.org"_s << QString();
        QTest::newRow("only blanks after @") << u"anna@   "_s << QString();
        QTest::newRow("empty") << QString() << QString();
        // Lowering has to work on Unicode letters; a conversion limited to ASCII would leave this
        // domain in capitals.
        QTest::newRow("non-ASCII lowered") << u"x@ПОЧТА.РФ"_s << u"почта.рф"_s;
    }
    void domainOf()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        // QString treats a null text and an empty one as equal, so the rows without a domain do
        // not fix which of the two comes back.
        QCOMPARE(_domainOf(address), expected);
    }

    void detect_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("gmail") << u"anna@gmail.com"_s << u"gmail"_s;
        QTest::newRow("legacy gmail domain") << u"anna@googlemail.com"_s << u"gmail"_s;
        QTest::newRow("upper case and blanks") << u"Anna@ HOTMAIL.com "_s << u"outlook"_s;
        QTest::newRow("two @, last wins") << u"x@gmail.com@mail.ru"_s << u"mailru"_s;
        QTest::newRow("regional yandex") << u"ivan@ya.ru"_s << u"yandex"_s;
        QTest::newRow("icloud legacy") << u"tim@me.com"_s << u"icloud"_s;
        QTest::newRow("yahoo") << u"y@ymail.com"_s << u"yahoo"_s;
        QTest::newRow("rambler") << u"r@lenta.ru"_s << u"rambler"_s;
        QTest::newRow("zoho") << u"z@zohomail.com"_s << u"zoho"_s;
        // Matching takes the whole domain: "mail.gmail.com" is not reduced to its parent. The next
        // row guards the opposite slip, a plain ends-with test that would accept "xgmail.com".
        QTest::newRow("subdomain is not the domain") << u"anna@mail.gmail.com"_s << QString();
        QTest::newRow("suffix only") << u"anna@xgmail.com"_s << QString();
        QTest::newRow("unknown domain") << u"anna@example.org"_s << QString();
        QTest::newRow("ends in @") << u"anna@"_s << QString();
        QTest::newRow("no @") << u"gmail.com"_s << QString();
    }
    void detect()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        QCOMPARE(detectedId(address), expected);
    }

    void forAccount_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        // The rows spell out an order of precedence: a kind that is also a catalog id decides
        // first, then the domain of the address, then the generic entry. Here the yahoo address is
        // ignored because "gmail" already names an entry.
        QTest::newRow("native kind wins over the address") << u"gmail"_s << u"anna@yahoo.com"_s << u"gmail"_s;
        QTest::newRow("native kind without an address") << u"mailru"_s << QString() << u"mailru"_s;
        QTest::newRow("custom uses the address") << u"custom"_s << u"tim@icloud.com"_s << u"icloud"_s;
        QTest::newRow("custom, unknown domain") << u"custom"_s << u"a@example.org"_s << u"other"_s;
        QTest::newRow("custom, subdomain of a known domain")
            << u"custom"_s << u"a@eu.gmail.com"_s << u"other"_s;
        QTest::newRow("empty kind, unknown domain") << QString() << u"a@example.org"_s << u"other"_s;
        QTest::newRow("empty kind, known domain") << QString() << u"a@bk.ru"_s << u"mailru"_s;
        QTest::newRow("unknown kind falls back to the address")
            << u"exchange"_s << u"a@outlook.com"_s << u"outlook"_s;
        // Entries that are not native can be named by id too. "zoho" is found directly, although
        // the address alone would lead to the generic entry.
        QTest::newRow("catalog id of a custom entry") << u"zoho"_s << u"a@example.org"_s << u"zoho"_s;
        // "custom" is the provider value of several entries but the id of none. With no address to
        // fall back on, the result is the generic entry rather than the first custom one.
        QTest::newRow("custom never matches an id") << u"custom"_s << QString() << u"other"_s;
    }
    void forAccount()
    {
        QFETCH(QString, provider);
        QFETCH(QString, address);
        QFETCH(QString, expected);
        QCOMPARE(mailProviderForAccount(provider, address).id, expected);
    }

    void guessPreset_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("domain"); // empty: no preset
        QTest::newRow("plain") << u"anna@example.org"_s << u"example.org"_s;
        QTest::newRow("lowered and trimmed") << u"Anna@ Corp.Example.COM "_s << u"corp.example.com"_s;
        QTest::newRow("last @") << u"a@b@c.io"_s << u"c.io"_s;
        // The guess is built from the domain alone and does not consult the catalog, so a known
        // provider gets the same pattern as any other domain.
        QTest::newRow("known provider still gets a plain guess") << u"a@gmail.com"_s << u"gmail.com"_s;
        // A domain without a dot yields no preset, so no "imap.localhost" is made up.
        QTest::newRow("bare host name") << u"root@localhost"_s << QString();
        QTest::newRow("ends in @") << u"anna@"_s << QString();
        QTest::newRow("no @") << u"example.org"_s << QString();
    }
    void guessPreset()
    {
        QFETCH(QString, address);
        QFETCH(QString, domain);
        const std::optional<MailProviderPreset> preset = guessPresetForDomain(address);
        QCOMPARE(preset.has_value(), !domain.isEmpty());
        // The rows without a preset are finished here; going on would dereference an empty
        // optional.
        if (!preset)
            return;
        // For "Anna@ Corp.Example.COM " this gives imap.corp.example.com on 993 with ssl and
        // smtp.corp.example.com on 587 with starttls. The braces fill the fields by position, so
        // the field order of the preset matters.
        const MailProviderPreset expected { u"imap."_s + domain, 993, u"ssl"_s, u"smtp."_s + domain, 587,
            u"starttls"_s };
        QCOMPARE(*preset, expected);
    }

    void avatarColors()
    {
        const QColor brand = QColor::fromRgba(0xFF005FF9);
        const ProviderAvatarColors light = providerAvatarColors(brand, false);
        QCOMPARE(light.foreground, brand);
        QCOMPARE(light.tile.rgb(), brand.rgb());
        // Alpha is compared as a rounded percentage, since QColor keeps it as an integer and 0.14
        // would not come back exactly. The tile keeps the brand colour in both themes; only its
        // opacity changes, from 14 to 24 percent.
        QCOMPARE(qRound(light.tile.alphaF() * 100), 14);

        const ProviderAvatarColors dark = providerAvatarColors(brand, true);
        // 30 % of the way to white: 0x00 → 77, 0x5F → 143, 0xF9 → 251 (of 255).
        QCOMPARE(dark.foreground.red(), 77);
        QCOMPARE(dark.foreground.green(), 143);
        QCOMPARE(dark.foreground.blue(), 251);
        QCOMPARE(dark.foreground.alpha(), 255);
        QCOMPARE(dark.tile.rgb(), brand.rgb());
        QCOMPARE(qRound(dark.tile.alphaF() * 100), 24);

        QCOMPARE(providerBadgeScale(u"G"_s), 0.46);
        // An empty badge gets the one-character scale. The smaller one is for two characters,
        // which must fit the same tile.
        QCOMPARE(providerBadgeScale(QString()), 0.46);
        QCOMPARE(providerBadgeScale(u"Y!"_s), 0.36);
    }

    // The command-line tool answers both lookups, one JSON line per call.
    void mailtool()
    {
        QProcess tool;
        tool.start(QStringLiteral(ONDREL_MAILTOOL_PATH), { u"--jsonl"_s });
        // Waiting for the start reports a missing or broken program here, with its error text,
        // instead of as absent output later.
        QVERIFY2(tool.waitForStarted(), qPrintable(tool.errorString()));
        const QList<QJsonObject> calls = {
            { { u"fn"_s, u"detectMailProvider"_s }, { u"address"_s, u"Anna@ Yandex.RU "_s } },
            { { u"fn"_s, u"detectMailProvider"_s }, { u"address"_s, u"anna@mail.gmail.com"_s } },
            { { u"fn"_s, u"guessPresetForDomain"_s }, { u"address"_s, u"a@b@Example.ORG"_s } },
            { { u"fn"_s, u"guessPresetForDomain"_s }, { u"address"_s, u"root@localhost"_s } },
            { { u"fn"_s, u"detectMailProvider"_s }, { u"address"_s, 42 } },
        };
        for (const QJsonObject &call : calls)
            tool.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
        // Closing the channel gives the tool the end of its input, the sign that no more calls
        // follow. The wait below is limited to 30 seconds, so a tool that hangs fails the test
        // instead of blocking it.
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(30000));
        // The last call is malformed on purpose, yet the exit code must be 0: a bad call is
        // answered on its own line and does not fail the run.
        QCOMPARE(tool.exitCode(), 0);
        // Trimming removes the final newline, which would otherwise add an empty sixth element to
        // the five answers.
        const QList<QByteArray> lines = tool.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), calls.size());
        QList<QJsonObject> answers;
        for (const QByteArray &line : lines)
            answers << QJsonDocument::fromJson(line).object();

        QCOMPARE(answers[0].value(u"result"_s).toString(), u"yandex"_s);
        // No match must be stated as a JSON null under "result". Checking for the key as well
        // keeps a missing answer from passing as a negative one.
        QVERIFY(answers[1].contains(u"result"_s));
        QVERIFY(answers[1].value(u"result"_s).isNull());
        const QJsonObject preset = answers[2].value(u"result"_s).toObject();
        QCOMPARE(preset,
            (QJsonObject { { u"imapHost"_s, u"imap.example.org"_s }, { u"imapPort"_s, 993 },
                { u"imapSecurity"_s, u"ssl"_s }, { u"smtpHost"_s, u"smtp.example.org"_s },
                { u"smtpPort"_s, 587 }, { u"smtpSecurity"_s, u"starttls"_s } }));
        QVERIFY(answers[3].contains(u"result"_s));
        QVERIFY(answers[3].value(u"result"_s).isNull());
        // The address was sent as the number 42. The error has to name the offending field; its
        // exact wording is left open.
        QVERIFY(answers[4].value(u"error"_s).toString().contains(u"address"_s));
    }

    // Both components in both themes and both reading directions: no QML
    // warning, the badge and status dot drawn by the rules, and chips that
    // flow in centred rows and answer the mouse and the keyboard.
    void componentsLoadAndBehave_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        QTest::newRow("light, left to right") << u"light"_s << u"en"_s;
        QTest::newRow("dark, left to right") << u"dark"_s << u"en"_s;
        QTest::newRow("light, right to left") << u"light"_s << u"ar"_s;
        QTest::newRow("dark, right to left") << u"dark"_s << u"ar"_s;
    }
    void componentsLoadAndBehave()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        // Declared first and so destroyed last: the settings file and the fallback directory
        // inside it outlast the app that uses them.
        QTemporaryDir dir;
        AppDependencies dependencies;
        dependencies.preferences
            = std::make_unique<QSettings>(dir.filePath(u"p.ini"_s), QSettings::IniFormat);
        // Theme and language are written before the dependencies are moved into the app, because
        // the local pointer is empty afterwards.
        dependencies.preferences->setValue(u"theme_mode"_s, theme);
        dependencies.preferences->setValue(u"app_locale"_s, language);
        dependencies.secureStore = std::make_unique<FakeSecureStore>();
        dependencies.fallbackDirectory = dir.filePath(u"f"_s);
        dependencies.systemColorScheme = std::make_unique<SystemColorScheme>();
        OndrelMailApp app(std::move(dependencies));
        OndrelMailApp::setInstance(&app);

        // Created before the engine, so that messages from loading the QML are collected too. They
        // are examined at the very end.
        LogCapture log;
        QQuickView view;
        OndrelMailApp::prepareEngine(view.engine());
        view.resize(400, 500);
        view.setSource(QUrl(u"data:text/plain,"_s));
        // The scene is compiled on the view's own engine, which prepareEngine has already set up,
        // and is placed in that view by hand further down.
        QQmlComponent component(view.engine());
        component.setData(R"(
            import QtQuick
            import Ondrel.Core
            import Ondrel.Accounts
            Rectangle {
                id: root
                width: 400
                height: 500
                color: Theme.surface
                property string lastPick
                LayoutMirroring.enabled: Texts.rightToLeft
                LayoutMirroring.childrenInherit: true
                Row {
                    x: 10
                    y: 10
                    spacing: 12
                    Repeater {
                        model: ["gmail", "yahoo", "other"]
                        ProviderAvatar {
                            required property string modelData
                            objectName: "avatar_" + modelData
                            provider: MailProviders.byId(modelData)
                            size: 50
                            statusColor: modelData === "gmail" ? Qt.rgba(224 / 255, 160 / 255, 0, 1) : "transparent"
                        }
                    }
                }
                ProviderQuickPick {
                    objectName: "quickPick"
                    x: 20
                    y: 100
                    width: 300
                    onPicked: (providerId) => root.lastPick = providerId
                }
            }
        )",
            QUrl(u"qrc:/test/ProviderPieces.qml"_s));
        // Covers compile errors and imports that cannot be resolved, and prints them. Creating an
        // object from a component that is not ready would only give null.
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // Creation is split in two so that the root can be put into the window before
        // completeCreate finishes its initialisation. The caller owns the object; setParentItem
        // sets the visual parent and does not take it over.
        std::unique_ptr<QObject> rootObject(component.beginCreate(view.engine()->rootContext()));
        QVERIFY(rootObject);
        auto *root = qobject_cast<QQuickItem *>(rootObject.get());
        root->setParentItem(view.contentItem());
        component.completeCreate();
        view.show();
        // Sizes, focus and input are checked on a live window, so it has to be on screen first.
        // The short wait after it leaves time for layout and polishing.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::qWait(100);

        // Badges: one character at 0.46 × S, two at 0.36 × S; the generic entry shows the icon.
        const auto badge = [&](const QString &id) { return findItem(root, u"avatar_"_s + id); };
        // Guards the lookups below, which search inside these three items.
        QVERIFY(badge(u"gmail"_s) && badge(u"yahoo"_s) && badge(u"other"_s));
        // The avatars reuse the same object names for their parts, so the search starts at one
        // avatar. From the root it could find the part of another.
        const auto badgeText = [&](const QString &id) { return findItem(badge(id), u"providerBadge"_s); };
        // At size 50 one character gives 0.46 × 50 = 23 pixels, and the two of "Y!" in the next
        // line give 0.36 × 50 = 18.
        QCOMPARE(badgeText(u"gmail"_s)->property("font").value<QFont>().pixelSize(), 23);
        QCOMPARE(badgeText(u"yahoo"_s)->property("font").value<QFont>().pixelSize(), 18);
        QCOMPARE(badgeText(u"gmail"_s)->property("text").toString(), u"G"_s);
        QVERIFY(badgeText(u"gmail"_s)->isVisible());
        QVERIFY(!badgeText(u"other"_s)->isVisible());
        QVERIFY(findItem(badge(u"other"_s), u"providerServerIcon"_s)->isVisible());
        QVERIFY(!findItem(badge(u"gmail"_s), u"providerServerIcon"_s)->isVisible());

        const bool dark = theme == u"dark"_s;
        // The expected colours come from the C++ function, so this shows that the QML side applies
        // the same rule for the current theme. Comparing rgba() brings both sides to 8 bits per
        // channel, which avoids differences in finer precision.
        const ProviderAvatarColors expected = providerAvatarColors(QColor::fromRgba(0xFFEA4335), dark);
        QCOMPARE(badgeText(u"gmail"_s)->property("color").value<QColor>().rgba(), expected.foreground.rgba());
        const QColor tile = findItem(badge(u"gmail"_s), u"providerTile"_s)->property("color").value<QColor>();
        QCOMPARE(tile.rgba(), expected.tile.rgba());
        QCOMPARE(findItem(badge(u"gmail"_s), u"providerTile"_s)->property("radius").toReal(), 15.0);

        // Status dot: 0.3 × S, 2 pixels out past the bottom-right corner; none without a colour.
        QQuickItem *dot = findItem(badge(u"gmail"_s), u"providerStatusDot"_s);
        QVERIFY(dot->isVisible());
        QCOMPARE(dot->width(), 15.0);
        // Works out to 37 on both axes. The right-to-left rows expect the same x, so mirroring
        // must not move the dot to the left corner.
        QCOMPARE(dot->x(), 50.0 - 15.0 + 2.0);
        QCOMPARE(dot->y(), 50.0 - 15.0 + 2.0);
        QCOMPARE(dot->property("color").value<QColor>().rgba(), qRgb(0xE0, 0xA0, 0x00));
        QVERIFY(!findItem(badge(u"yahoo"_s), u"providerStatusDot"_s)->isVisible());

        // Quick pick: one chip per provider except the generic one, in centred rows.
        QQuickItem *pick = findItem(root, u"quickPick"_s);
        QVERIFY(pick);
        QVERIFY(!findItem(pick, u"providerChip_other"_s));
        QList<QQuickItem *> chips;
        for (const MailProviderInfo &entry : mailProviders()) {
            if (entry.isGeneric())
                continue;
            QQuickItem *chip = findItem(pick, u"providerChip_"_s + entry.id);
            QVERIFY2(chip, qPrintable(entry.id));
            chips << chip;
        }
        // The nine entries less the generic one. They were collected in catalog order, which the
        // checks on the first two chips depend on.
        QCOMPARE(chips.size(), 8);
        // Grouping by y recovers the rows from the layout. The map sorts its keys, so the last key
        // is the top of the lowest row.
        QMap<qreal, QList<QQuickItem *>> rows;
        for (QQuickItem *chip : chips) {
            QVERIFY(chip->x() >= 0 && chip->x() + chip->width() <= pick->width());
            rows[chip->y()] << chip;
        }
        QVERIFY2(rows.size() > 1, "300 pixels are too narrow for one row");
        // The component is exactly as tall as its rows, with no space left below the last one.
        QCOMPARE(pick->height(), rows.lastKey() + rows.last().first()->height());
        for (const QList<QQuickItem *> &row : std::as_const(rows)) {
            qreal left = pick->width();
            qreal right = 0;
            for (QQuickItem *chip : row) {
                left = qMin(left, chip->x());
                right = qMax(right, chip->x() + chip->width());
            }
            // The free space left of the row must equal that on its right, with half a pixel
            // allowed for rounding. In a width of 300, a row from 20 to 280 has 20 on both sides.
            QVERIFY(qAbs(left - (pick->width() - right)) <= 0.5);
        }
        // The first provider starts the first row: at the left, or at the right when mirrored.
        QQuickItem *gmail = chips.first();
        QQuickItem *outlook = chips.at(1);
        // Both chips must share a row, otherwise comparing their x positions would say nothing
        // about the reading direction.
        QCOMPARE(gmail->y(), outlook->y());
        QCOMPARE(gmail->x() > outlook->x(), language == u"ar"_s);

        for (QQuickItem *chip : std::as_const(chips)) {
            // Accessible.name is an attached property, which property() cannot read. QQmlProperty
            // resolves it, and needs the chip's QML context to look up the name Accessible.
            const QString name = QQmlProperty::read(chip, u"Accessible.name"_s, qmlContext(chip)).toString();
            QVERIFY2(!name.isEmpty(), qPrintable(chip->objectName()));
            // Strong focus means focus by Tab as well as by click. The steps below need both: the
            // click on zoho gives the starting point for the Tab keys.
            QCOMPARE(chip->property("focusPolicy").toInt(), int(Qt::StrongFocus));
        }

        // Pressing a chip reports its id; so does the keyboard, from the chip
        // the Tab keys lead to (the chips are in catalog order: ... icloud,
        // yahoo, rambler, zoho).
        QQuickItem *zoho = findItem(pick, u"providerChip_zoho"_s);
        // mouseClick expects window coordinates, so the centre of the chip is mapped from its own
        // coordinates to the scene.
        QTest::mouseClick(&view, Qt::LeftButton, {},
            zoho->mapToScene(QPointF(zoho->width() / 2, zoho->height() / 2)).toPoint());
        QCOMPARE(root->property("lastPick").toString(), u"zoho"_s);
        // Retries for a while instead of checking once. The focus has to be settled before the
        // next key, since keys are sent to the window and go to whichever item holds it.
        QTRY_VERIFY(zoho->hasActiveFocus());
        QQuickItem *rambler = findItem(pick, u"providerChip_rambler"_s);
        QTest::keyClick(&view, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(rambler->hasActiveFocus());
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(root->property("lastPick").toString(), u"rambler"_s);
        QQuickItem *icloud = findItem(pick, u"providerChip_icloud"_s);
        // Two steps back from rambler: the first reaches yahoo, the second icloud. Space is then
        // tried here because Return was covered on rambler.
        QTest::keyClick(&view, Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(&view, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(icloud->hasActiveFocus());
        QTest::keyClick(&view, Qt::Key_Space);
        QCOMPARE(root->property("lastPick").toString(), u"icloud"_s);

        // Messages about the test scene carry its address, which ends in .qml, so this filter
        // catches them along with others that mention QML. It runs after the clicks and keys to
        // include warnings from the handlers.
        const QStringList warnings = log.lines().filter(u"qml"_s, Qt::CaseInsensitive);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
        // Deletes the scene while the app instance is still set. Left to the end of the scope, it
        // would outlive the next line. The instance is then cleared because the app is a local
        // object about to be destroyed.
        rootObject.reset();
        OndrelMailApp::setInstance(nullptr);
    }
};

// Supplies main() with the application object that the window test needs. The moc file is included
// at the end because the Q_OBJECT class is defined in this source file and must be complete before
// it.
QTEST_MAIN(TestMailProviderCatalog)
#include "test_mail_provider_catalog.moc"
