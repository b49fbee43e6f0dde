#pragma once

#include <QObject>

#include <memory>

// Whether the operating system asks applications for a dark look, and when
// that changes. Windows: the personalisation setting for apps; Linux: the
// desktop portal's colour-scheme setting (light when there is no portal).
class SystemColorScheme : public QObject
{
    Q_OBJECT

public:
    // The platform's own watcher.
    static std::unique_ptr<SystemColorScheme> createForPlatform(QObject *parent = nullptr);

    explicit SystemColorScheme(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    bool prefersDark() const { return _prefersDark; }

    // For the platform watchers (and tests): records a new reading.
    void setPrefersDark(bool dark)
    {
        if (dark == _prefersDark)
            return;
        _prefersDark = dark;
        emit changed();
    }

signals:
    void changed();

private:
    bool _prefersDark = false;
};
