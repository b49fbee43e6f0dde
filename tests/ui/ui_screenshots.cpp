// Renders the client's screens in both themes, several languages and window
// sizes, and writes each as a PNG, for people to look at.
//
//   ui_screenshots OUTPUT_DIR [SCENE...]      (default: every scene below)

#include "features/mail/mail_shell_state.h"
#include "features/mail/mail_sidebar.h"
#include "main/ondrel_mail_app.h"
#include "support/demo_session.h"
#include "support/fake_secure_store.h"
#include "support/quick_find.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

struct Scene
{
    QString name;
    // Brings the fresh window into the state to capture.
    std::function<void(OndrelMailApp &, QQuickView &)> prepare;
    bool needsService = false; // runs against the local service with demo data
    QList<QSize> sizes{{1440, 1000}, {800, 600}};
};

const QList<QSize> readingSizes{{1440, 1000}, {1100, 800}};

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

MailShellState *workspaceState(QQuickView &view)
{
    QQuickItem *shell = findItem(view.rootObject(), u"mailShell"_s);
    return shell ? shell->property("state").value<MailShellState *>() : nullptr;
}

// Opens the first message whose subject starts with `subject`, loading
// further pages until one does; `html` switches the pane to the original view.
void openMessage(OndrelMailApp &app, QQuickView &view, const QString &subject, bool html = false)
{
    openWorkspace(app, view);
    MailShellState *state = workspaceState(view);
    if (!state)
        return;
    auto rowOf = [&] {
        const QList<MessageListItem> &rows = state->visibleModel()->items();
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (rows[i].subject.startsWith(subject))
                return int(i);
        return -1;
    };
    while (rowOf() < 0 && state->hasMorePages()) {
        state->_loadMessages(false);
        waitFor([&] { return !state->loadingMore(); });
    }
    const int row = rowOf();
    if (row < 0) {
        fprintf(stderr, "no demo message starts with %s\n", qPrintable(subject));
        return;
    }
    QMetaObject::invokeMethod(state, "selectRow", Q_ARG(int, row));
    waitFor([&] { return state->selectedMessage().has_value(); });
    if (html) {
        QMetaObject::invokeMethod(state, "toggleHtml");
        // The web engine starts and the page loads. Short waits: the engine
        // needs the event loop turning, not sleeping.
        QQuickItem *loader = findItem(view.rootObject(), u"htmlBodyLoader"_s);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QObject *body = loader ? loader->property("item").value<QObject *>() : nullptr;
            if (body && body->property("loaded").toBool())
                break;
        }
        QTest::qWait(300);
    }
}

// Signed in, then a click on the item of that name (a sidebar entry, say).
void openFromWorkspace(OndrelMailApp &app, QQuickView &view, const QString &name)
{
    openWorkspace(app, view);
    QQuickItem *target = findShownItem(view.rootObject(), name);
    if (!target) {
        fprintf(stderr, "no %s to click\n", qPrintable(name));
        return;
    }
    QTest::mouseClick(&view, Qt::LeftButton, {},
                      target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    QTest::qWait(1500); // the page arrives and loads
}

// Signed in, then one of the workspace's own functions (opening a screen or
// the composer), whatever the window size.
void callWorkspace(OndrelMailApp &app, QQuickView &view, const char *function, const QVariantList &arguments = {})
{
    openWorkspace(app, view);
    QQuickItem *shell = findItem(view.rootObject(), u"mailShell"_s);
    QVariant result;
    QGenericArgument args[3];
    for (int i = 0; i < arguments.size() && i < 3; ++i)
        args[i] = Q_ARG(QVariant, arguments[i]);
    if (!shell || !QMetaObject::invokeMethod(shell, function, Q_RETURN_ARG(QVariant, result), args[0], args[1], args[2]))
        fprintf(stderr, "cannot call %s\n", function);
    QTest::qWait(1500); // the page arrives and loads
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
        {u"message-text"_s, [](OndrelMailApp &app, QQuickView &view) { openMessage(app, view, u"Project timeline"_s); },
         true, readingSizes},
        {u"message-code"_s,
         [](OndrelMailApp &app, QQuickView &view) { openMessage(app, view, u"Your Lumen Bank verification code"_s); },
         true, readingSizes},
        {u"message-newsletter"_s,
         [](OndrelMailApp &app, QQuickView &view) { openMessage(app, view, u"Garden Notes"_s); }, true,
         readingSizes},
        {u"message-newsletter-html"_s,
         [](OndrelMailApp &app, QQuickView &view) { openMessage(app, view, u"Garden Notes"_s, true); }, true,
         readingSizes},
        {u"compose"_s,
         [](OndrelMailApp &app, QQuickView &view) { callWorkspace(app, view, "openComposer", {QString(), QString()}); },
         true, readingSizes},
        {u"compose-discard"_s,
         [](OndrelMailApp &app, QQuickView &view) {
             callWorkspace(app, view, "openComposer", {QString(), QString()});
             if (QObject *dialog = view.contentItem()->findChild<QObject *>(u"composeDialog"_s))
                 if (QObject *compose = dialog->property("state").value<QObject *>())
                     compose->setProperty("body", u"Let's meet on Thursday at"_s);
             view.close(); // asks first: the message is unsent
         },
         true},
        {u"analytics"_s, [](OndrelMailApp &app, QQuickView &view) { openFromWorkspace(app, view, u"analyticsEntry"_s); },
         true, readingSizes},
        {u"outgoing"_s, [](OndrelMailApp &app, QQuickView &view) { openFromWorkspace(app, view, u"sentShortcut"_s); },
         true},
        {u"settings"_s, [](OndrelMailApp &app, QQuickView &view) { callWorkspace(app, view, "openSettings"); }, true},
        {u"accounts"_s, [](OndrelMailApp &app, QQuickView &view) { callWorkspace(app, view, "openAccounts"); }, true},
        {u"add-account"_s,
         [](OndrelMailApp &app, QQuickView &view) { callWorkspace(app, view, "connectMailbox", {QString()}); }, true},
        // Removes the demo user's mailboxes: keep it the last scene.
        {u"workspace-welcome"_s,
         [](OndrelMailApp &app, QQuickView &view) {
             openWorkspace(app, view);
             MailShellState *state = workspaceState(view);
             int pending = 0;
             for (const MailAccount &account : state->accounts()) {
                 ++pending;
                 QCoro::connect(app.mailRepository().deleteAccount(account.id), &app, [&pending] { --pending; });
             }
             waitFor([&] { return pending == 0; });
             QMetaObject::invokeMethod(state, "reloadAfterAccountChange");
             waitFor([&] { return state->noAccounts(); });
         },
         true},
    };
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    // As the host does: the message HTML view's web engine shares OpenGL
    // contexts with Qt Quick (set before the application object exists).
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
#ifdef Q_OS_UNIX
    // The web engine's sandbox does not start as root (screenshot machines only).
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
#endif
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
                for (const QSize &size : scene.sizes) {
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
