#pragma once

#include "channel/host_context.h"
#include "channel/in_process_messenger.h"
#include "host/chrome_channel.h"
#include "host/title_bar.h"

#include <QObject>
#include <QQuickView>

#include <memory>

namespace ondrel::host {

// The main window: a hidden QQuickView whose engine runs the application
// library, the messenger the application talks to the host on, and the
// chrome channel. The window is shown once the application's root is ready.
class HostWindow : public QObject
{
    Q_OBJECT

public:
    HostWindow();
    ~HostWindow() override;

    // Creates the window at its start-up geometry, opens the chrome channel,
    // loads the application library and runs its entry. False with a one-line
    // reason when the library cannot be loaded, lacks its entry, or reports a
    // failure.
    bool start(const QString &libraryPath, const QByteArrayList &arguments, QString *reason);

    QQuickView *view() const { return m_view.get(); }
    const ChromeChannel &chromeChannel() const { return *m_chrome; }

Q_SIGNALS:
    // The application's root could not be created after start() returned.
    void failed(const QString &reason);

private:
    void createWindow();
    bool runApplication(const QString &libraryPath, const QByteArrayList &arguments, QString *reason);
    void onStatusChanged(QQuickView::Status status);
    QString rootErrors() const;

    // Declared so that the view (and with it the engine and everything the
    // application built) goes first, and the messenger it talks to last.
    InProcessMessenger m_messenger;
    std::unique_ptr<TitleBarLayer> m_titleBar;
    std::unique_ptr<ChromeChannel> m_chrome;
    std::unique_ptr<QQuickView> m_view;
    HostContext m_context;
    bool m_shown = false;
};

// The whole program: returns the process exit code.
int runHost(int argc, char **argv);

} // namespace ondrel::host
