// The library's entry: the host calls ondrel_app_main once it has created the
// window and the QML engine.

#include "channel/host_context.h"
#include "core/window_chrome.h"
#include "main/ondrel_mail_app.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickView>

using namespace Qt::StringLiterals;

extern "C" Q_DECL_EXPORT int ondrel_app_main(const ondrel::HostContext *context)
{
    if (!context || context->abi != ondrel::HostContext::currentAbi || !context->engine || !context->view)
        return 1;

    if (QCoreApplication::organizationName().isEmpty())
        QCoreApplication::setOrganizationName(u"Ondrel"_s);
    if (QCoreApplication::applicationName().isEmpty())
        QCoreApplication::setApplicationName(u"Ondrel Mail"_s);

    // The title-bar colours go to the host over the messenger it handed us.
    WindowChromeSync::setHostMessenger(context->messenger);
    OndrelMailApp::prepareEngine(context->engine);
    // The root lives as long as the engine.
    auto *app = new OndrelMailApp({}, context->engine);
    OndrelMailApp::setInstance(app);

    context->view->setTitle(u"Ondrel"_s);
    context->view->setResizeMode(QQuickView::SizeRootObjectToView);
    context->view->setSource(QUrl(u"qrc:/qt/qml/Ondrel/App/main/Main.qml"_s));
    return context->view->status() == QQuickView::Ready ? 0 : 1;
}
