/*
 * Checks method calls and replies at three levels: the codec's bytes alone, channels talking
 * through an in-process messenger, and raw handlers set on the messenger itself. Table slots
 * supply rows that QTest feeds to the test of the same name. Each test that needs a messenger
 * builds its own, so no handlers carry over. Results are read straight after send() or
 * invokeMethod() returns, with no event loop, so these tests depend on delivery and replies
 * happening within the call.
 */
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "channel/method_codec.h"

#include <QCborArray>
#include <QCborMap>
#include <QTest>

using namespace ondrel;

// Lets a MethodReply travel through QVariant as a column of a QTest table. The macro specializes a
// Qt template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(ondrel::MethodReply)

namespace {

// Mixes a boolean, an integer, text, a null and two levels of nesting. The colour is 4279373839,
// above the signed 32-bit maximum of 2147483647, so a decoder that narrowed integers would change
// it.
QCborMap nestedMap()
{
    return QCborMap {
        { QStringLiteral("dark"), true },
        { QStringLiteral("color"), qint64(0xFF12100F) },
        { QStringLiteral("inner"),
            QCborMap { { QStringLiteral("list"),
                QCborArray { 1, QStringLiteral("two"), QCborValue(QCborValue::Null) } } } },
    };
}

} // namespace

// QTest runs the private slots in the order declared. A slot ending in _data is not a test itself;
// it runs before its namesake, which is then called once for each row.
class TestMethodChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void callRoundTrip_data();
    void callRoundTrip();
    void variantArgument_data();
    void variantArgument();
    void replyRoundTrip_data();
    void replyRoundTrip();
    void malformedReply_data();
    void malformedReply();
    void malformedCall_data();
    void malformedCall();

    void unhandledChannelRepliesNotImplemented();
    void callReachesHandlerAndReplyComesBack();
    void replyIsDeliveredExactlyOnce();
    void droppedReplyStillAnswers();
    void handlerCanRemoveItselfWhileRunning();
    void destroyedChannelRemovesItsHandler();
    void undecodableMessageIsAnError();
};

void TestMethodChannel::callRoundTrip_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QCborValue>("argument");

    QTest::newRow("null") << QStringLiteral("m") << QCborValue(QCborValue::Null);
    QTest::newRow("true") << QStringLiteral("m") << QCborValue(true);
    QTest::newRow("false") << QStringLiteral("m") << QCborValue(false);
    QTest::newRow("zero") << QStringLiteral("m") << QCborValue(0);
    // This is 0xFF12100F read as a signed 32-bit number: 4279373839 - 4294967296 = -15593457. It
    // must stay distinct from the positive colour in the nested map.
    QTest::newRow("negative") << QStringLiteral("m") << QCborValue(-15593457);
    // Passing through a double would round this to 9223372036854775808, so the row shows that
    // integers stay integers.
    QTest::newRow("int64 max") << QStringLiteral("m") << QCborValue(std::numeric_limits<qint64>::max());
    QTest::newRow("int64 min") << QStringLiteral("m") << QCborValue(std::numeric_limits<qint64>::min());
    // Cutting this to 32 bits would leave 0xFF12100F, a plausible but wrong value.
    QTest::newRow("above 32 bits") << QStringLiteral("m") << QCborValue(qint64(0x1FF12100F));
    QTest::newRow("fraction") << QStringLiteral("m") << QCborValue(1.5);
    // A null QString still makes a CBOR string, which must not come back as a CBOR null.
    QTest::newRow("empty string") << QStringLiteral("m") << QCborValue(QString());
    QTest::newRow("non-ASCII string")
        << QStringLiteral("m") << QCborValue(QStringLiteral("Привет, café ✓ 😀"));
    QTest::newRow("list") << QStringLiteral("m") << QCborValue(QCborArray { 1, true, QStringLiteral("x") });
    QTest::newRow("empty map") << QStringLiteral("setChrome") << QCborValue(QCborMap());
    QTest::newRow("nested map") << QStringLiteral("setChrome") << QCborValue(nestedMap());
    // An empty name is legal for the codec. Null and empty QStrings compare equal, so either may
    // come back.
    QTest::newRow("empty method name") << QString() << QCborValue(1);
    QTest::newRow("non-ASCII method name") << QStringLiteral("größe") << QCborValue(QCborValue::Null);
}

