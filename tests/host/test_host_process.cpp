// Starts the real host program the way a user does and checks what the
// process does: exit codes, the reason printed on failure, the window it maps
// on an X server (bare, and framed by a real window manager), the title-bar
// hint set through the chrome channel, and the exit code after the window is
// closed.

#include "host/window_geometry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

using ondrel::host::WindowGeometry;

namespace QTest {
// QTest calls this when a comparison of two WindowGeometry values fails, so the log shows the
// rectangles themselves: { 240, 100, 960, 800 } prints as "240,100 960x800". QTest releases the
// result with delete[], so it has to be an array allocated by qstrdup, not a pointer into the
// local QByteArray.
template <> char *toString(const WindowGeometry &g)
{
    const QByteArray text = QByteArray::number(g.x) + ',' + QByteArray::number(g.y) + ' '
        + QByteArray::number(g.width) + 'x' + QByteArray::number(g.height);
    return qstrdup(text.constData());
}
} // namespace QTest

namespace {

// What stands at data/app.so when the host starts. Missing leaves out the data directory
// altogether, NotALibrary puts a text file there, and the next three copy a prebuilt fixture. Real
// is for the application built beside the original host program and does not go through
// Installation::prepare.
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
// In milliseconds, like the deadline above. It bounds how long a host may take to exit, and also
// how long the framed window may take to reach its expected rectangle.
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
    // Missing and NotALibrary are dealt with by prepare before it asks for a path, and Real is
    // never prepared. Any value that did get here would give an empty path, which makes the copy
    // fail and be reported.
    default:
        return QString();
    }
}

// A program directory laid out like an installation: the host program and
// data/app.so beside it.
struct Installation
{
    QTemporaryDir dir;

