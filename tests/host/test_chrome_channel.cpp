/*
 * Checks how the window channel turns a "setChrome" call into title bar colours, what it replies
 * and what it hands to the title bar. A fixture joins an app-side method channel and the host-side
 * chrome channel through one in-process messenger, and a recording layer stands in for the real
 * title bar. The table-driven test first sets a known earlier look, then sends one call per row
 * and compares the reply, the recorded looks and the stored look. Two further tests cover the
 * state before the first call and two successful calls in a row.
 */
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "host/chrome_channel.h"

#include <QCborArray>
#include <QCborMap>
#include <QTest>

using namespace ondrel;
using ondrel::host::ChromeChannel;
using ondrel::host::TitleBarChrome;
using ondrel::host::TitleBarLayer;

// Lets the type travel in a QVariant, which the data table's columns and QFETCH rely on.
Q_DECLARE_METATYPE(TitleBarChrome)

namespace {

// Records what the channel puts on the title bar.
class RecordingLayer final : public TitleBarLayer
{
public:
    void apply(const TitleBarChrome &chrome) override { applied.append(chrome); }
    // Kept in call order, so a test can tell a missing or repeated apply from a single one.
    QList<TitleBarChrome> applied;
};

enum class Outcome
{
    Success,
    BadArgs,
    NotImplemented
};

// The title bar before each case: deliberately not the start-up look, so a
// case that restores defaults and a case that changes nothing differ.
const QCborMap earlierCall {
    { QStringLiteral("dark"), false },
    { QStringLiteral("color"), qint64(0xFF102030) },
    { QStringLiteral("text"), qint64(0xFF405060) },
};
// What earlierCall must be stored as: alpha is dropped and red and blue swap places, so 0xFF102030
// becomes 0x00302010.
const TitleBarChrome earlierChrome { false, 0x00302010, 0x00605040 };
const TitleBarChrome startUpChrome { true, 0x000F1012, 0x00EEF2F5 };

// Member order matters: the channels take pointers to the messenger and the layer, so those are
// declared first and destroyed last.
struct Fixture
{
    InProcessMessenger messenger;
    RecordingLayer layer;
    ChromeChannel chrome { &messenger, &layer };
    MethodChannel app { &messenger, ChromeChannel::channelName() };

    // Returns the reply directly, which works because the callback has to run before invokeMethod
    // returns. The callback captures locals by reference, so a later reply would write to dead
    // variables.
    MethodReply call(const QString &method, const QCborValue &argument)
    {
        std::optional<MethodReply> reply;
        int replies = 0;
        app.invokeMethod(method, argument, [&](const MethodReply &r) {
            ++replies;
            reply = r;
        });
        // QVERIFY can't be used in a function that returns a value, so a missing or second reply
        // ends the whole test program.
        if (replies != 1)
            qFatal("expected exactly one reply, got %d", replies);
        return *reply;
    }
};

} // namespace

namespace QTest {
// Gives QCOMPARE readable failure output. Colours print in hex without leading zeros, so
// 0x000F1012 shows as 0xf1012. The caller frees the returned string, hence qstrdup.
template <> char *toString(const TitleBarChrome &c)
{
    const QByteArray text = QByteArray(c.dark ? "dark" : "light") + " caption 0x"
        + QByteArray::number(c.captionColour, 16) + " text 0x" + QByteArray::number(c.textColour, 16);
    return qstrdup(text.constData());
}
} // namespace QTest

Q_DECLARE_METATYPE(Outcome)

class TestChromeChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsWithTheDefaultLook();
    void setChrome_data();
    void setChrome();
    void laterCallReplacesAllValues();
};

void TestChromeChannel::startsWithTheDefaultLook()
{
    // Constructing the channel registers its handler but leaves the layer untouched. The channel
    // name is spelled out below, so a change to channelName() shows up here.
    Fixture f;
    QCOMPARE(f.chrome.chrome(), startUpChrome);
    QVERIFY(f.layer.applied.isEmpty());
    QVERIFY(f.messenger.hasHandler(QStringLiteral("ondrel/window")));
}