void TestMethodChannel::callRoundTrip()
{
    QFETCH(QString, method);
    QFETCH(QCborValue, argument);

    const QByteArray bytes = MethodCodec::encodeMethodCall(MethodCall { method, argument });
    const std::optional<MethodCall> decoded = MethodCodec::decodeMethodCall(bytes);
    // QVERIFY returns from the test on failure, so the optional is not dereferenced when decoding
    // gave nothing.
    QVERIFY(decoded.has_value());
    QCOMPARE(decoded->method, method);
    QCOMPARE(decoded->argument, argument);
    // Pins the kind of value as well as its content, for instance false as a boolean and not as
    // zero.
    QCOMPARE(decoded->argument.type(), argument.type());
}

// The expected type has its own column because QVariant equality converts between number types: an
// int 42 equals a 64-bit 42, so comparing values alone would not notice the widening.
void TestMethodChannel::variantArgument_data()
{
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<int>("expectedType");

    QTest::newRow("int becomes a 64-bit integer")
        << QVariant(42) << QVariant(qlonglong(42)) << int(QMetaType::LongLong);
    // The unsigned value has to widen to 4279373839 and not turn into -15593457 on the way.
    QTest::newRow("unsigned colour") << QVariant(0xFF12100Fu) << QVariant(qlonglong(0xFF12100F))
                                     << int(QMetaType::LongLong);
    QTest::newRow("bool") << QVariant(true) << QVariant(true) << int(QMetaType::Bool);
    QTest::newRow("string") << QVariant(QStringLiteral("dark")) << QVariant(QStringLiteral("dark"))
                            << int(QMetaType::QString);
    // Integers inside a list are widened as well, hence the qlonglong in the expected list.
    QTest::newRow("list") << QVariant(QVariantList { 1, QStringLiteral("a") })
                          << QVariant(QVariantList { qlonglong(1), QStringLiteral("a") })
                          << int(QMetaType::QVariantList);
    // 0xFFFFFFFF must arrive as 4294967295; sign extension from 32 bits would make it -1.
    const QVariantMap map { { QStringLiteral("dark"), false },
        { QStringLiteral("color"), qlonglong(0xFFFFFFFF) } };
    QTest::newRow("string-keyed map stays a map")
        << QVariant(map) << QVariant(map) << int(QMetaType::QVariantMap);
}

// Sends a QVariant through two channels that share a name, so the message reaches the receiver's
// handler. The handler records the converted argument and echoes the CBOR value, which lets one
// call check the conversion in both directions.
void TestMethodChannel::variantArgument()
{
    QFETCH(QVariant, input);
    QFETCH(QVariant, expected);
    QFETCH(int, expectedType);

    InProcessMessenger messenger;
    MethodChannel receiver(&messenger, QStringLiteral("test/variant"));
    QVariant received;
    receiver.setMethodCallHandler([&](const MethodCall &call, const MethodResponder &responder) {
        received = call.argumentVariant();
        responder.success(call.argument);
    });

    MethodChannel sender(&messenger, QStringLiteral("test/variant"));
    std::optional<MethodReply> reply;
    sender.invokeMethod(QStringLiteral("echo"), input, [&](const MethodReply &r) { reply = r; });

    // Checked before the value, since the value comparison alone accepts a different number type.
    QCOMPARE(received.typeId(), expectedType);
    QCOMPARE(received, expected);
    QVERIFY(reply.has_value());
    QVERIFY(reply->isSuccess());
    QCOMPARE(reply->value.toVariant(), expected);
}

// The second column tells whether the reply is encoded as no bytes at all. Only "not implemented"
// is, so every success and error, even one carrying nothing, must produce some bytes.
void TestMethodChannel::replyRoundTrip_data()
{
    QTest::addColumn<MethodReply>("reply");
    QTest::addColumn<bool>("encodesEmpty");

    QTest::newRow("success without value") << MethodReply::success() << false;
    QTest::newRow("success with map") << MethodReply::success(nestedMap()) << false;
    // A false value must not be confused with a missing one.
    QTest::newRow("success with false") << MethodReply::success(false) << false;
    QTest::newRow("error without details")
        << MethodReply::error(QStringLiteral("bad_args"), QStringLiteral("expected a map")) << false;
    QTest::newRow("error with details")
        << MethodReply::error(QStringLiteral("e"), QString(), QCborArray { 1, 2 }) << false;
    QTest::newRow("not implemented") << MethodReply::notImplemented() << true;
}

