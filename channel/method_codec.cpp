/*
 * Translates method calls and replies to CBOR arrays and back. Encoding builds the array directly;
 * decoding first passes the bytes through readEnvelope, then checks element count and types before
 * a MethodCall or MethodReply is built. A bad call yields no value, while a bad reply becomes an
 * ordinary error reply, so the caller has one result type to handle.
 */
#include "channel/method_codec.h"

#include <QCborArray>
#include <QCborStreamReader>

namespace ondrel {

namespace {

    // The first element of a reply, which decodeReply uses to pick the layout. Both ends of a
    // channel must agree on these numbers.
    constexpr qint64 successTag = 0;
    constexpr qint64 errorTag = 1;

    MethodReply malformed(const QString &what)
    {
        return MethodReply::error(MethodCodec::malformedReplyCode(), what);
    }

    // Parses exactly one CBOR item; trailing bytes make the message malformed.
    std::optional<QCborArray> readEnvelope(const QByteArray &bytes)
    {
        QCborStreamReader reader(bytes);
        const QCborValue root = QCborValue::fromCbor(reader);
        if (reader.lastError() != QCborError::NoError || !root.isArray())
            return std::nullopt;
        // Decoding stops after the first item, so an offset short of the size means bytes are left
        // over. The bytes 82 00 F6 are [0, null] and pass with offset 3; with a fourth byte the
        // size is 4 and the message is refused.
        if (reader.currentOffset() != bytes.size())
            return std::nullopt;
        return root.toArray();
    }

} // namespace

MethodReply MethodReply::success(const QCborValue &value)
{
    MethodReply reply;
    reply.kind = Kind::Success;
    reply.value = value;
    return reply;
}

MethodReply MethodReply::error(const QString &code, const QString &message, const QCborValue &details)
{
    MethodReply reply;
    reply.kind = Kind::Error;
    reply.errorCode = code;
    reply.errorMessage = message;
    reply.errorDetails = details;
    return reply;
}

MethodReply MethodReply::notImplemented()
{
    // Relies on NotImplemented being the default kind.
    return MethodReply();
}

namespace MethodCodec {

    QString malformedReplyCode()
    {
        return QStringLiteral("malformed_reply");
    }

    QByteArray encodeMethodCall(const MethodCall &call)
    {
        return QCborValue(QCborArray { call.method, call.argument }).toCbor();
    }

    std::optional<MethodCall> decodeMethodCall(const QByteArray &bytes)
    {
        const std::optional<QCborArray> envelope = readEnvelope(bytes);
        // The argument must be present even when there is none to give: a call without one travels
        // as [name, null], and [name] alone is refused.
        if (!envelope || envelope->size() != 2 || !envelope->at(0).isString())
            return std::nullopt;
        return MethodCall { envelope->at(0).toString(), envelope->at(1) };
    }

    QByteArray encodeSuccess(const QCborValue &value)
    {
        return QCborValue(QCborArray { successTag, value }).toCbor();
    }

    QByteArray encodeError(const QString &code, const QString &message, const QCborValue &details)
    {
        return QCborValue(QCborArray { errorTag, code, message, details }).toCbor();
    }

    QByteArray encodeNotImplemented()
    {
        // The same bytes a messenger answers with when no handler is installed, so both cases
        // decode alike.
        return QByteArray();
    }

    QByteArray encodeReply(const MethodReply &reply)
    {
        switch (reply.kind) {
        case MethodReply::Kind::Success:
            return encodeSuccess(reply.value);
        case MethodReply::Kind::Error:
            return encodeError(reply.errorCode, reply.errorMessage, reply.errorDetails);
        case MethodReply::Kind::NotImplemented:
            break;
        }
        return encodeNotImplemented();
    }

    MethodReply decodeReply(const QByteArray &bytes)
    {
        // Must come before readEnvelope, which would refuse empty bytes and turn a missing method
        // into a malformed reply.
        if (bytes.isEmpty())
            return MethodReply::notImplemented();

        const std::optional<QCborArray> envelope = readEnvelope(bytes);
        if (!envelope || envelope->isEmpty() || !envelope->at(0).isInteger())
            return malformed(QStringLiteral("the reply is not a method reply"));

        const qint64 tag = envelope->at(0).toInteger();
        // Sizes are matched exactly: [0] and [0, 1, 2] fall through to the malformed reply, as
        // does an unknown tag such as 2.
        if (tag == successTag && envelope->size() == 2)
            return MethodReply::success(envelope->at(1));
        if (tag == errorTag && envelope->size() == 4 && envelope->at(1).isString()
            && envelope->at(2).isString())
            return MethodReply::error(
                envelope->at(1).toString(), envelope->at(2).toString(), envelope->at(3));
        return malformed(QStringLiteral("the reply is not a method reply"));
    }

} // namespace MethodCodec

} // namespace ondrel