// The expected column is the look stored after the call. For accepted calls it is the start-up
// look overlaid with the usable keys; for refused calls it is earlierChrome, meaning nothing
// changed.
void TestChromeChannel::setChrome_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QCborValue>("argument");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<TitleBarChrome>("expected");

    const auto map = [](std::initializer_list<std::pair<const char *, QCborValue>> entries) {
        QCborMap m;
        for (const auto &[key, value] : entries)
            m.insert(QString::fromLatin1(key), value);
        return QCborValue(m);
    };
    const QString setChrome = QStringLiteral("setChrome");

    QTest::newRow("light frame, white caption, black text")
        << setChrome
        << map({ { "dark", false }, { "color", qint64(0xFFFFFFFF) }, { "text", qint64(0xFF000000) } })
        << Outcome::Success << TitleBarChrome { false, 0x00FFFFFF, 0x00000000 };
    // White and black read the same in either byte order, so this row uses three different bytes:
    // red 20, green 60, blue A0 give 0x00A06020. The absent keys take their defaults.
    QTest::newRow("byte order becomes 0x00BBGGRR")
        << setChrome << map({ { "color", qint64(0xFF2060A0) } }) << Outcome::Success
        << TitleBarChrome { true, 0x00A06020, 0x00EEF2F5 };
    QTest::newRow("alpha dropped: transparent colour")
        << setChrome << map({ { "color", qint64(0x0012100F) } }) << Outcome::Success << startUpChrome;
    QTest::newRow("alpha dropped: opaque colour")
        << setChrome << map({ { "color", qint64(0xFF12100F) }, { "text", qint64(0x80F5F2EE) } })
        << Outcome::Success << startUpChrome;
    // Sign extension makes this 0xFFFFFFFFFF2060A0; the low 32 bits still hold the colour.
    QTest::newRow("colour sent as a negative 32-bit integer")
        << setChrome << map({ { "color", qint64(qint32(0xFF2060A0)) } }) << Outcome::Success
        << TitleBarChrome { true, 0x00A06020, 0x00EEF2F5 };
    // The low half is 0x00FF2060, so red FF, green 20 and blue 60 become 0x006020FF.
    QTest::newRow("64-bit integer: only the low 32 bits")
        << setChrome << map({ { "text", qint64(0x7A00000000FF2060) } }) << Outcome::Success
        << TitleBarChrome { true, 0x000F1012, 0x006020FF };
    QTest::newRow("dark true") << setChrome << map({ { "dark", true } }) << Outcome::Success << startUpChrome;
    QTest::newRow("dark as the integer 1 counts as absent")
        << setChrome << map({ { "dark", 1 } }) << Outcome::Success << startUpChrome;
    // The default is dark, so reading 0 as false would show up as a light frame.
    QTest::newRow("dark as the integer 0 counts as absent")
        << setChrome << map({ { "dark", 0 } }) << Outcome::Success << startUpChrome;
    QTest::newRow("dark as a string counts as absent")
        << setChrome << map({ { "dark", QStringLiteral("false") } }) << Outcome::Success << startUpChrome;
    // One unusable value does not reject the map: dark is still taken from the same call.
    QTest::newRow("colour as a string gives the default")
        << setChrome << map({ { "dark", false }, { "color", QStringLiteral("#FFFFFF") } }) << Outcome::Success
        << TitleBarChrome { false, 0x000F1012, 0x00EEF2F5 };
    // Numerically equal to 0xFFFFFFFF, but a double, so it is not taken as white.
    QTest::newRow("colour as a fraction gives the default")
        << setChrome << map({ { "dark", false }, { "color", 4294967295.0 } }) << Outcome::Success
        << TitleBarChrome { false, 0x000F1012, 0x00EEF2F5 };
    QTest::newRow("other keys are ignored")
        << setChrome << map({ { "dark", false }, { "Color", qint64(0xFFFFFFFF) }, { "border", 3 } })
        << Outcome::Success << TitleBarChrome { false, 0x000F1012, 0x00EEF2F5 };
    QTest::newRow("empty map restores the start-up look")
        << setChrome << QCborValue(QCborMap()) << Outcome::Success << startUpChrome;

    // The list holds a valid map, yet only a map as the argument itself is accepted.
    QTest::newRow("list argument") << setChrome << QCborValue(QCborArray { earlierCall }) << Outcome::BadArgs
                                   << earlierChrome;
    QTest::newRow("string argument") << setChrome << QCborValue(QStringLiteral("dark")) << Outcome::BadArgs
                                     << earlierChrome;
    // Unlike an empty map, a null argument is an error and does not restore the defaults.
    QTest::newRow("no argument") << setChrome << QCborValue(QCborValue::Null) << Outcome::BadArgs
                                 << earlierChrome;
    QTest::newRow("integer argument") << setChrome << QCborValue(1) << Outcome::BadArgs << earlierChrome;

    // The empty map would be a valid argument, so the refusal can only come from the method name,
    // which must match exactly.
    QTest::newRow("method differing in case: setchrome")
        << QStringLiteral("setchrome") << QCborValue(QCborMap()) << Outcome::NotImplemented << earlierChrome;
    QTest::newRow("method differing in case: SetChrome")
        << QStringLiteral("SetChrome") << QCborValue(QCborMap()) << Outcome::NotImplemented << earlierChrome;
    QTest::newRow("another method") << QStringLiteral("setTitle") << QCborValue(QCborMap())
                                    << Outcome::NotImplemented << earlierChrome;
    QTest::newRow("trailing space") << QStringLiteral("setChrome ") << QCborValue(QCborMap())
                                    << Outcome::NotImplemented << earlierChrome;
}

