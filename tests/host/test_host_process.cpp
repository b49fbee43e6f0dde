// Starts the real host program the way a user does and checks what the
// process does: exit codes, the reason printed on failure, the window it maps
// on an X server, the title-bar hint set through the chrome channel, and the
// exit code after the window is closed.

#include "host/window_geometry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

using ondrel::host::WindowGeometry;

namespace {

enum class Library
{
    Missing,
    NotALibrary,
    WithoutEntry,
    EntryFails,
    Working,
    Real
};

constexpr int startDeadline = 60000; // generous: software rendering on a busy machine
constexpr int finishDeadline = 30000;

const char *fixtureQml = "import QtQuick\nRectangle { color: \"#204060\"; Text { text: \"fixture\" } }\n";

QString fixturePath(Library library)
{
    switch (library) {
    case Library::WithoutEntry:
        return QStringLiteral(FIXTURE_WITHOUT_ENTRY_PATH);
    case Library::EntryFails:
        return QStringLiteral(FIXTURE_FAILING_PATH);
    case Library::Working:
        return QStringLiteral(FIXTURE_WORKING_PATH);
    default:
        return QString();
    }
}

// A program directory laid out like an installation: the host program and
// data/app.so beside it.
struct Installation
{
    QTemporaryDir dir;

    bool prepare(Library library, const QByteArray &qml, QString *problem)
    {
        if (!dir.isValid()) {
            *problem = QStringLiteral("no temporary directory");
            return false;
        }
        const QString program = dir.filePath(QStringLiteral("ondrel_mail_desktop"));
        if (!QFile::copy(QStringLiteral(HOST_PROGRAM_PATH), program)) {
            *problem = QStringLiteral("cannot copy the host program");
            return false;
        }
        if (library == Library::Missing)
            return true;
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        const QString target = dir.filePath(QStringLiteral("data/app.so"));
        if (library == Library::NotALibrary) {
            QFile file(target);
            if (!file.open(QIODevice::WriteOnly) || file.write("this is not a shared library\n") < 0) {
                *problem = QStringLiteral("cannot write the fake library");
                return false;
            }
        } else if (!QFile::copy(fixturePath(library), target)) {
            *problem = QStringLiteral("cannot copy the fixture library");
            return false;
        }
        if (!qml.isNull()) {
            QFile file(dir.filePath(QStringLiteral("data/fixture.qml")));
            if (!file.open(QIODevice::WriteOnly) || file.write(qml) != qml.size()) {
                *problem = QStringLiteral("cannot write the fixture QML");
                return false;
            }
        }
        return true;
    }