// Compares every field whatever the kind, so decoding must also leave the fields a kind does not
// use equal to those of the reply it started from.
void TestMethodChannel::replyRoundTrip()
{
    QFETCH(MethodReply, reply);
    QFETCH(bool, encodesEmpty);

    const QByteArray bytes = MethodCodec::encodeReply(reply);
    QCOMPARE(bytes.isEmpty(), encodesEmpty);

    const MethodReply decoded = MethodCodec::decodeReply(bytes);
    QCOMPARE(int(decoded.kind), int(reply.kind));
    QCOMPARE(decoded.value, reply.value);
    QCOMPARE(decoded.errorCode, reply.errorCode);
    QCOMPARE(decoded.errorMessage, reply.errorMessage);
    QCOMPARE(decoded.errorDetails, reply.errorDetails);
}

// The rows break a reply in one way each. Arrays start with a tag, 0 for success and 1 for error,
// and the rest must fit that tag. Empty input is absent because it is a valid reply, "not
// implemented".
void TestMethodChannel::malformedReply_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("not CBOR") << QByteArray("\xff\xff\xff", 3);
    QTest::newRow("a bare integer") << QCborValue(0).toCbor();
    QTest::newRow("unknown tag") << QCborValue(QCborArray { 7, 1 }).toCbor();
    QTest::newRow("success without value") << QCborValue(QCborArray { 0 }).toCbor();
    QTest::newRow("error with a numeric code")
        << QCborValue(QCborArray { 1, 5, QStringLiteral("m"), 0 }).toCbor();
    // The first item is a complete, valid success reply, so a decoder that stopped there would
    // accept it. Leftover bytes must make the whole message malformed.
    QTest::newRow("trailing bytes") << (MethodCodec::encodeSuccess(true) + QCborValue(1).toCbor());
    // Takes three bytes off the end of a valid error reply, so the message breaks off inside its
    // last part.
    QTest::newRow("truncated")
        << MethodCodec::encodeError(QStringLiteral("code"), QStringLiteral("message")).chopped(3);
}

// A bad reply is turned into an ordinary error with a code of its own, so a caller handles it
// through the same path as an error sent by the other side.
void TestMethodChannel::malformedReply()
{
    QFETCH(QByteArray, bytes);
    const MethodReply reply = MethodCodec::decodeReply(bytes);
    QVERIFY(reply.isError());
    QCOMPARE(reply.errorCode, MethodCodec::malformedReplyCode());
}

// A call must be an array of exactly two elements, a text name and an argument. Leaving out the
// argument is malformed, while an explicit null is accepted, as callRoundTrip shows. Empty bytes
// are malformed here, unlike in a reply.
void TestMethodChannel::malformedCall_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not CBOR") << QByteArray("\x9f", 1);
    QTest::newRow("a string") << QCborValue(QStringLiteral("setChrome")).toCbor();
    QTest::newRow("method name not text") << QCborValue(QCborArray { 1, QCborMap() }).toCbor();
    QTest::newRow("no argument") << QCborValue(QCborArray { QStringLiteral("setChrome") }).toCbor();
    QTest::newRow("extra element") << QCborValue(QCborArray { QStringLiteral("a"), 1, 2 }).toCbor();
}

void TestMethodChannel::malformedCall()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!MethodCodec::decodeMethodCall(bytes).has_value());
}

void TestMethodChannel::unhandledChannelRepliesNotImplemented()
{
    InProcessMessenger messenger;
    MethodChannel channel(&messenger, QStringLiteral("nobody/listens"));
    int replies = 0;
    // Starts as a success so that the last check cannot pass unless the callback replaced it.
    MethodReply reply = MethodReply::success();
    channel.invokeMethod(QStringLiteral("anything"), QCborValue(1), [&](const MethodReply &r) {
        ++replies;
        reply = r;
    });
    // The caller must hear back once even though nobody listens, or it would wait for an answer
    // that never comes.
    QCOMPARE(replies, 1);
    QVERIFY(reply.isNotImplemented());
}

