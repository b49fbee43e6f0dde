// Renders the client's screens in both themes, several languages and window
// sizes, and writes each as a PNG, for people to look at.
//
//   ui_screenshots OUTPUT_DIR [SCENE...]      (default: every scene below)

#include "core/messages/sidebar_model.h"
#include "core/stores/local_mail_store.h"
#include "core/stores/storing_mail_repository.h"
#include "core/stores/token_storage.h"
#include "main/ondrel_mail_app.h"
#include "support/app_profile.h"
#include "support/demo_session.h"
#include "support/fake_secure_store.h"
#include "support/quick_find.h"
#include "workspace/mail_shell_state.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// The scene table fills this by position, so the order of the fields is part of its format: a new
// field belongs at the end, with a default, or existing rows would take on other meanings.
struct Scene
{
    // Compared whole with the names on the command line, so "compose" does not also select
    // "compose-reply". It also begins the file name of the picture.
    QString name;
    // Brings the fresh window into the state to capture.
    std::function<void(OndrelMailApp &, QQuickView &)> prepare;
    // Decides the address the client is given before `setup` runs: the demo service when true, a
    // loopback port otherwise. One wanted scene with this set is enough for main to start the
    // service.
    bool needsService = false; // runs against the local service with demo data
    // Each size is a separate run with its own profile, client and window, not a resize. With the
    // default two sizes, two themes and three languages a scene yields 2 x 2 x 3 = 12 pictures.
    QList<QSize> sizes { { 1440, 1000 }, { 800, 600 } };
    // Changes what the client starts with (a saved session, another service).
    std::function<void(AppDependencies &)> setup = {};
};

// For scenes about reading or writing one message, which use 1100 x 800 as the smaller window in
// place of 800 x 600.
const QList<QSize> readingSizes { { 1440, 1000 }, { 1100, 800 } };

// Keeps the event loop running until the condition holds, for at most ten seconds. The scenes
// ignore the result, so a state that is never reached costs the full wait and the window is then
// captured as it stands.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 10000);
}

// Not owned: points at the service object in main, which sets it before any scene runs. The
// functions below use it without a null check.
DemoService *demoService = nullptr;
QString serviceDatabase; // the demo service's SQLite file

// A stand-in for the service for the states the real one does not show on
// request: "hang" accepts requests and never answers; "empty" answers every
// request with an empty page.
class StubService : public QTcpServer
{
public:
    enum Mode
    {
        Hang,
        Empty
    };
    // Port 0 lets the system pick a free port, so two stubs can run side by side; baseUrl() reads
    // the chosen port back.
    explicit StubService(Mode mode)
        : _mode(mode)
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so take them until none is
            // left.
            while (QTcpSocket *socket = nextPendingConnection()) {
                // The socket is the context object of its own handler, so the handler goes away
                // together with the socket.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    // A hanging stub still reads the bytes but writes nothing and leaves the
                    // connection open, which keeps the client waiting instead of failing.
                    // Otherwise the blank line that ends the HTTP headers is what triggers the
                    // answer; path and method play no part.
                    if (_mode == Hang || !request.contains("\r\n\r\n"))
                        return;
                    const QByteArray body = R"({"data":[],"next_cursor":null})";
                    // The connection stays open after the answer, so the client depends on
                    // Content-Length to know where the body ends. It is computed from the body,
                    // here 30 bytes, and follows along if the body is edited.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                });
            }
        });
    }
    QString baseUrl() const { return u"http://127.0.0.1:%1"_s.arg(serverPort()); }

private:
    Mode _mode;
};

// A saved session, so the client opens on the workspace against `baseUrl`.
std::function<void(AppDependencies &)> signedInAt(std::function<QString()> baseUrl)
{
    // The address is asked for when the setup runs, not when the scene table is built. A stub
    // server created inside `baseUrl` therefore starts listening only if its scene is captured.
    return [baseUrl](AppDependencies &dependencies) {
        auto store = std::make_unique<FakeSecureStore>();
        store->values.insert(QString::fromLatin1(TokenStorage::tokenKey), u"saved-session-token"_s);
        // The session has to be in the store before this move; afterwards the dependencies own it
        // and `store` is null.
        dependencies.secureStore = std::move(store);
        // Replaces the address main put there, whatever the scene's needsService says.
        dependencies.baseUrl = baseUrl();
    };
}

// Runs SQL against the demo service's database (states the service only
// reaches over time or never through its API).
void updateServiceDatabase(const char *sql)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(serviceDatabase.toUtf8().constData(), &db) == SQLITE_OK) {
        // The running service works on the same file. Instead of failing at once on its lock, wait
        // up to five seconds for it to be released.
        sqlite3_busy_timeout(db, 5000);
        char *error = nullptr;
        // Runs all statements in the string, separated by semicolons, and stops at the first that
        // fails. The message is allocated by SQLite and must go back through sqlite3_free, which
        // accepts null when there was no error.
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
            fprintf(stderr, "service database: %s\n", error ? error : "?");
        sqlite3_free(error);
    }
    // Outside the branch because sqlite3_open normally hands out a handle even when it fails, and
    // that one has to be closed as well.
    sqlite3_close(db);
}

