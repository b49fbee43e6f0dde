// The floor under the client's start-up: the least a Qt Quick program can do
// before its first frame, with the same Qt, graphics settings and window size
// as the client — one rectangle in a window. It writes the same start-up
// lines as the client (ONDREL_STARTUP_TRACE), its first presented frame
// standing for both "first-frame" and "page-frame", so bench_startup times it
// exactly as it times the client:
//
//   bench_startup [RUNS] build/bench_startup_floor     (bench/startup.sh runs both)

#include "channel/startup_trace.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

#include <algorithm>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    ondrel::startup_trace::mark("host-main");
    // As the client's host sets them before its application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication application(argc, argv);
    ondrel::startup_trace::mark("application-object");

    QQuickView view;
    // The client's window: the work area less a 24-pixel margin, at most 1440 x 1000.
    const QRect area = view.screen() ? view.screen()->availableGeometry() : QRect(0, 0, 1440, 1000);
    view.setGeometry(10, 10, std::min(area.width() - 24, 1440), std::min(area.height() - 24, 1000));

    auto framed = std::make_shared<bool>(false);
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [framed] {
        if (std::exchange(*framed, true))
            return;
        ondrel::startup_trace::mark("first-frame");
        ondrel::startup_trace::mark("page-frame");
    });

    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nRectangle { color: \"#f4f5f7\" }", QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root)
        return 1;
    root->setParentItem(view.contentItem());
    root->setSize(view.size());
    view.show();
    ondrel::startup_trace::mark("window-shown");
    return application.exec();
}
