#pragma once

#include <QByteArray>
#include <QCborValue>
#include <QString>
#include <QVariant>

#include <optional>

namespace ondrel {

// A method call as it travels over a channel: a method name and one argument.
struct MethodCall
{
    QString method;
    QCborValue argument;

    // The argument as a Qt value: integers become qlonglong, maps QVariantMap,
    // lists QVariantList, null an invalid QVariant.
    QVariant argumentVariant() const { return argument.toVariant(); }
};

// What came back for a method call.
struct MethodReply
{
    enum class Kind
    {
        Success, // value holds the result (null when there is none)
        Error, // errorCode, errorMessage and errorDetails describe the failure
        NotImplemented, // the other side has no such method (or no handler at all)
    };

    Kind kind = Kind::NotImplemented;
    QCborValue value;
    QString errorCode;
    QString errorMessage;
    QCborValue errorDetails;

    bool isSuccess() const { return kind == Kind::Success; }
    bool isError() const { return kind == Kind::Error; }
    bool isNotImplemented() const { return kind == Kind::NotImplemented; }

    static MethodReply success(const QCborValue &value = QCborValue(QCborValue::Null));
    static MethodReply error(const QString &code, const QString &message,
        const QCborValue &details = QCborValue(QCborValue::Null));
    static MethodReply notImplemented();
};

// The binary encoding used on every method channel, in CBOR:
//   call        [ method name (text), argument ]
//   success     [ 0, value ]
//   error       [ 1, code (text), message (text), details ]
//   not found   zero bytes
namespace MethodCodec {

    QByteArray encodeMethodCall(const MethodCall &call);
    // Empty when the bytes are not a well-formed call.
    std::optional<MethodCall> decodeMethodCall(const QByteArray &bytes);

    QByteArray encodeSuccess(const QCborValue &value = QCborValue(QCborValue::Null));
    QByteArray encodeError(const QString &code, const QString &message,
        const QCborValue &details = QCborValue(QCborValue::Null));
    QByteArray encodeNotImplemented();
    QByteArray encodeReply(const MethodReply &reply);

    // Malformed bytes decode as an error with code malformedReplyCode.
    MethodReply decodeReply(const QByteArray &bytes);

    QString malformedReplyCode();

} // namespace MethodCodec

} // namespace ondrel