// Finds a descendant at any depth by the exact name of its class; an object of a derived class
// does not match. Helps where the object has no name to search for.
QObject *childOfClass(QObject *parent, const char *className)
{
    // Lets callers pass on the result of a failed lookup or conversion without checking it first.
    if (!parent)
        return nullptr;
    const QList<QObject *> children = parent->findChildren<QObject *>();
    for (QObject *child : children)
        if (qstrcmp(child->metaObject()->className(), className) == 0)
            return child;
    return nullptr;
}

// Signed in to the demo service, the unified inbox loaded.
void openWorkspace(OndrelMailApp &app, QQuickView &view)
{
    demoService->signIn(app);
    // The list is looked up anew on each check, because it may not exist until the workspace has
    // replaced the sign-in screen. A positive count means that rows have arrived, not just that
    // the view is there.
    waitFor([&] {
        QQuickItem *list = findItem(view.rootObject(), u"messageListView"_s);
        return list && list->property("count").toInt() > 0;
    });
}

MailShellState *workspaceState(QQuickView &view)
{
    // Null as long as the window holds no item of this name, so it also serves as a test for
    // whether the workspace has opened.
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
    // Gives the index among the rows now visible, which is the number selectRow takes, or -1. It
    // is worked out again after each page because loading changes the rows.
    auto rowOf = [&] {
        const QList<MessageListItem> &rows = state->list()->visibleModel()->items();
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (rows[i].subject.startsWith(subject))
                return int(i);
        return -1;
    };
    // Ends when a row matches or the list has no further page, so a misspelt subject loads the
    // whole list before the message below is printed.
    while (rowOf() < 0 && !state->list()->atEnd()) {
        state->list()->load(false);
        // One page at a time: without this wait the loop would ask again while the previous page
        // is still on its way.
        waitFor([&] { return !state->list()->loadingMore(); });
    }
    const int row = rowOf();
    if (row < 0) {
        fprintf(stderr, "no demo message starts with %s\n", qPrintable(subject));
        return;
    }
    QMetaObject::invokeMethod(state->reader(), "selectRow", Q_ARG(int, row));
    // Selecting only starts the process; the message is there once the optional holds a value. The
    // original view must not be switched on before that.
    waitFor([&] { return state->reader()->selectedMessage().has_value(); });
    if (html) {
        QMetaObject::invokeMethod(state->reader(), "toggleHtml");
        // The view opens and lays the page out.
        QQuickItem *loader = findItem(view.rootObject(), u"htmlBodyLoader"_s);
        // A loop of its own because a page may take longer than waitFor allows: the limit here is
        // 20 seconds instead of 10.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // The Loader is found once, but its item is read on each pass, since it stays null
            // until the Loader has created the view.
            QObject *body = loader ? loader->property("item").value<QObject *>() : nullptr;
            if (body && body->property("loaded").toBool())
                break;
        }
        QTest::qWait(300);
    }
}

// Signed in, the background fill let run to the end of the demo inbox, then
// `query` typed into the search field as a user types it.
void searchWholeStore(OndrelMailApp &app, QQuickView &view, const QString &query)
{
    openWorkspace(app, view);
    MailShellState *state = workspaceState(view);
    if (!state)
        return;
    state->fill()->setPace(std::chrono::milliseconds(0));
    // Both conditions are needed: a fill that has not begun is inactive too, and the count keeps
    // the wait from ending at that point.
    waitFor([&] { return state->fill()->storedCount() > 300 && !state->fill()->active(); });
    QQuickItem *field = findItem(view.rootObject(), u"titleSearchField"_s);
    // The search field sits in the title bar or in the list column. The first may exist while
    // hidden, so being found is not enough and its visibility decides.
    if (!field || !field->isVisible())
        field = findItem(view.rootObject(), u"columnSearchField"_s);
    if (!field) {
        fprintf(stderr, "no search field\n");
        return;
    }
    // Mouse events take window coordinates, so the centre of the field is mapped from its own. A
    // field of 200 x 40 placed at (100, 10) is clicked at (200, 30). The click gives it the focus
    // that the keys below rely on.
    QTest::mouseClick(&view, Qt::LeftButton, {},
        field->mapToScene(QPointF(field->width() / 2, field->height() / 2)).toPoint());
    // Keys go to the window, which passes them to the focused item, with 30 ms before each: at
    // least 210 ms for "invoice". toLatin1() gives 0 for a character outside Latin-1, so the query
    // has to stay within it.
    for (const QChar letter : query)
        QTest::keyClick(&view, letter.toLatin1(), Qt::NoModifier, 30);
    QTest::qWait(400);
}

