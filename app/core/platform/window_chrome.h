#pragma once

// Keeps the host window's native title bar in the colours of the current
// theme. One instance sits at the root of the window's content; whenever the
// theme's brightness or page background changes it tells the host once, with
// a "setChrome" call on the "ondrel/window" channel.

#include "channel/binary_messenger.h"

#include <QColor>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

class WindowChromeSync : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(QColor pageColor READ pageColor WRITE setPageColor NOTIFY pageColorChanged)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY textColorChanged)

public:
    explicit WindowChromeSync(QObject *parent = nullptr);

    // The messenger the application library was handed by the host; null when
    // no host serves the channel (tests, tools). Instances made afterwards use it.
    static void setHostMessenger(ondrel::BinaryMessenger *messenger);
    // Tests give an instance its own messenger.
    void setMessenger(ondrel::BinaryMessenger *messenger);

    static QString channelName();
    static QString methodName();
    // 0xAARRGGBB, the form the channel carries colours in.
    static std::int64_t argb(const QColor &colour);

    bool dark() const { return m_dark; }
    void setDark(bool dark);
    QColor pageColor() const { return m_pageColor; }
    void setPageColor(const QColor &colour);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &colour);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void darkChanged();
    void pageColorChanged();
    void textColorChanged();

private:
    // Bindings update the properties one by one when the theme changes; the
    // comparison runs once after the whole change, so one flip is one call.
    void _scheduleSync();
    void _sync();

    ondrel::BinaryMessenger *m_messenger = nullptr;
    bool m_dark = false;
    QColor m_pageColor;
    QColor m_textColor;
    bool m_complete = false;
    bool m_syncPending = false;
    struct Sent
    {
        bool dark;
        QRgb pageColor;
    };
    std::optional<Sent> m_lastSent;
};