    // Returns false with the reason in problem at the first step that fails. Call it once per
    // Installation: QFile::copy does not overwrite, so a second call would fail on the program
    // already there.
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
        // The program has been copied by now, so this case still has something to start; only the
        // library, its directory and the QML are left out.
        if (library == Library::Missing)
            return true;
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        const QString target = dir.filePath(QStringLiteral("data/app.so"));
        if (library == Library::NotALibrary) {
            // The file object lives only in this block, so it is flushed and closed before the
            // host can be started. The same holds for the QML file below.
            QFile file(target);
            if (!file.open(QIODevice::WriteOnly) || file.write("this is not a shared library\n") < 0) {
                *problem = QStringLiteral("cannot write the fake library");
                return false;
            }
        } else if (!QFile::copy(fixturePath(library), target)) {
            *problem = QStringLiteral("cannot copy the fixture library");
            return false;
        }
        // Null and empty differ here: a default-constructed QByteArray writes no fixture.qml at
        // all, which is how the "root file missing" row gets its case, while an empty but non-null
        // one would create an empty file.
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
    // Starts from the full system environment so that PATH and library settings still work, then
    // replaces just the variables that lead to user data or services.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    // A loopback address, so requests built on this base URL stay on the machine.
    env.insert(QStringLiteral("ONDREL_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
    // The basic loop renders on the GUI thread instead of a separate render thread, which leaves
    // less to timing.
    env.insert(QStringLiteral("QSG_RENDER_LOOP"), QStringLiteral("basic"));
    // Removing the variable alone would leave the usual fallback, a bus socket inside the runtime
    // directory; that directory is replaced above, so the user's socket is not found there either.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QDir(home).mkpath(QStringLiteral("runtime"));
    // The runtime directory is expected to exist beforehand and to be open to its owner only. Qt
    // prints a warning about other permissions, which would add noise to the error output the
    // tests read.
    QFile::setPermissions(home + QStringLiteral("/runtime"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return env;
}

// Replies from libxcb are allocated with malloc and belong to the caller, so they are released
// with free. A null reply, which is how xcb reports an error, needs no special care because
// unique_ptr skips the deleter for null.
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
        // Still null if start failed before connecting. After a failed xcb_connect it is not null:
        // xcb hands back an object in an error state, which must be disconnected as well.
        if (m_connection)
            xcb_disconnect(m_connection);
        if (m_server.state() != QProcess::NotRunning) {
            // A polite stop first, so that Xvfb can remove its lock file and socket; after five
            // seconds it is killed. The last wait collects the killed process and returns at once
            // if the server has already gone.
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    // Empty when it started; otherwise why not.
    QString start(int width, int height)
    {
        // With -displayfd the server picks a free display number itself and writes it to the given
        // descriptor, here standard output. Tests running side by side therefore cannot collide on
        // a fixed number.
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({ QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
            QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
            QStringLiteral("-nolisten"), QStringLiteral("tcp") });
        // Standard output must carry nothing but the display number, so messages on standard error
        // are kept apart; they are used only for the failure text.
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start();
        if (!m_server.waitForStarted(10000))
            return QStringLiteral("Xvfb could not be started: ") + m_server.errorString();

        QByteArray number;
        // The number may arrive in pieces, and only the newline shows that it is complete. Output
        // "99" and then a newline gives display ":99". The wait also fails when the server exits
        // early, so the loop cannot hang on a dead process.
        while (!number.contains('\n')) {
            if (!m_server.waitForReadyRead(20000))
                return QStringLiteral("Xvfb reported no display number: ")
                    + QString::fromLocal8Bit(m_server.readAllStandardError());
            number += m_server.readAllStandardOutput();
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

        m_connection = xcb_connect(m_display.toLatin1().constData(), nullptr);
        // xcb_connect never returns null, so failure has to be asked for explicitly.
        if (xcb_connection_has_error(m_connection))
            return QStringLiteral("cannot connect to Xvfb on ") + m_display;
        // The server was started with a single screen, number 0, so the first root window is the
        // only one.
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        return QString();
    }

    const QString &display() const { return m_display; }

    xcb_atom_t atom(const char *name) const
    {
        // The 0 means "create if absent": a name nobody has used yet still gets an atom, and
        // reading a property under it finds nothing instead of failing. Each call waits for the
        // server's answer.
        auto reply = owned(xcb_intern_atom_reply(m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The viewable top-level window of a process, or 0.
    xcb_window_t mappedWindowOf(qint64 pid) const
    {
        // Only direct children of the root are searched, so this suits a server without a window
        // manager. Once a window is framed, its parent is the frame and managedWindowOf is needed.
        // The atom is fetched once, outside the loop, to save a round trip per window.
        const xcb_atom_t pidAtom = atom("_NET_WM_PID");
        auto tree = owned(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
        if (!tree)
            return 0;
        // The array lies inside the reply, so tree has to stay alive for as long as children is
        // used.
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const xcb_window_t window = children[i];
            auto attributes = owned(xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
            // A window can disappear between the tree query and this one; the reply is then null
            // and the window is passed over. Unmapped helper windows of the same process are
            // passed over too.
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            auto property = owned(xcb_get_property_reply(m_connection,
                xcb_get_property(m_connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
            // A window without the property gives a reply of length 0, so the length must be
            // checked before the value is read as one 32-bit number.
            if (property && xcb_get_property_value_length(property.get()) == 4
                && *static_cast<const uint32_t *>(xcb_get_property_value(property.get())) == uint32_t(pid))
                return window;
        }
        return 0;
    }

    // A managed client window of a process, found through the window
    // manager's client list, or 0.
    xcb_window_t managedWindowOf(qint64 pid) const
    {
        auto list = owned(xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024),
            nullptr));
        // If the window manager has not set the list yet, the reply exists but has format 0.
        // Callers retry on the 0 returned here.
        if (!list || list->format != 32)
            return 0;
        const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(list.get()));
        const int count = xcb_get_property_value_length(list.get()) / 4;
        for (int i = 0; i < count; ++i) {
            const QList<quint32> owner = cardinals(windows[i], "_NET_WM_PID", 1);
            // Viewable means that the window and all its ancestors are mapped, so a client whose
            // frame is still hidden is not returned yet.
            if (owner.size() == 1 && owner.first() == quint32(pid) && viewable(windows[i]))
                return windows[i];
        }
        return 0;
    }

    // From now on, records where and how big each top-level window is while
    // it is mapped; with a window manager those are the frames it draws.
    void watchTopLevels()
    {
        // Asks for map, unmap and configure events of the root's direct children. Several clients
        // may select this mask at once, so it does not get in the window manager's way. Nothing is
        // reported for the time before the selection, so call this before starting the host.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        // xcb buffers requests; without the flush the selection could still be sitting in this
        // process while the host maps its window.
        xcb_flush(m_connection);
    }

    // The rectangles a top-level window showed while mapped, in order, as far
    // as the events received so far tell; consecutive repeats are one.
    QList<WindowGeometry> shownRectangles(xcb_window_t topLevel)
    {
        readEvents();
        // A window for which nothing was recorded gives an empty list, and value() does not add an
        // entry for it.
        return m_shown.value(topLevel);
    }

    // The ancestor of a window that is a child of the root window.
    xcb_window_t topLevelOf(xcb_window_t window) const
    {
        // Climbs one parent at a time because a window manager may put more than one window
        // between the client and the root. Gives 0 for the root itself, which has no parent, or if
        // a window vanishes on the way.
        for (;;) {
            auto tree
                = owned(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
            if (!tree || tree->parent == XCB_WINDOW_NONE)
                return 0;
            if (tree->parent == m_root)
                return window;
            window = tree->parent;
        }
    }

    // True once a window manager has announced itself on the root window.
    bool windowManagerRunning() const
    {
        auto check = owned(xcb_get_property_reply(m_connection,
            xcb_get_property(
                m_connection, 0, m_root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        return check && xcb_get_property_value_length(check.get()) == 4;
    }

    // The outer rectangle of a framed client window in root coordinates: its
    // client area grown by the frame extents the window manager publishes.
    // Empty while the window manager has not published them yet.
    std::optional<WindowGeometry> outerRectangle(xcb_window_t window) const
    {
        const QList<quint32> extents = cardinals(window, "_NET_FRAME_EXTENTS", 4); // left, right, top, bottom
        if (extents.size() != 4)
            return std::nullopt;
        auto client
            = owned(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
        // xcb_get_geometry reports a position relative to the parent, which for a framed window is
        // the frame. The client's own corner (0, 0) is therefore translated into root coordinates.
        auto origin = owned(xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
        if (!client || !origin)
            return std::nullopt;
        // With extents 1, 1, 20, 5 and an 800x600 client whose corner is at (101, 120), the result
        // is (100, 100) and 802x625: left and top move the origin, while both extents of an axis
        // add to the size.
        return WindowGeometry { origin->dst_x - qint32(extents[0]), origin->dst_y - qint32(extents[2]),
            client->width + qint32(extents[0] + extents[1]),
            client->height + qint32(extents[2] + extents[3]) };
    }

    // The frame extents (left, right, top, bottom) a window manager put around
    // a client window.
    QList<quint32> frameExtents(xcb_window_t window) const
    {
        return cardinals(window, "_NET_FRAME_EXTENTS", 4);
    }

    // The position is relative to the parent, so it equals the screen position only for an
    // unframed window. On failure every field is -1, which cannot match a real window because X
    // sizes are at least 1.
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
        // The length is counted in 32-bit units, so up to 256 bytes are read. Any property type is
        // accepted, and a property that does not exist comes back as an empty array, just like one
        // with an empty value.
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
        // The whole event is sent to the other client as raw bytes, so the unused fields must not
        // hold leftover stack contents.
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server delivers the event to the client that created the
        // window, here the host. The flush that follows matters because the caller next waits for
        // the host process and sends nothing more to the server.
        xcb_send_event(
            m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

private:
    QList<quint32> cardinals(xcb_window_t window, const char *name, quint32 count) const
    {
        auto reply = owned(xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, window, atom(name), XCB_ATOM_CARDINAL, 0, count), nullptr));
        QList<quint32> values;
        // Gives all count values or none. A missing property, a format other than 32 or fewer
        // values than asked for yields an empty list, so callers test the size before indexing. A
        // longer property is cut to count by the request itself.
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != int(count * 4))
            return values;
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
        for (quint32 i = 0; i < count; ++i)
            values.append(data[i]);
        return values;
    }

    void readEvents()
    {
        // Polling does not block: the loop ends once no event is waiting. Each event was allocated
        // by xcb and is freed at the end of its turn, so a case must leave through break and not
        // return.
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            // The top bit marks events that a client sent with SendEvent; masking it off leaves
            // the plain event type.
            switch (event->response_type & 0x7f) {
            case XCB_MAP_NOTIFY: {
                const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
                m_mapped.insert(map->window);
                record(map->window, geometry(map->window));
                break;
            }
            case XCB_UNMAP_NOTIFY:
                m_mapped.remove(reinterpret_cast<const xcb_unmap_notify_event_t *>(event)->window);
                break;
            case XCB_CONFIGURE_NOTIFY: {
                const auto *configure = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
                // Moves and resizes made before a window is mapped are never visible, so they are
                // not recorded.
                if (m_mapped.contains(configure->window))
                    record(configure->window,
                        WindowGeometry { configure->x, configure->y, configure->width, configure->height });
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
    }

    void record(xcb_window_t window, const WindowGeometry &rectangle)
    {
        // operator[] creates an empty list at a window's first rectangle. Only a repeat of the
        // last entry is dropped: A, A, B, A is kept as A, B, A, so a return to an earlier size
        // still shows.
        QList<WindowGeometry> &shown = m_shown[window];
        if (shown.isEmpty() || shown.last() != rectangle)
            shown.append(rectangle);
    }

    bool viewable(xcb_window_t window) const
    {
        auto attributes = owned(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // Top-level windows that are mapped according to the events read so far; readEvents alone
    // changes it.
    QSet<xcb_window_t> m_mapped;
    QHash<xcb_window_t, QList<WindowGeometry>> m_shown;
    QProcess m_server;
    QString m_display;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
};

bool xvfbAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

// A real window manager on a private X server: it frames, places and sizes
// windows the way a desktop does, which a bare X server does not. Runs with
// a configuration of its own so the user's settings play no part.
class WindowManager
{
public:
    ~WindowManager()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Empty when it started; otherwise why not.
    QString start(const QString &display)
    {
        if (!m_home.isValid())
            return QStringLiteral("no temporary directory for the window manager");
        // Built-in theme and defaults; no margins, so the work area is the
        // whole screen.
        const QString config = m_home.filePath(QStringLiteral("rc.xml"));
        QFile file(config);
        const QByteArray text
            = "<?xml version=\"1.0\"?>\n"
              "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
              "  <margins><top>0</top><bottom>0</bottom><left>0</left><right>0</right></margins>\n"
              "</openbox_config>\n";
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return QStringLiteral("cannot write the window manager's configuration");
        // Closing flushes the text to disk, which must happen before openbox opens the file.
        file.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        // Together with --sm-disable this keeps openbox from joining the session manager of the
        // desktop the tests may be running on.
        env.remove(QStringLiteral("SESSION_MANAGER"));
        m_process.setProcessEnvironment(env);
        // Messages of openbox on standard error go straight to the test's own error output; its
        // standard output is discarded.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("openbox"),
            { QStringLiteral("--sm-disable"), QStringLiteral("--config-file"), config });
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("openbox could not be started: ") + m_process.errorString();
        return QString();
    }

    // Lets a caller that waits for the window manager give up as soon as it has ended, instead of
    // using up the whole deadline.
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    // Declared before m_process so that it is destroyed after it: the configuration directory
    // outlives the process that uses it.
    QTemporaryDir m_home;
    QProcess m_process;
};

bool openboxAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty();
}

// Starts the host with the environment every window test uses.
void startHost(QProcess &host, const QString &program, const QString &home, const QString &display,
    const QStringList &arguments)
{
    QProcessEnvironment env = testEnvironment(home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
    // The host must open its window on the private server, so a Wayland session around the test is
    // hidden from it. The scaling variables go for a similar reason: set in a developer's shell,
    // they would change the pixel sizes that the tests compare.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    env.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    env.remove(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"));
    host.setProcessEnvironment(env);
    host.start(program, arguments);
}

// Kills the host when a window test ends before the host does.
struct KillOnExit
{
    // Only a reference, so the QProcess must be declared before this guard; the guard is then
    // destroyed first, while the process object and the X server still exist. It does nothing if
    // the host has already ended.
    QProcess &host;
    ~KillOnExit()
    {
        if (host.state() != QProcess::NotRunning) {
            host.kill();
            host.waitForFinished();
        }
    }
};

// Waits until `find` sees the host's top-level window (by the host's
// process id); fails with the host's errors if it ends first.
void waitForHostWindow(QProcess &host, const std::function<xcb_window_t(qint64)> &find, xcb_window_t &window)
{
    // The condition also ends the wait when the host dies, so a crash at startup is reported at
    // once and with its error output. The window is handed back by reference because the QTest
    // macros contain a bare return and need a void function.
    QTRY_VERIFY2_WITH_TIMEOUT((window = find(host.processId())) != 0 || host.state() == QProcess::NotRunning,
        "the host's window was never mapped", startDeadline);
    QVERIFY2(window != 0,
        qPrintable(
            QStringLiteral("the host ended early: ") + QString::fromUtf8(host.readAllStandardError())));
}

} // namespace

// QTest stores table values as QVariant, so the enum has to be a known metatype before it can be a
// column. The macro specialises a Qt template and so must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Library)

class TestHostProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs each private slot as a test and calls the slot with the same name plus _data
    // first to fill its table. The helpers below are ordinary private methods so that they are not
    // run as tests.
    void failedStart_data();
    void failedStart();
    void windowOpensAndClosesCleanly_data();
    void windowOpensAndClosesCleanly();
    void framedWindowFollowsTheRule_data();
    void framedWindowFollowsTheRule();

private:
    void requireXvfb();
    void requireOpenbox();
};

void TestHostProcess::requireXvfb()
{
    if (xvfbAvailable())
        return;
    if (qEnvironmentVariableIsSet("CI"))
        QFAIL("Xvfb is required under CI (scripts/install-deps installs it)");
    QSKIP("Xvfb is not installed; the window tests need an X server");
}

void TestHostProcess::requireOpenbox()
{
    if (openboxAvailable())
        return;
    if (qEnvironmentVariableIsSet("CI"))
        QFAIL("openbox is required under CI (scripts/install-deps installs it)");
    QSKIP("openbox is not installed; the framed-window test needs a window manager");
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
    // The QML is not null, so prepare writes it; its body is not valid QML. The next row passes a
    // null array instead, so the file does not exist, and both must give the same reason.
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
    // The offscreen platform needs no display, so these cases run without an X server.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(env);
    host.start(installation.program(), {});
    QVERIFY2(host.waitForFinished(finishDeadline), "the host kept running although it could not start");

    const QString errors = QString::fromUtf8(host.readAllStandardError());
    // Checked before the exit code, because after a crash the exit code means nothing.
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 1);
    // One line from the host naming the reason (Qt may add its own lines).
    const QStringList hostLines
        = errors.split(QLatin1Char('\n')).filter(QStringLiteral("ondrel_mail_desktop: "));
    // Exactly one line is required, which rules out both silence and a reason reported twice, and
    // makes first() below valid.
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
        // The real application is started where it was built, with its library beside it, and not
        // from a temporary copy.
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
    // A plain argument, one with characters outside ASCII and an empty one. The fixture prints
    // what it received, so damage to the encoding or a dropped empty argument shows in the output
    // checked at the end.
    const QStringList arguments { QStringLiteral("--flag"), QStringLiteral("café ✓"), QString() };
    startHost(host, program, home.path(), server.display(), arguments);
    QVERIFY2(host.waitForStarted(), qPrintable(host.errorString()));
    const KillOnExit stopHost { host };

    xcb_window_t window = 0;
    waitForHostWindow(
        host, [&server](qint64 pid) { return server.mappedWindowOf(pid); }, window);
    // A failed check inside waitForHostWindow returns from that function only, so the test has to
    // stop here itself or it would go on with window 0.
    if (QTest::currentTestFailed())
        return;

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
        // Whole lines are compared, and the brackets make stray spaces and the empty argument
        // visible. The escapes are the UTF-8 bytes of the argument given above; the check for
        // "argument 3" makes sure that nothing was appended.
        const QList<QByteArray> lines = output.split('\n');
        QVERIFY2(lines.contains("argument 0: [--flag]"), output.constData());
        QVERIFY2(lines.contains("argument 1: [caf\xc3\xa9 \xe2\x9c\x93]"), output.constData());
        QVERIFY2(lines.contains("argument 2: []"), output.constData());
        QVERIFY2(!output.contains("argument 3"), output.constData());
        QVERIFY2(lines.contains("chrome reply: success"), output.constData());
    }
}

void TestHostProcess::framedWindowFollowsTheRule_data()
{
    QTest::addColumn<int>("screenWidth");
    QTest::addColumn<int>("screenHeight");

    // The whole screen is the work area: no panels, no margins.
    QTest::newRow("1440x1000 screen: below both caps") << 1440 << 1000;
    QTest::newRow("1920x1200 screen: both capped") << 1920 << 1200;
    QTest::newRow("1024x768 screen") << 1024 << 768;
}

// With a window manager the rule's origin and size are those of the outer
// rectangle, frame and title bar included.
void TestHostProcess::framedWindowFollowsTheRule()
{
    QFETCH(int, screenWidth);
    QFETCH(int, screenHeight);
    requireXvfb();
    requireOpenbox();

    Installation installation;
    QString problem;
    QVERIFY2(installation.prepare(Library::Working, fixtureQml, &problem), qPrintable(problem));

    X11Server server;
    const QString serverProblem = server.start(screenWidth, screenHeight);
    QVERIFY2(serverProblem.isEmpty(), qPrintable(serverProblem));
    // Declared after the server and so destroyed before it: openbox is stopped while its display
    // still exists.
    WindowManager manager;
    const QString managerProblem = manager.start(server.display());
    QVERIFY2(managerProblem.isEmpty(), qPrintable(managerProblem));
    // The host must not start before this point, or its window could be mapped with nobody there
    // to frame it. The wait also ends if openbox dies, and the next check tells the two outcomes
    // apart.
    QTRY_VERIFY2_WITH_TIMEOUT(server.windowManagerRunning() || !manager.running(),
        "openbox never announced itself on the root window", startDeadline);
    QVERIFY2(manager.running(), "openbox ended early");

    server.watchTopLevels();
    QTemporaryDir home;
    QProcess host;
    startHost(host, installation.program(), home.path(), server.display(), {});
    QVERIFY2(host.waitForStarted(), qPrintable(host.errorString()));
    const KillOnExit stopHost { host };

    xcb_window_t window = 0;
    waitForHostWindow(
        host, [&server](qint64 pid) { return server.managedWindowOf(pid); }, window);
    if (QTest::currentTestFailed())
        return;

    // The window manager really framed it: there is a title bar above the
    // client area, so the outer and inner rectangles differ.
    const QList<quint32> extents = server.frameExtents(window);
    // Fewer than four values come back as an empty list, so this check must precede any indexing
    // of extents.
    QCOMPARE(extents.size(), 4);
    QVERIFY2(extents[2] > 0, "the window has no title bar");

    const WindowGeometry expected = ondrel::host::windowGeometry({ 0, 0, screenWidth, screenHeight }, 96);
    // Retried because the window manager may still be placing the window. While the extents are
    // not published, the optional is empty and the -1 rectangle stands in for it, which never
    // equals the expected one.
    QTRY_COMPARE_WITH_TIMEOUT(
        server.outerRectangle(window).value_or(WindowGeometry { -1, -1, -1, -1 }), expected, finishDeadline);
    // The client area is what is left inside the frame.
    const WindowGeometry client = server.geometry(window);
    // Only the size is compared, since the client's position is relative to its frame. An outer
    // width of 802 with side extents of 1 and 1 leaves 800 for the client.
    QCOMPARE(client.width, expected.width - qint32(extents[0] + extents[1]));
    QCOMPARE(client.height, expected.height - qint32(extents[2] + extents[3]));
    // The frame appeared where and as big as it ended up: it was never shown
    // at another size first and corrected afterwards.
    const xcb_window_t frame = server.topLevelOf(window);
    // If the window were its own top-level window, it would not have been put inside a frame, and
    // the rectangles looked up next would be those of the client.
    QVERIFY(frame != 0 && frame != window);
    const QList<WindowGeometry> shown = server.shownRectangles(frame);
    QStringList shownText;
    for (const WindowGeometry &rectangle : shown)
        shownText.append(QStringLiteral("%1,%2 %3x%4")
                             .arg(rectangle.x)
                             .arg(rectangle.y)
                             .arg(rectangle.width)
                             .arg(rectangle.height));
    // Fails for an empty list as well as for several rectangles, so first() below always has an
    // element. The message lists every recorded rectangle in order.
    QVERIFY2(shown.size() == 1,
        qPrintable(QStringLiteral("frame shown as ") + shownText.join(QStringLiteral(", "))));
    QCOMPARE(shown.first().x, expected.x);
    QCOMPARE(shown.first().y, expected.y);

    server.requestClose(window);
    QVERIFY2(host.waitForFinished(finishDeadline), "the host did not end after its window was closed");
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QVERIFY2(host.exitCode() == 0, host.readAllStandardError().constData());
}

// Creates only a QCoreApplication: the test process itself opens no windows and so needs no
// display of its own.
QTEST_GUILESS_MAIN(TestHostProcess)
#include "test_host_process.moc"