// A saved session whose service no longer answers, with the store as an
// earlier run left it: the mailboxes, their folders, the first pages of the
// inbox and its first messages opened.
void storedFromAnEarlierRun(AppDependencies &dependencies)
{
    // Runs before the client is created, with a temporary API client and repository of its own. It
    // leaves behind a filled store in the profile's directory and the saved session that goes with
    // it.
    const QString email = demoService->email.toString();
    // Opened for the same address that is saved under emailKey below; the two must agree for the
    // client to come back to this mailbox owner's store.
    std::shared_ptr<LocalMailStore> store
        = LocalMailStore::open(dependencies.fallbackDirectory.value_or(QString()), email);
    // Declared ahead of the API client because both of its callbacks hold it by reference: one
    // hands the token out, the other clears it. It is empty during the sign-in request and used by
    // the requests after it.
    std::optional<QString> token;
    ApiClient api([&] { return token; }, [&] { token.reset(); }, demoService->baseUrl());
    token = waitTask(api.loginPassword(email, demoService->password, QString())).token;
    StoringMailRepository repository(api, [&] { return store.get(); });
    // The results of listFolders are dropped on purpose: the calls are made for what the
    // repository writes to the store on the way.
    for (const MailAccount &account : waitTask(repository.listAccounts()))
        waitTask(repository.listFolders(account.id));
    std::optional<QString> cursor;
    // The first request has no cursor and starts at the top; each later one continues from the
    // nextCursor of the page before.
    for (int page = 0; page < 4; ++page) {
        const MessagePage rows = waitTask(repository.listInbox(cursor));
        // The inbox rows are put into the store here explicitly, under the scope of the unified
        // inbox.
        store->putRows(LocalMailStore::inboxScope(), rows.items);
        if (page == 0) {
            // Fetching a message in full is what counts as having opened it. The second bound
            // covers a page with fewer than three rows.
            for (qsizetype i = 0; i < 3 && i < rows.items.size(); ++i)
                waitTask(repository.getMessage(rows.items[i].id));
        }
        cursor = rows.nextCursor;
    }
    auto secrets = std::make_unique<FakeSecureStore>();
    secrets->values.insert(QString::fromLatin1(TokenStorage::tokenKey), u"saved-session-token"_s);
    secrets->values.insert(QString::fromLatin1(TokenStorage::emailKey), email);
    dependencies.secureStore = std::move(secrets);
    // The scene needs the demo service to fill the store, yet the client itself is sent to another
    // address. What it then shows has to come from the store.
    dependencies.baseUrl = u"http://127.0.0.1:9"_s;
}