    QString program() const { return dir.filePath(QStringLiteral("ondrel_mail_desktop")); }
};

// Isolates a started program from the user's own settings and from any
// real service.
QProcessEnvironment testEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("ONDREL_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
    env.insert(QStringLiteral("QSG_RENDER_LOOP"), QStringLiteral("basic"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QDir(home).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home + QStringLiteral("/runtime"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return env;
}

template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> XcbReply<T> owned(T *reply)
{
    return XcbReply<T>(reply, &std::free);
}

// A private X server of a known size and a client connection to it.
class X11Server
{
public:
    ~X11Server()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    // Empty when it started; otherwise why not.
    QString start(int width, int height)
    {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({ QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
            QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
            QStringLiteral("-nolisten"), QStringLiteral("tcp") });
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start();
        if (!m_server.waitForStarted(10000))
            return QStringLiteral("Xvfb could not be started: ") + m_server.errorString();

        QByteArray number;
        while (!number.contains('\n')) {
            if (!m_server.waitForReadyRead(20000))
                return QStringLiteral("Xvfb reported no display number: ")
                    + QString::fromLocal8Bit(m_server.readAllStandardError());
            number += m_server.readAllStandardOutput();
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

        m_connection = xcb_connect(m_display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return QStringLiteral("cannot connect to Xvfb on ") + m_display;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        return QString();
    }

    const QString &display() const { return m_display; }

    xcb_atom_t atom(const char *name) const
    {
        auto reply = owned(xcb_intern_atom_reply(m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The viewable top-level window of a process, or 0.
    xcb_window_t mappedWindowOf(qint64 pid) const
    {
        const xcb_atom_t pidAtom = atom("_NET_WM_PID");
        auto tree = owned(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
        if (!tree)
            return 0;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const xcb_window_t window = children[i];
            auto attributes = owned(xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            auto property = owned(xcb_get_property_reply(m_connection,
                xcb_get_property(m_connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
            if (property && xcb_get_property_value_length(property.get()) == 4
                && *static_cast<const uint32_t *>(xcb_get_property_value(property.get())) == uint32_t(pid))
                return window;
        }
        return 0;
    }

    WindowGeometry geometry(xcb_window_t window) const
    {
        auto reply
            = owned(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
        if (!reply)
            return WindowGeometry { -1, -1, -1, -1 };
        return WindowGeometry { reply->x, reply->y, reply->width, reply->height };
    }

    QByteArray stringProperty(xcb_window_t window, const char *name) const
    {
        auto reply = owned(xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, window, atom(name), XCB_ATOM_ANY, 0, 64), nullptr));
        if (!reply)
            return QByteArray();
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
            xcb_get_property_value_length(reply.get()));
    }

    // What a window manager sends when the user clicks the close button.
    void requestClose(xcb_window_t window) const
    {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(
            m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

private:
    QProcess m_server;
    QString m_display;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
};

bool xvfbAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

} // namespace

Q_DECLARE_METATYPE(Library)

class TestHostProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failedStart_data();
    void failedStart();
    void windowOpensAndClosesCleanly_data();
    void windowOpensAndClosesCleanly();

private:
    void requireXvfb();
};

void TestHostProcess::requireXvfb()
{
    if (xvfbAvailable())
        return;
    if (qEnvironmentVariableIsSet("CI"))
        QFAIL("Xvfb is required under CI (scripts/install-deps installs it)");
    QSKIP("Xvfb is not installed; the window tests need an X server");
}

void TestHostProcess::failedStart_data()
{
    QTest::addColumn<Library>("library");
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no data/app.so") << Library::Missing << QByteArray()
                                    << QStringLiteral("cannot load the application library");
    QTest::newRow("data/app.so is not a library")
        << Library::NotALibrary << QByteArray() << QStringLiteral("cannot load the application library");
    QTest::newRow("library without the entry point")
        << Library::WithoutEntry << QByteArray() << QStringLiteral("has no entry point ondrel_app_main");
    QTest::newRow("entry reports a failure")
        << Library::EntryFails << QByteArray() << QStringLiteral("the application failed to start (code 3)");
    QTest::newRow("root cannot be created")
        << Library::Working << QByteArray("import QtQuick\nRectangle { this is not QML }\n")
        << QStringLiteral("the application's root could not be created");
    QTest::newRow("root file missing")
        << Library::Working << QByteArray() << QStringLiteral("the application's root could not be created");
}

void TestHostProcess::failedStart()
{
    QFETCH(Library, library);
    QFETCH(QByteArray, qml);
    QFETCH(QString, reason);

    Installation installation;
    QString problem;
    QVERIFY2(installation.prepare(library, qml, &problem), qPrintable(problem));
    QTemporaryDir home;

    QProcess host;
    QProcessEnvironment env = testEnvironment(home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(env);
    host.start(installation.program(), {});
    QVERIFY2(host.waitForFinished(finishDeadline), "the host kept running although it could not start");

    const QString errors = QString::fromUtf8(host.readAllStandardError());
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 1);
    // One line from the host naming the reason (Qt may add its own lines).
    const QStringList hostLines
        = errors.split(QLatin1Char('\n')).filter(QStringLiteral("ondrel_mail_desktop: "));
    QCOMPARE(hostLines.size(), 1);
    QVERIFY2(hostLines.first().contains(reason), qPrintable(errors));
}

void TestHostProcess::windowOpensAndClosesCleanly_data()
{
    QTest::addColumn<Library>("library");

    QTest::newRow("fixture application") << Library::Working;
    QTest::newRow("real application") << Library::Real;
}

void TestHostProcess::windowOpensAndClosesCleanly()
{
    QFETCH(Library, library);
    requireXvfb();

    QString program;
    Installation installation;
    if (library == Library::Real) {
        program = QStringLiteral(HOST_PROGRAM_PATH);
        const QString appLibrary = QFileInfo(program).dir().filePath(QStringLiteral("data/app.so"));
        if (!QFileInfo::exists(appLibrary))
            QSKIP("the application library has not been built yet (data/app.so beside the program)");
    } else {
        QString problem;
        QVERIFY2(installation.prepare(library, fixtureQml, &problem), qPrintable(problem));
        program = installation.program();
    }

    constexpr int screenWidth = 1366;
    constexpr int screenHeight = 768;
    X11Server server;
    const QString serverProblem = server.start(screenWidth, screenHeight);
    QVERIFY2(serverProblem.isEmpty(), qPrintable(serverProblem));

    QTemporaryDir home;
    QProcess host;
    QProcessEnvironment env = testEnvironment(home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    env.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    env.remove(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"));
    host.setProcessEnvironment(env);
    const QStringList arguments { QStringLiteral("--flag"), QStringLiteral("café ✓"), QString() };
    host.start(program, arguments);
    QVERIFY2(host.waitForStarted(), qPrintable(host.errorString()));
    const auto stopHost = qScopeGuard([&host] {
        if (host.state() != QProcess::NotRunning) {
            host.kill();
            host.waitForFinished();
        }
    });

    xcb_window_t window = 0;
    QTRY_VERIFY2_WITH_TIMEOUT(
        (window = server.mappedWindowOf(host.processId())) != 0 || host.state() == QProcess::NotRunning,
        "the host's window was never mapped", startDeadline);
    QVERIFY2(window != 0,
        qPrintable(
            QStringLiteral("the host ended early: ") + QString::fromUtf8(host.readAllStandardError())));

    // No window manager: the window sits exactly where the host put it.
    const WindowGeometry expected = ondrel::host::windowGeometry({ 0, 0, screenWidth, screenHeight }, 96);
    QCOMPARE(server.geometry(window).x, expected.x);
    QCOMPARE(server.geometry(window).y, expected.y);
    QCOMPARE(server.geometry(window).width, expected.width);
    QCOMPARE(server.geometry(window).height, expected.height);

    if (library == Library::Working) {
        // The host leaves the title empty; the fixture does not set one.
        QCOMPARE(server.stringProperty(window, "WM_NAME"), QByteArray());
        // The fixture asked for a light frame through the chrome channel.
        QCOMPARE(server.stringProperty(window, "_GTK_THEME_VARIANT"), QByteArray("light"));
    }

    server.requestClose(window);
    QVERIFY2(host.waitForFinished(finishDeadline), "the host did not end after its window was closed");
    const QByteArray output = host.readAllStandardOutput();
    const QByteArray errors = host.readAllStandardError();
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QVERIFY2(host.exitCode() == 0, errors.constData());

    if (library == Library::Working) {
        const QList<QByteArray> lines = output.split('\n');
        QVERIFY2(lines.contains("argument 0: [--flag]"), output.constData());
        QVERIFY2(lines.contains("argument 1: [caf\xc3\xa9 \xe2\x9c\x93]"), output.constData());
        QVERIFY2(lines.contains("argument 2: []"), output.constData());
        QVERIFY2(!output.contains("argument 3"), output.constData());
        QVERIFY2(lines.contains("chrome reply: success"), output.constData());
    }
}

QTEST_GUILESS_MAIN(TestHostProcess)
#include "test_host_process.moc"