void TestChromeChannel::setChrome()
{
    QFETCH(QString, method);
    QFETCH(QCborValue, argument);
    QFETCH(Outcome, outcome);
    QFETCH(TitleBarChrome, expected);

    Fixture f;
    QVERIFY(f.call(QStringLiteral("setChrome"), earlierCall).isSuccess());
    QCOMPARE(f.chrome.chrome(), earlierChrome);
    // Drops the record of the preparing call, so the checks below count just the call under test.
    f.layer.applied.clear();

    const MethodReply reply = f.call(method, argument);

    switch (outcome) {
    case Outcome::Success:
        QVERIFY(reply.isSuccess());
        QVERIFY(reply.value.isNull());
        // Applied once, with the values stored, before the reply came back.
        QCOMPARE(f.layer.applied, QList<TitleBarChrome> { expected });
        break;
    case Outcome::BadArgs:
        QVERIFY(reply.isError());
        QCOMPARE(reply.errorCode, QStringLiteral("bad_args"));
        QCOMPARE(reply.errorMessage, QStringLiteral("expected a map"));
        QVERIFY(reply.errorDetails.isNull());
        QVERIFY(f.layer.applied.isEmpty());
        break;
    case Outcome::NotImplemented:
        QVERIFY(reply.isNotImplemented());
        QVERIFY(f.layer.applied.isEmpty());
        break;
    }
    // Checked for every outcome: a refused call must leave the stored look as it was.
    QCOMPARE(f.chrome.chrome(), expected);
}

void TestChromeChannel::laterCallReplacesAllValues()
{
    Fixture f;
    QVERIFY(f.call(QStringLiteral("setChrome"), earlierCall).isSuccess());
    QVERIFY(f.call(QStringLiteral("setChrome"), QCborMap { { QStringLiteral("text"), qint64(0xFF000000) } })
                .isSuccess());
    // dark and caption fall back to their defaults, not to the earlier call.
    QCOMPARE(f.chrome.chrome(), (TitleBarChrome { true, 0x000F1012, 0x00000000 }));
    // One apply for each successful call.
    QCOMPARE(f.layer.applied.size(), 2);
}

// Needs no display, since the recording layer replaces the window.
QTEST_GUILESS_MAIN(TestChromeChannel)
#include "test_chrome_channel.moc"