// Signed in, then a click on the item of that name (a sidebar entry, say).
void openFromWorkspace(OndrelMailApp &app, QQuickView &view, const QString &name)
{
    openWorkspace(app, view);
    QQuickItem *target = findShownItem(view.rootObject(), name);
    // Only reported: the picture is still taken and shows the workspace without the click.
    if (!target) {
        fprintf(stderr, "no %s to click\n", qPrintable(name));
        return;
    }
    QTest::mouseClick(&view, Qt::LeftButton, {},
        target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    QTest::qWait(1500); // the page arrives and loads
}

// One of the workspace's own functions (opening a screen or the composer),
// whatever the window size; returns what it returned.
QVariant callShell(QQuickView &view, const char *function, const QVariantList &arguments = {})
{
    QQuickItem *shell = findItem(view.rootObject(), u"mailShell"_s);
    QVariant result;
    // Entries left empty are ignored by invokeMethod, so the function receives just the arguments
    // given. Three is the limit, and further ones are dropped; raise it here, in the loop and in
    // the call together.
    QGenericArgument args[3];
    // Functions written in QML take and return QVariant, whatever is inside. Q_ARG keeps a pointer
    // to the element, so `arguments` has to live until the call is over.
    for (int i = 0; i < arguments.size() && i < 3; ++i)
        args[i] = Q_ARG(QVariant, arguments[i]);
    // invokeMethod finds the function by name at run time and returns false if the name or the
    // arguments do not fit. The result is then an invalid QVariant, which callers see as a null
    // object.
    if (!shell
        || !QMetaObject::invokeMethod(
            shell, function, Q_RETURN_ARG(QVariant, result), args[0], args[1], args[2]))
        fprintf(stderr, "cannot call %s\n", function);
    QTest::qWait(1500); // the page arrives and loads
    return result;
}

// Signed in, then one of the workspace's own functions.
QVariant callWorkspace(
    OndrelMailApp &app, QQuickView &view, const char *function, const QVariantList &arguments = {})
{
    openWorkspace(app, view);
    return callShell(view, function, arguments);
}

QObject *composerState(QQuickView &view)
{
    // Searches from the window's content item, the parent of the root QML object, so that a dialog
    // placed beside the root is found as well. Null means no composer is open, and one scene waits
    // for exactly that.
    QObject *dialog = view.contentItem()->findChild<QObject *>(u"composeDialog"_s);
    return dialog ? dialog->property("state").value<QObject *>() : nullptr;
}

// Attaches files made up on the spot through the composer's file chooser.
void attachSampleFiles(QQuickView &view, QObject *compose)
{
    // Static, so the files outlive this call and stay readable for the composer. One folder serves
    // all runs, each of which writes the files again, and it is removed at exit.
    static QTemporaryDir folder;
    // Sizes in bytes, chosen by unit: 245,760 is 240 KiB, 1,258,291 is about 1.2 MiB and 3,100 is
    // about 3 KiB.
    const QList<QPair<QString, int>> files { { u"Q4 plan.pdf"_s, 245'760 },
        { u"Site photo.jpg"_s, 1'258'291 }, { u"notes.txt"_s, 3'100 } };
    QList<QUrl> urls;
    for (const auto &[name, size] : files) {
        // Closed at the end of each pass, so the contents are on disk before the composer is given
        // the addresses.
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(size, 'x'));
        urls.append(QUrl::fromLocalFile(file.fileName()));
    }
    QMetaObject::invokeMethod(compose, "attach");
    QTest::qWait(300);
    QObject *chooser = compose->property("systemChooser").value<QObject *>();
    // Hands over the files as if they had been picked, since the system's own dialog cannot be
    // driven from here. It needs the chooser that attach() has set up, hence the pause before.
    QMetaObject::invokeMethod(chooser, "accept", Q_ARG(QList<QUrl>, urls));
    // The system's file dialog was opened for the pick: close it.
    if (QObject *fileDialog = childOfClass(view.contentItem(), "QQuickFileDialog"))
        QMetaObject::invokeMethod(fileDialog, "close");
    waitFor([&] { return !compose->property("attaching").toBool(); });
}

// Fills in a new message.
void fillComposer(QObject *compose, const QString &to)
{
    // Properties are set by name, so renaming one in the composer's state still compiles here and
    // only shows in the pictures. Several recipients go into `to` separated by commas, and an
    // empty string leaves the message without one.
    compose->setProperty("to", to);
    compose->setProperty("subject", u"Site visit on Thursday"_s);
    compose->setProperty("body",
        u"Hi Maria,\n\nthe plan and the photos from Monday are attached. "
        "Could we walk through them on Thursday at 10?\n\nAlex"_s);
}

// The add-mailbox wizard with an address typed in on its first step and,
// when `proceed`, continued to the second step for the service it detects.
void openWizard(OndrelMailApp &app, QQuickView &view, const QString &email, bool proceed)
{
    const QVariant page = callWorkspace(app, view, "connectMailbox", { QString() });
    // The workspace function returns the page it opened, and the wizard's state is looked up below
    // that page. If the call failed, the null page gives a null wizard.
    QObject *wizard = childOfClass(page.value<QObject *>(), "AddAccountScreenState");
    if (!wizard) {
        fprintf(stderr, "no wizard\n");
        return;
    }
    // The address has to be in place first, as continuing picks the service from it.
    wizard->setProperty("email", email);
    if (proceed)
        QMetaObject::invokeMethod(wizard, "continueWithEmail");
    QTest::qWait(400);
}

// With a saved session: the workspace as it opens, then the Sent screen.
void openSentFromSavedSession(OndrelMailApp &, QQuickView &view)
{
    // No sign-in here: the client finds the saved session by itself, so the appearance of the
    // workspace is the only thing to wait for.
    waitFor([&] { return workspaceState(view) != nullptr; });
    QMetaObject::invokeMethod(
        workspaceState(view)->navigation(), "openFolderShortcut", Q_ARG(QString, u"sent"_s));
    // A fixed pause, because the three scenes that use this end differently and the hanging one
    // never reaches a state to wait for.
    QTest::qWait(1500); // the first request fails, answers or hangs
}

const QList<Scene> &scenes()
{
    // Built on the first call and kept. Scenes run in this order even when names are given in
    // another, and they share one demo service, so changes a scene makes there are seen by those
    // after it.
    static const QList<Scene> all {
        { u"login"_s,
            [](OndrelMailApp &app, QQuickView &) {
                waitFor([&] { return app.route() == OndrelMailApp::Route::SignIn; });
            } },
        { u"login-password-error"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                waitFor([&] { return app.route() == OndrelMailApp::Route::SignIn; });
                QQuickItem *screen = findItem(view.rootObject(), u"loginScreen"_s);
                QObject *login = screen->property("login").value<QObject *>();
                QMetaObject::invokeMethod(login, "chooseMode", Q_ARG(bool, true));
                login->setProperty("emailInput", u"anna.smith@example"_s);
                // The password is never filled in: the form is submitted with the address alone.
                QMetaObject::invokeMethod(login, "submit", Q_ARG(bool, false));
            } },
        { u"workspace"_s, openWorkspace, true },
        // Text typed into the fields: the search field after "All from this
        // sender", the sign-in form filled in.
        { u"search-typed"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                openMessage(app, view, u"Project timeline"_s);
                QTest::qWait(400);
                if (QQuickItem *button = findShownItem(view.rootObject(), u"senderButton"_s))
                    QTest::mouseClick(&view, Qt::LeftButton, {},
                        button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
                QTest::qWait(400);
            },
            true },
        // The local store: a search over every stored row, the fill under
        // way in the sidebar, and a start without the service.
        { u"store-search"_s,
            [](OndrelMailApp &app, QQuickView &view) { searchWholeStore(app, view, u"invoice"_s); }, true },
        { u"store-filling"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                openWorkspace(app, view);
                MailShellState *state = workspaceState(view);
                // Unlike the search scene this leaves the pace of the fill as it is and stops at
                // 90 stored rows, to catch it before the end.
                waitFor([&] { return state && state->fill()->storedCount() >= 90; });
            },
            true },
        { u"store-offline"_s,
            [](OndrelMailApp &, QQuickView &view) {
                // Waits for rows as well as for the end of loading, because a list that has not
                // started to load is not loading either.
                waitFor([&] {
                    MailShellState *state = workspaceState(view);
                    return state && !state->list()->loading() && state->list()->visibleCount() > 0;
                });
                MailShellState *state = workspaceState(view);
                if (!state)
                    return;
                // The second row, which falls within the three messages that the setup fetched in
                // full. A row further down would have no stored text to show.
                QMetaObject::invokeMethod(state->reader(), "selectRow", Q_ARG(int, 1));
                waitFor([&] { return state->reader()->selectedMessage().has_value(); });
            },
            true, { { 1440, 1000 } }, storedFromAnEarlierRun },
        { u"login-typed"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                waitFor([&] { return app.route() == OndrelMailApp::Route::SignIn; });
                QQuickItem *screen = findItem(view.rootObject(), u"loginScreen"_s);
                QObject *login = screen->property("login").value<QObject *>();
                QMetaObject::invokeMethod(login, "chooseMode", Q_ARG(bool, true));
                login->setProperty("emailInput", u"anna.smith@example.org"_s);
                // Gives the form time to bring up the password field after the change of mode,
                // before it is looked up.
                QTest::qWait(100);
                if (QQuickItem *password = findItem(view.rootObject(), u"passwordField"_s))
                    password->setProperty("text", u"correct horse"_s);
                QTest::qWait(300);
            } },
        // Back to the list from an open message: the first day heading clear of the first row.
        { u"workspace-back-to-list"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                openMessage(app, view, u"Project timeline"_s);
                QTest::qWait(600);
                if (MailShellState *state = workspaceState(view))
                    QMetaObject::invokeMethod(state->reader(), "clear");
                QTest::qWait(800);
            },
            true },
        { u"workspace-drawer"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                openWorkspace(app, view);
                QQuickItem *button = findItem(view.rootObject(), u"drawerButton"_s);
                // The button is hidden where the window has room for the sidebar; the picture then
                // shows the plain workspace.
                if (button && button->isVisible())
                    QTest::mouseClick(&view, Qt::LeftButton, {},
                        button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
            },
            true },
        { u"workspace-folder"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                openWorkspace(app, view);
                MailShellState *state = workspaceState(view);
                auto *accounts = state->navigation()->sidebarModel();
                // The account's id is read from the first sidebar row, so the row has to exist
                // before data() is asked for it.
                waitFor([&] { return accounts->rowCount() > 0; });
                const QString account
                    = accounts->data(accounts->index(0, 0), SidebarModel::AccountIdRole).toString();
                QMetaObject::invokeMethod(state->navigation(), "toggleAccount", Q_ARG(QString, account));
                waitFor([&] { return findItem(view.rootObject(), u"folderRow"_s) != nullptr; });
                QQuickItem *list = findItem(view.rootObject(), u"messageListView"_s);
                // The highlight in the list and the message in the reader are set separately, so
                // both get the same index.
                list->setProperty("currentIndex", 2);
                QMetaObject::invokeMethod(state->reader(), "selectRow", Q_ARG(int, 2));
            },
            true },
        { u"message-text"_s,
            [](OndrelMailApp &app, QQuickView &view) { openMessage(app, view, u"Project timeline"_s); }, true,
            readingSizes },
        { u"message-code"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                openMessage(app, view, u"Your Lumen Bank verification code"_s);
            },
            true, readingSizes },
        { u"message-newsletter"_s,
            [](OndrelMailApp &app, QQuickView &view) { openMessage(app, view, u"Garden Notes"_s); }, true,
            readingSizes },
        { u"message-newsletter-html"_s,
            [](OndrelMailApp &app, QQuickView &view) { openMessage(app, view, u"Garden Notes"_s, true); },
            true, readingSizes },
        { u"compose"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                // The first argument is the id of the message to reply to, empty for a new one;
                // compose-reply below passes a real id.
                callWorkspace(app, view, "openComposer", { QString(), QString() });
            },
            true, readingSizes },
        { u"compose-discard"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                callWorkspace(app, view, "openComposer", { QString(), QString() });
                // The text goes in before the window is closed, since it is the unsent text that
                // makes the client ask.
                if (QObject *dialog = view.contentItem()->findChild<QObject *>(u"composeDialog"_s))
                    if (QObject *compose = dialog->property("state").value<QObject *>())
                        compose->setProperty("body", u"Let's meet on Thursday at"_s);
                view.close(); // asks first: the message is unsent
            },
            true },
        // A message left unsent (Escape), and the composer opened again: the
        // draft is back, and the dialog says so.
        { u"compose-draft-restored"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                callWorkspace(app, view, "openComposer", { QString(), QString() });
                if (QObject *compose = composerState(view))
                    fillComposer(compose, u"maria.lopez@example.com"_s);
                QTest::keyClick(&view, Qt::Key_Escape);
                // The old dialog must be gone before the composer is opened again, or the second
                // call would meet the first dialog.
                waitFor([&] { return composerState(view) == nullptr; });
                QTest::qWait(300);
                // callShell and not callWorkspace: the client is already signed in, and a second
                // sign-in would disturb the state being shown.
                callShell(view, "openComposer", { QString(), QString() });
            },
            true, readingSizes },
        // The list of keys, opened from the title bar's menu.
        { u"shortcuts"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                openWorkspace(app, view);
                if (QQuickItem *button = findShownItem(view.rootObject(), u"titleMenuButton"_s))
                    QTest::mouseClick(&view, Qt::LeftButton, {},
                        button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
                QTest::qWait(600);
                // The open menu is searched for from the content item, as it need not lie below
                // the root object. Invoking the signal by name has the effect of choosing the
                // entry.
                if (QQuickItem *entry = findShownItem(view.contentItem(), u"shortcutsMenuItem"_s))
                    QMetaObject::invokeMethod(entry, "triggered");
                QTest::qWait(600);
            },
            true },
        // Wide, and stacked below the dashboard's breakpoint.
        { u"analytics"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                openWorkspace(app, view);
                QMetaObject::invokeMethod(workspaceState(view), "showAnalytics");
                QTest::qWait(1500);
            },
            true, { { 1440, 1000 }, { 900, 800 } } },
        { u"outgoing"_s,
            [](OndrelMailApp &app, QQuickView &view) { openFromWorkspace(app, view, u"sentShortcut"_s); },
            true },
        { u"settings"_s,
            [](OndrelMailApp &app, QQuickView &view) { callWorkspace(app, view, "openSettings"); }, true },
        { u"accounts"_s,
            [](OndrelMailApp &app, QQuickView &view) { callWorkspace(app, view, "openAccounts"); }, true },
        { u"add-account"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                callWorkspace(app, view, "connectMailbox", { QString() });
            },
            true },
        { u"compose-reply"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                openMessage(app, view, u"Project timeline"_s);
                MailShellState *state = workspaceState(view);
                // No message is selected when the subject was not found or did not load; the
                // composer is then left closed.
                if (state && state->reader()->selectedMessage())
                    callShell(view, "openComposer", { state->reader()->selectedMessage()->id, QString() });
            },
            true, readingSizes },
        { u"compose-attachments"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                callWorkspace(app, view, "openComposer", { QString(), QString() });
                if (QObject *compose = composerState(view)) {
                    fillComposer(compose, u"maria.lopez@example.com, j.chen@example.org"_s);
                    attachSampleFiles(view, compose);
                }
            },
            true, readingSizes },
        { u"compose-error"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                callWorkspace(app, view, "openComposer", { QString(), QString() });
                if (QObject *compose = composerState(view)) {
                    fillComposer(compose, QString()); // no recipient
                    QMetaObject::invokeMethod(compose, "send");
                }
            },
            true, readingSizes },
        // The reply panel at the foot of the pane: full, and compact in a short window.
        { u"reply-panel"_s,
            [](OndrelMailApp &app, QQuickView &view) { openMessage(app, view, u"Project timeline"_s); }, true,
            { { 1440, 1000 }, { 1440, 720 } } },
        { u"outgoing-loading"_s, openSentFromSavedSession, false, { { 1440, 1000 } }, signedInAt([] {
             // Static, because the client connects after the setup has returned; an ordinary local
             // would have stopped listening by then. One server serves all themes and languages of
             // the scene.
             static StubService hanging(StubService::Hang);
             return hanging.baseUrl();
         }) },
        { u"outgoing-error"_s, openSentFromSavedSession, false, { { 1440, 1000 } },
            signedInAt([] { return u"http://127.0.0.1:9"_s; }) },
        { u"outgoing-empty"_s, openSentFromSavedSession, false, { { 1440, 1000 } }, signedInAt([] {
             // Kept alive like the hanging stub above, but answers with a page of no rows.
             static StubService empty(StubService::Empty);
             return empty.baseUrl();
         }) },
        { u"add-account-gmail-choose"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                openWizard(app, view, u"alex.morgan@gmail.com"_s, false);
            },
            true },
        { u"add-account-gmail-credentials"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                openWizard(app, view, u"alex.morgan@gmail.com"_s, true);
            },
            true },
        { u"add-account-mailru-choose"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                openWizard(app, view, u"anna.petrova@mail.ru"_s, false);
            },
            true },
        { u"add-account-mailru-credentials"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                openWizard(app, view, u"anna.petrova@mail.ru"_s, true);
            },
            true },
        { u"add-account-other-choose"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                openWizard(app, view, u"alex@morgan-studio.test"_s, false);
            },
            true },
        { u"add-account-other-credentials"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                openWizard(app, view, u"alex@morgan-studio.test"_s, true);
            },
            true },
        // Puts the demo mailboxes in every state: keep it after the scenes that read mail.
        { u"accounts-statuses"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                openWorkspace(app, view);
                NewMailAccount mailru;
                mailru.email = u"anna.petrova@mail.ru"_s;
                mailru.provider = u"mailru"_s;
                mailru.username = mailru.email;
                mailru.password = u"wrong-password"_s; // the demo service turns this down
                mailru.imapHost = u"imap.mail.ru"_s;
                mailru.imapPort = 993;
                mailru.imapSecurity = u"ssl"_s;
                mailru.smtpHost = u"smtp.mail.ru"_s;
                mailru.smtpPort = 465;
                mailru.smtpSecurity = u"ssl"_s;
                bool created = false;
                // The lambda captures nothing and takes what it needs as parameters. These are
                // kept in the coroutine's frame, whereas captures would vanish with the temporary
                // lambda at the first suspension. Catching everything lets the task finish
                // normally, so `created` is set whether or not the mailbox was new.
                QCoro::connect(
                    [](MailRepository &repository, NewMailAccount account) -> QCoro::Task<> {
                        try {
                            co_await repository.createAccount(std::move(account));
                        } catch (...) {
                            // already there from an earlier run of this scene
                        }
                    }(app.mailRepository(), mailru),
                    &app, [&created] { created = true; });
                waitFor([&] { return created; });
                // Two statements in one call. The disabled mailbox loses its pending change, while
                // the connecting one keeps 'ok' as its next status with the due value set here.
                updateServiceDatabase(
                    "UPDATE mail_accounts SET status = 'disabled', next_status = NULL, status_due_ms = NULL "
                    "WHERE email_address = 'a.morozov@example.net';"
                    "UPDATE mail_accounts SET status = 'connecting', next_status = 'ok', status_due_ms = "
                    "9000000000000 "
                    "WHERE email_address = 'alex@morgan-studio.test';");
                QTest::qWait(3500); // the new mailbox is turned down after the service's delay
                // Opened last, so that the screen loads the statuses after all the changes above.
                callShell(view, "openAccounts");
            },
            true },
        // Removes the demo user's mailboxes: keep it the last scene.
        { u"workspace-welcome"_s,
            [](OndrelMailApp &app, QQuickView &view) {
                openWorkspace(app, view);
                MailShellState *state = workspaceState(view);
                // Counts the deletions under way: they are started together, and the wait below
                // ends when the last has reported back. With no mailboxes it is zero from the
                // start.
                int pending = 0;
                for (const MailAccount &account : state->navigation()->accounts()) {
                    ++pending;
                    QCoro::connect(
                        app.mailRepository().deleteAccount(account.id), &app, [&pending] { --pending; });
                }
                waitFor([&] { return pending == 0; });
                // The deletions went straight to the repository, past the workspace, which has to
                // be told to load its mailboxes again.
                QMetaObject::invokeMethod(state, "reloadAfterAccountChange");
                waitFor([&] { return state->navigation()->noAccounts(); });
            },
            true },
    };
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to exist before any window or event loop is used. Its arguments() leaves out options
    // that Qt itself understands, such as -platform, so these do not end up as the output
    // directory.
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty()) {
        fprintf(stderr, "usage: ui_screenshots OUTPUT_DIR [SCENE...]\n");
        return 2;
    }
    const QDir output(arguments.first());
    QDir().mkpath(output.absolutePath());
    // For "ui_screenshots shots login compose" the directory is "shots" and this holds "login" and
    // "compose". With a directory alone it is empty, which stands for all scenes.
    const QStringList wanted = arguments.mid(1);

    // Declared before the service, so it is destroyed after it and the database file is there for
    // as long as the service object.
    QTemporaryDir serviceFolder;
    serviceDatabase = serviceFolder.filePath(u"service.db"_s);
    DemoService service(u"demo"_s, { u"--db"_s, serviceDatabase });
    demoService = &service;
    // Scenes such as "login" do without the service, so a run of just those neither waits for it
    // nor fails when it cannot start.
    const bool serviceWanted = std::any_of(scenes().begin(), scenes().end(), [&](const Scene &scene) {
        return scene.needsService && (wanted.isEmpty() || wanted.contains(scene.name));
    });
    if (serviceWanted && !service.start()) {
        fprintf(
            stderr, "the local service did not start:\n%s\n", qPrintable(service.process.output.join(u'\n')));
        return 1;
    }

    // ONDREL_SCREENSHOT_LANGUAGES="zh,hi,bn" picks other languages.
    const QString chosenLanguages = qEnvironmentVariable("ONDREL_SCREENSHOT_LANGUAGES");
    // Arabic is among the defaults as the right-to-left case. Empty parts are dropped, so "zh,,hi"
    // gives two languages; a value of commas alone gives none, and the run ends with no pictures.
    const QStringList languages = chosenLanguages.isEmpty() ? QStringList { u"en"_s, u"ru"_s, u"ar"_s }
                                                            : chosenLanguages.split(u',', Qt::SkipEmptyParts);
    const QStringList themes { u"light"_s, u"dark"_s };
    int written = 0;
    for (const Scene &scene : scenes()) {
        // A name that matches no scene is passed over silently; if none matches, the run writes
        // nothing and returns 1.
        if (!wanted.isEmpty() && !wanted.contains(scene.name))
            continue;
        for (const QString &theme : themes) {
            for (const QString &language : languages) {
                for (const QSize &size : scene.sizes) {
                    // A new profile for each picture, so that a draft, session or stored mail from
                    // one run does not show up in the next. The demo service's data is not reset.
                    QTemporaryDir profile;
                    AppDependencies dependencies = profileDependencies(profile,
                        scene.needsService ? demoService->baseUrl() : u"http://127.0.0.1:9"_s, language);
                    // The theme and the scene's setup must come before the client is created,
                    // which takes the dependencies over. Setup runs last so that it can replace
                    // the address and the secure store.
                    dependencies.preferences->setValue(u"theme_mode"_s, theme);
                    if (scene.setup)
                        scene.setup(dependencies);
                    OndrelMailApp app(std::move(dependencies));
                    OndrelMailApp::setInstance(&app);
                    {
                        // The inner block destroys the window and its QML engine before the
                        // instance is cleared and the client goes away, since the QML works with
                        // both.
                        QQuickView view;
                        OndrelMailApp::prepareEngine(view.engine());
                        view.setResizeMode(QQuickView::SizeRootObjectToView);
                        view.resize(size);
                        view.setSource(QUrl(u"qrc:/qt/qml/Ondrel/App/main/Main.qml"_s));
                        // The root comes from the program's own resources and loads at once, so
                        // the status is already final here. A failure ends the whole run, as other
                        // scenes would fail in the same way.
                        if (view.status() != QQuickView::Ready) {
                            fprintf(stderr, "the root QML did not load\n");
                            return 1;
                        }
                        view.show();
                        // The scenes send mouse and key events and wait for items to appear, which
                        // needs a window that is really on screen.
                        if (!QTest::qWaitForWindowExposed(&view)) {
                            fprintf(stderr, "the window was never shown\n");
                            return 1;
                        }
                        scene.prepare(app, view);
                        QTest::qWait(700); // entrance animations and pending requests settle
                        // For example "login-light-en-1440x1000.png". The size is the logical one
                        // asked for; on a scaled display the picture itself has more pixels. An
                        // existing file of that name is overwritten.
                        const QString file = output.filePath(u"%1-%2-%3-%4x%5.png"_s.arg(scene.name, theme,
                            language, QString::number(size.width()), QString::number(size.height())));
                        if (!view.grabWindow().save(file)) {
                            fprintf(stderr, "cannot write %s\n", qPrintable(file));
                            return 1;
                        }
                        ++written;
                    }
                    // Cleared while the client still exists, so the global pointer never refers to
                    // a destroyed one. The next pass sets its own.
                    OndrelMailApp::setInstance(nullptr);
                }
            }
        }
    }
    printf("%d screenshots in %s\n", written, qPrintable(output.absolutePath()));
    // Exit codes: 0 when at least one picture was written, 1 when none was or a step failed, 2 for
    // a missing output directory argument.
    return written > 0 ? 0 : 1;
}