// Follows calls through a handler that doubles its argument or, for "fail", returns an error with
// all three parts filled in. The list of seen methods proves that each call arrived once and in
// order.
void TestMethodChannel::callReachesHandlerAndReplyComesBack()
{
    InProcessMessenger messenger;
    MethodChannel host(&messenger, QStringLiteral("ondrel/test"));
    MethodChannel other(&messenger, QStringLiteral("ondrel/other"));
    QStringList seen;
    host.setMethodCallHandler([&](const MethodCall &call, const MethodResponder &responder) {
        seen.append(call.method);
        if (call.method == QLatin1String("fail"))
            responder.error(QStringLiteral("broken"), QStringLiteral("it broke"), QCborValue(3));
        else
            responder.success(call.argument.toInteger() * 2);
    });
    QVERIFY(messenger.hasHandler(QStringLiteral("ondrel/test")));
    // Creating a channel does not register anything; only setting a handler does.
    QVERIFY(!messenger.hasHandler(QStringLiteral("ondrel/other")));

    // A second channel object with the host's name reaches the host's handler, because the
    // messenger finds handlers by name.
    MethodChannel client(&messenger, QStringLiteral("ondrel/test"));
    std::optional<MethodReply> doubled;
    // The argument goes out as 21 and has to come back as 21 * 2 = 42.
    client.invokeMethod(QStringLiteral("double"), QCborValue(21), [&](const MethodReply &r) { doubled = r; });
    QVERIFY(doubled && doubled->isSuccess());
    QCOMPARE(doubled->value.toInteger(), 42);

    std::optional<MethodReply> failed;
    client.invokeMethod(QStringLiteral("fail"), QCborValue(), [&](const MethodReply &r) { failed = r; });
    QVERIFY(failed && failed->isError());
    QCOMPARE(failed->errorCode, QStringLiteral("broken"));
    QCOMPARE(failed->errorMessage, QStringLiteral("it broke"));
    QCOMPARE(failed->errorDetails.toInteger(), 3);

    // A call without a callback is still delivered.
    client.invokeMethod(QStringLiteral("fire"), QCborValue(1));
    // "fire" had no callback, yet it must be recorded like the other two.
    QCOMPARE(
        seen, (QStringList { QStringLiteral("double"), QStringLiteral("fail"), QStringLiteral("fire") }));
}

// Copies of a responder share one answer. The first call on either of them wins, and the later
// error and "not implemented" are dropped without reaching the client.
void TestMethodChannel::replyIsDeliveredExactlyOnce()
{
    InProcessMessenger messenger;
    MethodChannel host(&messenger, QStringLiteral("ondrel/twice"));
    host.setMethodCallHandler([](const MethodCall &, const MethodResponder &responder) {
        const MethodResponder copy = responder;
        copy.success(QStringLiteral("first"));
        responder.error(QStringLiteral("late"), QStringLiteral("ignored"));
        copy.notImplemented();
        // A failure here returns only from the lambda, but QTest still records it against the
        // test.
        QVERIFY(responder.answered());
    });

    MethodChannel client(&messenger, QStringLiteral("ondrel/twice"));
    QList<MethodReply> replies;
    client.invokeMethod(QStringLiteral("m"), QCborValue(), [&](const MethodReply &r) { replies.append(r); });
    QCOMPARE(replies.size(), 1);
    QVERIFY(replies.first().isSuccess());
    QCOMPARE(replies.first().value.toString(), QStringLiteral("first"));
}

