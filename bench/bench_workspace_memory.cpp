// The whole client's memory with a long list: signed in to the local service
// with the large demo seed, the resident size of the workspace showing its
// first page, then with 10,000 rows loaded and the list scrolled through.
// Also reports how long paging in those rows took, how many row delegates
// exist (the list recycles them), and the UI thread's work for each of 30
// more pages at 10,000 loaded rows, the list scrolled to its end: the time
// the thread is awake, not waiting for events, from asking for the page
// until its answer, the analytics that follow it and the next frame are all
// handled (reading the answers, the merge, the model update, the list's
// relayout and the drawing).
//
//   bench_workspace_memory [ROWS]        (needs a display, or QT_QPA_PLATFORM=offscreen)

#include "workspace/mail_shell_state.h"
#include "main/ondrel_mail_app.h"
#include "support/demo_session.h"
#include "support/fake_secure_store.h"
#include "support/quick_find.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double residentMegabytes()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

int rowDelegates(QQuickItem *item)
{
    int count = item->property("messageId").isValid() && item->property("senderName").isValid() ? 1 : 0;
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        count += rowDelegates(child);
    return count;
}

bool settle(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 60000);
}

// Runs the event loop until `condition` holds, waking on events only: unlike
// qWaitFor, which sleeps 10 ms between its looks, it adds no delay of its own
// to each page.
bool waitFor(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(60000);
    QTimer wake; // the loop also wakes now and then, so the deadline is seen
    wake.start(100);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    const int wanted = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;

    DemoService service(u"large"_s);
    if (!service.start()) {
        fprintf(stderr, "the local service did not start\n");
        return 1;
    }
    QTemporaryDir profile;
    AppDependencies dependencies;
    dependencies.preferences
        = std::make_unique<QSettings>(profile.filePath(u"prefs.ini"_s), QSettings::IniFormat);
    dependencies.secureStore = std::make_unique<FakeSecureStore>();
    dependencies.fallbackDirectory = profile.filePath(u"ondrel-mail"_s);
    dependencies.baseUrl = service.baseUrl();
    dependencies.systemColorScheme = std::make_unique<SystemColorScheme>();
    OndrelMailApp app(std::move(dependencies));
    OndrelMailApp::setInstance(&app);
    int result = 0;
    {
        QQuickView view;
        OndrelMailApp::prepareEngine(view.engine());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1440, 1000);
        view.setSource(QUrl(u"qrc:/qt/qml/Ondrel/App/main/Main.qml"_s));
        view.show();
        service.signIn(app);
        MailShellState *state = nullptr;
        QQuickItem *list = nullptr;
        settle([&] {
            QQuickItem *shell = findItem(view.contentItem(), u"mailShell"_s);
            state = shell ? shell->property("state").value<MailShellState *>() : nullptr;
            list = findItem(view.contentItem(), u"messageListView"_s);
            return state && list && !state->list()->loading() && state->list()->visibleModel()->count() > 0;
        });
        if (!state || !list) {
            fprintf(stderr, "the workspace did not load\n");
            return 1;
        }
        QTest::qWait(1000);
        const double empty = residentMegabytes();

        QElapsedTimer clock;
        clock.start();
        while (state->list()->messages().size() < wanted && !state->list()->atEnd()) {
            state->list()->load(false);
            waitFor([&] { return !state->list()->loadingMore(); });
        }
        const qint64 loadMs = clock.elapsed();
        const qsizetype loadedRows = state->list()->messages().size();

        for (int step = 0; step < 20; ++step) { // scroll through, then back to the top
            list->setProperty("contentY", list->property("contentHeight").toReal() * step / 20);
            QTest::qWait(50);
        }
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        QTest::qWait(1000);
        const double full = residentMegabytes();
        const int delegates = rowDelegates(list);

        // The UI thread's busy time: from each wake-up to the next wait.
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        QElapsedTimer awakeFor;
        qint64 busyNs = 0;
        bool measuring = false;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { awakeFor.start(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
            if (measuring && awakeFor.isValid())
                busyNs += awakeFor.nsecsElapsed();
            awakeFor.invalidate();
        });
        std::vector<double> pageMs;
        for (int page = 0; page < 30 && !state->list()->atEnd(); ++page) {
            // Where a user is when the next page comes: at the end of the list.
            QMetaObject::invokeMethod(list, "positionViewAtEnd");
            QTest::qWait(100);
            bool framed = false;
            const auto frame = QObject::connect(&view, &QQuickWindow::frameSwapped, [&] { framed = true; });
            busyNs = 0;
            measuring = true;
            awakeFor.start();
            state->list()->load(false);
            waitFor([&] { return !state->list()->loadingMore(); });
            waitFor([&] { return !state->summary()->loading(); });
            QTimer noFrame; // a page below the fold may need no frame at all
            noFrame.setSingleShot(true);
            noFrame.start(200);
            waitFor([&] { return framed || !noFrame.isActive(); });
            measuring = false;
            QObject::disconnect(frame);
            pageMs.push_back(double(busyNs) / 1e6);
        }
        std::sort(pageMs.begin(), pageMs.end());
        printf("rows loaded:                %lld (%lld ms for the pages)\n", static_cast<long long>(loadedRows),
            static_cast<long long>(loadMs));
        printf("resident, first page:       %.1f MB\n", empty);
        printf("resident, all rows:         %.1f MB\n", full);
        printf("growth:                     %.1f MB (goal: at most 40)\n", full - empty);
        printf("row delegates in the list:  %d\n", delegates);
        if (!pageMs.empty())
            printf("UI thread per page at %lld rows: median %.2f ms, slowest %.2f ms over %zu pages (goal: under 8)\n",
                static_cast<long long>(loadedRows), pageMs[pageMs.size() / 2], pageMs.back(), pageMs.size());
        result = loadedRows >= wanted ? 0 : 1;
    }
    OndrelMailApp::setInstance(nullptr);
    return result;
}
