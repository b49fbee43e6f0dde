/*
 * Sends the theme's brightness and colours to the host as one method call per real change.
 * Property setters store the value and emit their signal; those for brightness and page colour
 * also queue _sync. That runs later from the event loop, compares the state with m_lastSent and
 * calls the host only if it differs. Nothing is queued before componentComplete.
 */
#include "core/platform/window_chrome.h"

#include "channel/method_channel.h"

#include <QCborMap>

using namespace Qt::StringLiterals;

namespace {

// Copied by each instance when it is constructed, so a later change does not reach existing ones.
ondrel::BinaryMessenger *s_hostMessenger = nullptr;

} // namespace

WindowChromeSync::WindowChromeSync(QObject *parent)
    : QObject(parent)
    , m_messenger(s_hostMessenger)
{
}

void WindowChromeSync::setHostMessenger(ondrel::BinaryMessenger *messenger)
{
    s_hostMessenger = messenger;
}

void WindowChromeSync::setMessenger(ondrel::BinaryMessenger *messenger)
{
    m_messenger = messenger;
}

QString WindowChromeSync::channelName()
{
    return u"ondrel/window"_s;
}

QString WindowChromeSync::methodName()
{
    return u"setChrome"_s;
}

std::int64_t WindowChromeSync::argb(const QColor &colour)
{
    // Widened to 64 bits so that the value stays positive: opaque red, 0xffff0000, travels as
    // 4294901760, which a signed 32-bit integer could not hold.
    return static_cast<std::int64_t>(colour.rgba());
}

void WindowChromeSync::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged();
    _scheduleSync();
}

void WindowChromeSync::setPageColor(const QColor &colour)
{
    if (colour == m_pageColor)
        return;
    m_pageColor = colour;
    Q_EMIT pageColorChanged();
    _scheduleSync();
}

void WindowChromeSync::setTextColor(const QColor &colour)
{
    if (colour == m_textColor)
        return;
    m_textColor = colour;
    Q_EMIT textColorChanged();
    // The text colour alone never causes a call; it travels with the next one.
}

void WindowChromeSync::componentComplete()
{
    // Values set while the component was being built were stored without a call; this sends them
    // together.
    m_complete = true;
    _scheduleSync();
}

void WindowChromeSync::_scheduleSync()
{
    // One queued call is enough, since _sync reads the properties only when it runs.
    if (!m_complete || m_syncPending)
        return;
    m_syncPending = true;
    QMetaObject::invokeMethod(this, &WindowChromeSync::_sync, Qt::QueuedConnection);
}

void WindowChromeSync::_sync()
{
    // Cleared before the early returns, or no later change could be queued.
    m_syncPending = false;
    const QRgb page = m_pageColor.rgba();
    // A theme switched to dark and back before this runs equals the last state sent and causes no
    // call.
    if (m_lastSent && m_lastSent->dark == m_dark && m_lastSent->pageColor == page)
        return;
    m_lastSent = Sent{m_dark, page};
    if (!m_messenger)
        return;

    QCborMap argument;
    argument.insert(u"dark"_s, m_dark);
    argument.insert(u"color"_s, static_cast<qint64>(argb(m_pageColor)));
    argument.insert(u"text"_s, static_cast<qint64>(argb(m_textColor)));
    // Not awaited: a host without the channel, or one that refuses the call,
    // leaves the title bar as it is and the application carries on.
    ondrel::MethodChannel channel(m_messenger, channelName());
    channel.invokeMethod(methodName(), QCborValue(argument));
}
