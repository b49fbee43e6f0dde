/*
 * Receives the application's title bar settings and hands them to the TitleBarLayer. Each call on
 * the channel goes through handleCall, which checks the method and argument, fills in defaults,
 * stores the result in m_chrome and applies it before success is returned. A refused call leaves
 * both the stored values and the layer untouched.
 */
#include "host/chrome_channel.h"

#include <QCborMap>

namespace ondrel::host {

namespace {

    constexpr std::uint32_t defaultCaptionArgb = 0xFF12100F;
    constexpr std::uint32_t defaultTextArgb = 0xFFF5F2EE;

    // Integers of any width count; only their low 32 bits are a colour.
    std::uint32_t colourValue(const QCborMap &map, const QString &key, std::uint32_t fallback)
    {
        const QCborValue value = map.value(key);
        if (!value.isInteger())
            return fallback;
        // For example 0x1FF12100F is cut to 0xFF12100F, and -1 becomes 0xFFFFFFFF.
        return static_cast<std::uint32_t>(static_cast<quint64>(value.toInteger()) & 0xFFFFFFFFu);
    }

} // namespace

ChromeChannel::ChromeChannel(BinaryMessenger *messenger, TitleBarLayer *layer)
    : m_layer(layer)
    , m_channel(messenger, channelName())
{
    m_channel.setMethodCallHandler([this](const MethodCall &call, const MethodResponder &responder) {
        responder.reply(handleCall(call, m_chrome, *m_layer));
    });
}

QString ChromeChannel::channelName()
{
    return QStringLiteral("ondrel/window");
}

QString ChromeChannel::setChromeMethod()
{
    return QStringLiteral("setChrome");
}

MethodReply ChromeChannel::handleCall(const MethodCall &call, TitleBarChrome &chrome, TitleBarLayer &layer)
{
    if (call.method != setChromeMethod())
        return MethodReply::notImplemented();
    if (!call.argument.isMap())
        return MethodReply::error(QStringLiteral("bad_args"), QStringLiteral("expected a map"));

    const QCborMap map = call.argument.toMap();
    const QCborValue dark = map.value(QStringLiteral("dark"));

    // Built afresh and not from the stored values, so a missing or mistyped key returns to its
    // default: {dark: false} alone also resets both colours.
    TitleBarChrome next;
    next.dark = dark.isBool() ? dark.toBool() : true;
    next.captionColour
        = colourReferenceFromArgb(colourValue(map, QStringLiteral("color"), defaultCaptionArgb));
    next.textColour = colourReferenceFromArgb(colourValue(map, QStringLiteral("text"), defaultTextArgb));

    chrome = next;
    layer.apply(chrome);
    return MethodReply::success();
}

} // namespace ondrel::host
