// The library's entry: the host calls ondrel_app_main once it has created the
// window and the QML engine.

#include "channel/host_context.h"
#include "channel/startup_trace.h"
#include "core/stores/token_storage.h"
#include "core/platform/window_chrome.h"
#include "main/ondrel_mail_app.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Start-up timing: the first frame the window presents, the moment the saved
// preferences and session are read, and the first frame of the page they
// lead to (sign-in or workspace).
void traceFirstFrames(OndrelMailApp *app, QQuickView *view)
{
    // frameSwapped comes from the render thread; queued to this thread, more
    // than one may arrive before the first is handled.
    auto firstSeen = std::make_shared<bool>(false);
    QObject::connect(view, &QQuickWindow::frameSwapped, view, [firstSeen] {
        if (std::exchange(*firstSeen, true))
            return;
        ondrel::startup_trace::mark("first-frame");
    });
    struct Routed
    {
        bool seen = false;
        bool framed = false;
    };
    auto routed = std::make_shared<Routed>();
    const auto onRoute = [app, view, routed] {
        if (app->route() == OndrelMailApp::Route::Loading || routed->seen)
            return;
        routed->seen = true;
        ondrel::startup_trace::mark("stores-read");
        QObject::connect(view, &QQuickWindow::frameSwapped, view, [routed] {
            if (!std::exchange(routed->framed, true))
                ondrel::startup_trace::mark("page-frame");
        });
    };
    QObject::connect(app, &OndrelMailApp::routeChanged, view, onRoute);
    onRoute();
}

// The preferences and the session are read while the root loads (the
// session on the keychain's own thread). The window is not shown yet: when
// the reading ends within a moment, the window opens straight on the page it
// leads to, rather than drawing the progress page for one frame and the page
// right after. A store that takes longer (a keyring waiting to be unlocked)
// gets the progress page.
void awaitFirstRoute(OndrelMailApp *app)
{
    constexpr int longestWaitMs = 150;
    if (app->route() != OndrelMailApp::Route::Loading)
        return;
    QEventLoop wait;
    QObject::connect(app, &OndrelMailApp::routeChanged, &wait, [&wait, app] {
        if (app->route() != OndrelMailApp::Route::Loading)
            wait.quit();
    });
    QTimer::singleShot(longestWaitMs, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

extern "C" Q_DECL_EXPORT int ondrel_app_main(const ondrel::HostContext *context)
{
    if (!context || context->abi != ondrel::HostContext::currentAbi || !context->engine || !context->view)
        return 1;

    // The data folders are named after the product, not after the program
    // file (Qt's default): a renamed or repackaged program keeps its session.
    // A session kept under the program file's name by earlier versions moves
    // over once.
    const QString olderFallback = TokenStorage::defaultFallbackDirectory();
    QCoreApplication::setOrganizationName(u"Ondrel"_s);
    QCoreApplication::setApplicationName(u"Ondrel Mail"_s);
    // The desktop entry the launcher's badge and the notifications name.
    QGuiApplication::setDesktopFileName(DesktopNotifier::desktopEntryName());
    TokenStorage::adoptFallbackFiles(olderFallback, TokenStorage::defaultFallbackDirectory());

    // The title-bar colours go to the host over the messenger it handed us.
    WindowChromeSync::setHostMessenger(context->messenger);
    OndrelMailApp::prepareEngine(context->engine);
    // The root lives as long as the engine.
    AppDependencies dependencies;
    dependencies.notifier = DesktopNotifier::createForPlatform();
    auto *app = new OndrelMailApp(std::move(dependencies), context->engine);
    OndrelMailApp::setInstance(app);

    // The title carries the unread count.
    app->attention().setWindow(context->view);
    context->view->setResizeMode(QQuickView::SizeRootObjectToView);
    if (ondrel::startup_trace::enabled())
        traceFirstFrames(app, context->view);
    context->view->setSource(QUrl(u"qrc:/qt/qml/Ondrel/App/main/Main.qml"_s));
    if (context->view->status() != QQuickView::Ready)
        return 1;
    awaitFirstRoute(app);
    return 0;
}
