// Renders the client's screens in both themes, several languages and window
// sizes, and writes each as a PNG, for people to look at.
//
//   ui_screenshots OUTPUT_DIR [SCENE...]      scenes: login (default: all)

#include "features/mail/mail_sidebar.h"
#include "main/ondrel_mail_app.h"
#include "support/demo_session.h"
#include "support/fake_secure_store.h"
#include "support/quick_find.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

struct Scene
{
    QString name;
    // Brings the fresh window into the state to capture.
    std::function<void(OndrelMailApp &, QQuickView &)> prepare;
    bool needsService = false; // runs against the local service with demo data
};

bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 10000);
}

DemoService *demoService = nullptr;

// Signed in to the demo service, the unified inbox loaded.
void openWorkspace(OndrelMailApp &app, QQuickView &view)
{
    demoService->signIn(app);
    waitFor([&] {
        QQuickItem *list = findItem(view.rootObject(), u"messageListView"_s);
        return list && list->property("count").toInt() > 0;
    });
}

const QList<Scene> &scenes()
{
    static const QList<Scene> all{
        {u"login"_s, [](OndrelMailApp &app, QQuickView &) { waitFor([&] { return app.route() == OndrelMailApp::Route::SignIn; }); }},
        {u"login-password-error"_s,
         [](OndrelMailApp &app, QQuickView &view) {
             waitFor([&] { return app.route() == OndrelMailApp::Route::SignIn; });
             QQuickItem *screen = findItem(view.rootObject(), u"loginScreen"_s);
             QObject *login = screen->property("login").value<QObject *>();
             QMetaObject::invokeMethod(login, "chooseMode", Q_ARG(bool, true));
             login->setProperty("emailInput", u"anna.smith@example"_s);
             QMetaObject::invokeMethod(login, "submit", Q_ARG(bool, false));
         }},
        {u"workspace"_s, openWorkspace, true},
        {u"workspace-drawer"_s,
         [](OndrelMailApp &app, QQuickView &view) {
             openWorkspace(app, view);
             QQuickItem *button = findItem(view.rootObject(), u"drawerButton"_s);
             if (button && button->isVisible())
                 QTest::mouseClick(&view, Qt::LeftButton, {},
                                   button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
         },
         true},
        {u"workspace-folder"_s,
         [](OndrelMailApp &app, QQuickView &view) {
             openWorkspace(app, view);
             QQuickItem *shell = findItem(view.rootObject(), u"mailShell"_s);
             QObject *state = shell->property("state").value<QObject *>();
             auto *accounts = state->property("sidebarModel").value<QAbstractItemModel *>();
             waitFor([&] { return accounts->rowCount() > 0; });
             const QString account = accounts->data(accounts->index(0, 0), SidebarModel::AccountIdRole).toString();
             QMetaObject::invokeMethod(state, "toggleAccount", Q_ARG(QString, account));
             waitFor([&] { return findItem(view.rootObject(), u"folderRow"_s) != nullptr; });
             QQuickItem *list = findItem(view.rootObject(), u"messageListView"_s);
             list->setProperty("currentIndex", 2);
             QMetaObject::invokeMethod(state, "selectRow", Q_ARG(int, 2));
         },
         true},
    };
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty()) {
        fprintf(stderr, "usage: ui_screenshots OUTPUT_DIR [SCENE...]\n");
        return 2;
    }
    const QDir output(arguments.first());
    QDir().mkpath(output.absolutePath());
    const QStringList wanted = arguments.mid(1);

    DemoService service;
    demoService = &service;
    const bool serviceWanted = std::any_of(scenes().begin(), scenes().end(), [&](const Scene &scene) {
        return scene.needsService && (wanted.isEmpty() || wanted.contains(scene.name));
    });
    if (serviceWanted && !service.start()) {
        fprintf(stderr, "the local service did not start:\n%s\n", qPrintable(service.process.output.join(u'\n')));
        return 1;
    }

    const QList<QSize> sizes{{1440, 1000}, {800, 600}};
    // ONDREL_SCREENSHOT_LANGUAGES="zh,hi,bn" picks other languages.
    const QString chosenLanguages = qEnvironmentVariable("ONDREL_SCREENSHOT_LANGUAGES");
    const QStringList languages = chosenLanguages.isEmpty() ? QStringList{u"en"_s, u"ru"_s, u"ar"_s}
                                                            : chosenLanguages.split(u',', Qt::SkipEmptyParts);
    const QStringList themes{u"light"_s, u"dark"_s};
    int written = 0;
    for (const Scene &scene : scenes()) {
        if (!wanted.isEmpty() && !wanted.contains(scene.name))
            continue;
        for (const QString &theme : themes) {
            for (const QString &language : languages) {
                for (const QSize &size : sizes) {
                    QTemporaryDir profile;
                    AppDependencies dependencies;
                    dependencies.preferences =
                        std::make_unique<QSettings>(profile.filePath(u"prefs.ini"_s), QSettings::IniFormat);
                    dependencies.preferences->setValue(u"theme_mode"_s, theme);
                    dependencies.preferences->setValue(u"app_locale"_s, language);
                    dependencies.secureStore = std::make_unique<FakeSecureStore>();
                    dependencies.fallbackDirectory = profile.filePath(u"ondrel-mail"_s);
                    // Nothing answers at port 9.
                    dependencies.baseUrl = scene.needsService ? demoService->baseUrl() : u"http://127.0.0.1:9"_s;
                    dependencies.systemColorScheme = std::make_unique<SystemColorScheme>();
                    OndrelMailApp app(std::move(dependencies));
                    OndrelMailApp::setInstance(&app);
                    {
                        QQuickView view;
                        OndrelMailApp::prepareEngine(view.engine());
                        view.setResizeMode(QQuickView::SizeRootObjectToView);
                        view.resize(size);
                        view.setSource(QUrl(u"qrc:/qt/qml/Ondrel/App/main/Main.qml"_s));
                        if (view.status() != QQuickView::Ready) {
                            fprintf(stderr, "the root QML did not load\n");
                            return 1;
                        }
                        view.show();
                        if (!QTest::qWaitForWindowExposed(&view)) {
                            fprintf(stderr, "the window was never shown\n");
                            return 1;
                        }
                        scene.prepare(app, view);
                        QTest::qWait(700); // entrance animations and pending requests settle
                        const QString file = output.filePath(u"%1-%2-%3-%4x%5.png"_s.arg(
                            scene.name, theme, language, QString::number(size.width()), QString::number(size.height())));
                        if (!view.grabWindow().save(file)) {
                            fprintf(stderr, "cannot write %s\n", qPrintable(file));
                            return 1;
                        }
                        ++written;
                    }
                    OndrelMailApp::setInstance(nullptr);
                }
            }
        }
    }
    printf("%d screenshots in %s\n", written, qPrintable(output.absolutePath()));
    return written > 0 ? 0 : 1;
}
