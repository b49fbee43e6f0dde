/*
 * Swaps in its own message handler on construction and puts the earlier one back on destruction.
 * Messages are stored, not passed on to the earlier handler. Captures must not overlap, as they
 * share one static pointer.
 */
#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

// Collects everything written to Qt's message handler while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        // Set before the handler is installed, so that the first message already finds its target.
        s_current = this;
        _previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(_previous);
        s_current = nullptr;
    }

    QStringList lines() const
    {
        QMutexLocker lock(&_mutex);
        return _lines;
    }
    QString all() const { return lines().join(QLatin1Char('\n')); }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (s_current) {
            QMutexLocker lock(&s_current->_mutex);
            s_current->_lines.append(message);
        }
    }

    static inline LogCapture *s_current = nullptr;
    QtMessageHandler _previous = nullptr;
    mutable QMutex _mutex;
    QStringList _lines;
};
