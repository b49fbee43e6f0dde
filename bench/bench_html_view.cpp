// The cost of the message HTML view: time from activating its loader until the
// document is laid out, the longest stall of the UI thread in that time, and
// resident memory of this process and of any helper processes (the view starts
// none) before and after; for the first opening in a run and for later ones.
//
//   bench_html_view [OPENINGS] [PARAGRAPHS]
//   (ONDREL_BENCH_GRAB=file.png saves a picture of the first opened view)
//   Needs a display (xvfb-run, QSG_RENDER_LOOP=basic recommended) or
//   QT_QPA_PLATFORM=offscreen.

#include "features/reading/reading_pane_content.h"
#include "main/ondrel_mail_app.h"
#include "support/fake_secure_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Reads the resident size from the process's status file. From "VmRSS:   153600 kB", mid(6) cuts
// the label and the first field gives 153600. A process that has ended, or a system without /proc,
// gives 0.
qint64 residentKiB(const QString &pid)
{
    QFile status(u"/proc/"_s + pid + u"/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// This process's descendants (the engine's helper processes) summed.
qint64 descendantsKiB(const QString &pid)
{
    qint64 total = 0;
    // Linux lists children per thread that started them, so every thread's file has to be read to
    // find them all. The function then calls itself for each child. Memory shared between
    // processes is counted in each of them.
    const QStringList tasks = QDir(u"/proc/"_s + pid + u"/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile children(u"/proc/"_s + pid + u"/task/"_s + task + u"/children"_s);
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' ')) {
            const QString id = QString::fromLatin1(child.trimmed());
            // The list of ids ends with a space, so splitting leaves an empty last piece, which is
            // skipped.
            if (!id.isEmpty())
                total += residentKiB(id) + descendantsKiB(id);
        }
    }
    return total;
}

