#include "host/host_window.h"

#include "channel/startup_trace.h"
#include "host/platform.h"
#include "host/window_geometry.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QLibrary>
#include <QQmlError>
#include <QQuickWindow>

#include <cstdio>

namespace ondrel::host {

namespace {

    QString oneLine(QString text)
    {
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text.trimmed();
    }

    void reportFailure(const QString &reason)
    {
        const QByteArray line = QByteArrayLiteral("ondrel_mail_desktop: ") + oneLine(reason).toUtf8() + '\n';
        std::fputs(line.constData(), stderr);
        std::fflush(stderr);
    }

    QString applicationLibraryPath()
    {
        return QDir(QCoreApplication::applicationDirPath())
            .filePath(QStringLiteral(ONDREL_APP_LIBRARY_RELATIVE_PATH));
    }

} // namespace

HostWindow::HostWindow() = default;

HostWindow::~HostWindow()
{
    // The engine and the application's objects go before the channel and the
    // messenger they may still talk to while being torn down.
    m_view.reset();
    m_chrome.reset();
    m_titleBar.reset();
}

bool HostWindow::start(const QString &libraryPath, const QByteArrayList &arguments, QString *reason)
{
    createWindow();
    return runApplication(libraryPath, arguments, reason);
}

void HostWindow::createWindow()
{
    m_view = std::make_unique<QQuickView>();
    m_view->setTitle(QString());
    m_view->setIcon(QIcon());
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);

    // The native window exists from here on, still hidden. Its frame is
    // settled before it is placed: the rule's origin and size are those of
    // the outer rectangle, title bar included. Its title bar gets the
    // start-up chrome before the application can change it.
    prepareMainWindow(*m_view);
    const Display display = primaryDisplay();
    placeMainWindow(*m_view, windowGeometry(display.workArea, display.dpi));
    m_titleBar = createTitleBarLayer(*m_view);
    m_chrome = std::make_unique<ChromeChannel>(&m_messenger, m_titleBar.get());
    m_titleBar->apply(m_chrome->chrome());
}

bool HostWindow::runApplication(const QString &libraryPath, const QByteArrayList &arguments, QString *reason)
{
    // Loaded for the rest of the process and never unloaded: types and code of
    // the library stay referenced by Qt's registries until exit.
    QLibrary library(libraryPath);
    if (!library.load()) {
        *reason = QStringLiteral("cannot load the application library: ") + library.errorString();
        return false;
    }
    startup_trace::mark("library-loaded");
    const auto entry = reinterpret_cast<OndrelAppMainFunction>(library.resolve(ONDREL_APP_MAIN_SYMBOL));
    if (!entry) {
        *reason = QStringLiteral("the application library ") + QDir::toNativeSeparators(libraryPath)
            + QStringLiteral(" has no entry point ") + QLatin1String(ONDREL_APP_MAIN_SYMBOL);
        return false;
    }

    m_context.abi = HostContext::currentAbi;
    m_context.engine = m_view->engine();
    m_context.view = m_view.get();
    m_context.messenger = &m_messenger;
    m_context.arguments = arguments;

    const int result = entry(&m_context);
    startup_trace::mark("root-created");
    if (result != 0) {
        *reason = QStringLiteral("the application failed to start (code %1)").arg(result);
        return false;
    }

    // Whatever happened while the entry ran is judged here; only changes after
    // it (a root that loads asynchronously) arrive through the signal.
    connect(m_view.get(), &QQuickView::statusChanged, this, &HostWindow::onStatusChanged);
    switch (m_view->status()) {
    case QQuickView::Null:
        *reason = QStringLiteral("the application created no root");
        return false;
    case QQuickView::Error:
        *reason = QStringLiteral("the application's root could not be created: ") + rootErrors();
        return false;
    case QQuickView::Ready:
        onStatusChanged(QQuickView::Ready);
        break;
    case QQuickView::Loading:
        break; // statusChanged follows
    }
    return true;
}

void HostWindow::onStatusChanged(QQuickView::Status status)
{
    if (m_shown)
        return;
    if (status == QQuickView::Error) {
        Q_EMIT failed(QStringLiteral("the application's root could not be created: ") + rootErrors());
        return;
    }
    if (status != QQuickView::Ready)
        return;
    // The root and its first bindings are complete; the first frame the
    // window presents already shows the application.
    m_shown = true;
    m_view->showNormal();
    startup_trace::mark("window-shown");
}

QString HostWindow::rootErrors() const
{
    QStringList texts;
    const QList<QQmlError> errors = m_view->errors();
    for (const QQmlError &error : errors)
        texts.append(error.toString());
    return texts.isEmpty() ? QStringLiteral("unknown error") : texts.join(QStringLiteral("; "));
}

int runHost(int argc, char **argv)
{
    startup_trace::mark("host-main");
    const PlatformSession platform;
    const QByteArrayList arguments = commandLineArguments(argc, argv);

    QGuiApplication application(argc, argv);
    startup_trace::mark("application-object");

    int exitCode = 0;
    {
        HostWindow window;
        QObject::connect(&window, &HostWindow::failed, &application, [](const QString &reason) {
            reportFailure(reason);
            QCoreApplication::exit(1);
        });

        QString reason;
        if (!window.start(applicationLibraryPath(), arguments, &reason)) {
            reportFailure(reason);
            return 1;
        }
        exitCode = application.exec();
    }
    return exitCode;
}

} // namespace ondrel::host