// Covers the two ways a raw handler can leave without answering: dropping its reply object for
// good, or keeping a copy for later. The first must yield an empty reply, the second must yield
// nothing until the copy is used.
void TestMethodChannel::droppedReplyStillAnswers()
{
    InProcessMessenger messenger;
    BinaryMessenger::Reply kept;
    messenger.setMessageHandler(
        QStringLiteral("raw"), [&](const QByteArray &, const BinaryMessenger::Reply &reply) {
            kept = reply; // answered later
        });
    messenger.setMessageHandler(
        QStringLiteral("silent"), [](const QByteArray &, const BinaryMessenger::Reply &) {});

    QList<QByteArray> silentReplies;
    messenger.send(QStringLiteral("silent"), QByteArrayLiteral("x"),
        [&](const QByteArray &bytes) { silentReplies.append(bytes); });
    // Exactly one empty reply is expected, which the codec reads as "not implemented". An empty
    // list would mean that the sender was never told.
    QCOMPARE(silentReplies, QList<QByteArray> { QByteArray() });

    QList<QByteArray> laterReplies;
    messenger.send(QStringLiteral("raw"), QByteArrayLiteral("x"),
        [&](const QByteArray &bytes) { laterReplies.append(bytes); });
    // The kept copy holds the automatic empty reply back after the handler has returned.
    QVERIFY(laterReplies.isEmpty());
    kept(QByteArrayLiteral("answer"));
    // The second answer must be ignored.
    kept(QByteArrayLiteral("again"));
    // Letting go of the copy after it has answered must not add an empty reply to the list, which
    // the comparison below would show.
    kept = nullptr;
    QCOMPARE(laterReplies, QList<QByteArray> { QByteArrayLiteral("answer") });
}

// The handler clears its own registration and then goes on to use its arguments, so the messenger
// has to keep the running function and the reply usable until it returns.
void TestMethodChannel::handlerCanRemoveItselfWhileRunning()
{
    InProcessMessenger messenger;
    int calls = 0;
    messenger.setMessageHandler(
        QStringLiteral("once"), [&](const QByteArray &message, const BinaryMessenger::Reply &reply) {
            ++calls;
            messenger.setMessageHandler(QStringLiteral("once"), {});
            reply(message + "!");
        });

    QList<QByteArray> replies;
    const auto collect = [&](const QByteArray &bytes) { replies.append(bytes); };
    messenger.send(QStringLiteral("once"), QByteArrayLiteral("a"), collect);
    messenger.send(QStringLiteral("once"), QByteArrayLiteral("b"), collect);
    QCOMPARE(calls, 1);
    // The first message is answered as "a!". The second finds no handler, so it gets an empty
    // reply and the count stays at one.
    QCOMPARE(replies, (QList<QByteArray> { QByteArrayLiteral("a!"), QByteArray() }));
}

void TestMethodChannel::destroyedChannelRemovesItsHandler()
{
    InProcessMessenger messenger;
    {
        // The inner scope ends the channel while the messenger lives on. If the handler stayed
        // registered, later messages would still be delivered on behalf of a channel that no
        // longer exists.
        MethodChannel host(&messenger, QStringLiteral("ondrel/scoped"));
        host.setMethodCallHandler(
            [](const MethodCall &, const MethodResponder &responder) { responder.success(); });
        QVERIFY(messenger.hasHandler(QStringLiteral("ondrel/scoped")));
    }
    QVERIFY(!messenger.hasHandler(QStringLiteral("ondrel/scoped")));
}

// Sends raw bytes beneath the channel layer, which a MethodChannel client would always encode
// properly. The receiving channel must answer with an error itself and not call the handler with a
// half-read call.
void TestMethodChannel::undecodableMessageIsAnError()
{
    InProcessMessenger messenger;
    MethodChannel host(&messenger, QStringLiteral("ondrel/strict"));
    bool handlerRan = false;
    host.setMethodCallHandler([&](const MethodCall &, const MethodResponder &responder) {
        handlerRan = true;
        responder.success();
    });

    QByteArray replyBytes;
    messenger.send(QStringLiteral("ondrel/strict"), QByteArrayLiteral("not cbor at all"),
        [&](const QByteArray &bytes) { replyBytes = bytes; });
    QVERIFY(!handlerRan);
    // Had the callback never run, the bytes would still be empty and decode as "not implemented",
    // so the error check also proves that a reply came.
    const MethodReply reply = MethodCodec::decodeReply(replyBytes);
    QVERIFY(reply.isError());
    QCOMPARE(reply.errorCode, MethodChannel::malformedCallCode());
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc output is included
// below it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestMethodChannel)
#include "test_method_channel.moc"