// Waits without sleeping: QTest::qWaitFor's short sleeps between event
// batches would count as opening time.
bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    // The limit is looked at between batches of events, so one long handler can run past it. A
    // condition that already holds returns true without handling any event.
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// How many processes this one has started.
int helperProcesses(const QString &pid)
{
    // Counts direct children only, where descendantsKiB() also follows their children.
    int count = 0;
    const QStringList tasks = QDir(u"/proc/"_s + pid + u"/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile children(u"/proc/"_s + pid + u"/task/"_s + task + u"/children"_s);
        if (children.open(QIODevice::ReadOnly))
            for (const QByteArray &child : children.readAll().split(' '))
                count += child.trimmed().isEmpty() ? 0 : 1;
    }
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    // Text that is not a number becomes 0 in atoi and is raised to one opening. For the paragraphs
    // 0 is allowed and leaves just the heading and the first paragraph.
    const int openings = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int paragraphs = argc > 2 ? std::max(0, atoi(argv[2])) : 200;

    // The preferences and the fallback directory live in here, apart from the user's own. Declared
    // before the app, it is destroyed after it, so the files outlast their user.
    QTemporaryDir dir;
    AppDependencies dependencies;
    dependencies.preferences = std::make_unique<QSettings>(dir.filePath(u"p.ini"_s), QSettings::IniFormat);
    dependencies.secureStore = std::make_unique<FakeSecureStore>();
    dependencies.fallbackDirectory = dir.filePath(u"f"_s);
    dependencies.systemColorScheme = std::make_unique<SystemColorScheme>();
    OndrelMailApp app(std::move(dependencies));
    OndrelMailApp::setInstance(&app);

    // Declared before the view, so it is still alive while the view that shows it is torn down.
    ReadingPaneContent content;
    MailMessage message;
    message.id = u"bench"_s;
    QString html = u"<h1>Newsletter</h1><p style=\"color:#7a2\">Inline colour, <a href=\"https://example.com\" "
                   "style=\"color:red\">a link</a> and an image: <img src=\"cid:missing@x\" alt=\"Logo\"></p>"_s;
    // Every paragraph carries a link of its own: with the default 200 the document has 201 links,
    // counting the one in the opening paragraph.
    for (int i = 0; i < paragraphs; ++i)
        html += u"<p>Paragraph <a href=\"https://example.com/"_s + QString::number(i)
            + u"\">with a link</a> and some <b>bold</b> text.</p>"_s;
    message.bodyHtml = html;
    content.setMessage(message);

    QQuickView view;
    // Comes before the component is compiled, so the QML below meets an engine that is already set
    // up.
    OndrelMailApp::prepareEngine(view.engine());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(900, 800);
    QQmlComponent component(view.engine());
    // The loader is asynchronous, so building the item can be spread over several turns of the
    // event loop. Its item, and with it body, is null until creation is done, which is what the
    // first wait in the loop relies on. Setting open to false deactivates the loader and lets the
    // item go.
    component.setData(R"(
        import QtQuick
        Flickable {
            id: pane
            property QtObject content
            property bool open: false
            property Item body: loader.item
            contentHeight: loader.height
            Loader {
                id: loader
                width: pane.width
                asynchronous: true
                active: pane.open
                source: "qrc:/qt/qml/Ondrel/MailHtml/HtmlMailBody.qml"
                onLoaded: item.content = pane.content
            }
        }
    )",
                      QUrl(u"qrc:/bench/Pane.qml"_s));
    QObject *pane = component.createWithInitialProperties({{u"content"_s, QVariant::fromValue(&content)}});
    // A syntax error or a missing import shows up here as a null object; the component holds the
    // reason.
    if (!pane) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    view.setContent(QUrl(), &component, pane);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return 1;
    // Lets the work of the first frames settle, so that it is not charged to the first opening.
    QTest::qWait(500);

    const QString self = QString::number(QCoreApplication::applicationPid());
    std::printf("%-8s %10s %12s %14s %16s\n", "opening", "open ms", "stall ms", "process MiB", "helpers MiB");
    std::printf("%-8s %10s %12s %14.1f %16.1f\n", "before", "", "", residentKiB(self) / 1024.0,
                descendantsKiB(self) / 1024.0);
    for (int opening = 1; opening <= openings; ++opening) {
        // The longest gap between two turns of the event loop is the longest
        // time the UI could not react.
        QElapsedTimer beat;
        qint64 longestStall = 0;
        QTimer ticker;
        ticker.setInterval(10);
        // restart() returns the time since the previous tick. An idle loop gives about 10 ms, so
        // that is the floor of this figure; a handler that blocks for 120 ms makes a gap of at
        // least 120.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestStall = std::max(longestStall, beat.restart());
        });
        QElapsedTimer timer;
        timer.start();
        beat.start();
        ticker.start();
        // The clocks and the ticker run before this, so the time to activate the loader is
        // included.
        pane->setProperty("open", true);
        // The result is not looked at: if no item appears, the wait for loaded below fails too and
        // ends the run.
        waitFor([&] { return pane->property("body").value<QQuickItem *>() != nullptr; }, 60000);
        const qint64 created = timer.elapsed();
        const bool loaded = waitFor(
            [&] {
                // The item existing is not enough: its loaded property tells when the document is
                // ready. body can still be null here, so it is tested first.
                auto *body = pane->property("body").value<QQuickItem *>();
                return body && body->property("loaded").toBool();
            },
            60000);
        // Taken before the pause below, so those 300 ms are not part of the opening time.
        const qint64 elapsed = timer.elapsed();
        ticker.stop();
        if (!loaded) {
            std::fprintf(stderr, "the view did not load\n");
            return 1;
        }
        QTest::qWait(300);
        // The picture is taken once, after this opening's times have been read, so grabbing and
        // saving add nothing to them.
        if (opening == 1 && qEnvironmentVariableIsSet("ONDREL_BENCH_GRAB"))
            view.grabWindow().save(qEnvironmentVariable("ONDREL_BENCH_GRAB"));
        std::printf("%-8d %10lld %12lld %14.1f %16.1f   (view created after %lld ms)\n", opening, elapsed, longestStall,
                    residentKiB(self) / 1024.0, descendantsKiB(self) / 1024.0, created);
        // Closes the view and gives the event loop time to delete it, so the next opening creates
        // a new item. Later openings can still profit from what the engine keeps.
        pane->setProperty("open", false);
        QTest::qWait(300);
    }
    std::printf("helper processes: %d\n", helperProcesses(self));
    std::fflush(stdout);
    return 0;
}
