// What moving through the inbox with J and K costs the UI thread: the whole
// client signed in to the local service (demo seed), a wide window, the list
// focused, then J pressed again and again, each time waiting until the
// message has arrived and a frame was drawn. Reported per switch:
//   - the key's own handling (state update, list and pane bindings),
//   - the arrival's handling (pane rebuilt from the message, layout, frame),
//   - the UI thread's own processor time for the whole switch (key, arrival,
//     layout, frame sync), which does not count waiting for a busy processor:
//     with a software renderer the wall-clock figures mostly measure drawing,
//   - the longest stretch the UI thread could not react, seen by a 1 ms
//     heartbeat timer over the whole run.
//
//   bench_reading_switch [SWITCHES]      (needs a display, or QT_QPA_PLATFORM=offscreen)

#include "workspace/mail_shell_state.h"
#include "main/ondrel_mail_app.h"
#include "support/app_profile.h"
#include "support/demo_session.h"
#include "support/fake_secure_store.h"
#include "support/quick_find.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    const int switches = argc > 1 ? QByteArray(argv[1]).toInt() : 40;

    DemoService service;
    if (!service.start()) {
        fprintf(stderr, "the local service did not start\n");
        return 1;
    }
    QTemporaryDir profile;
    AppDependencies dependencies = profileDependencies(profile, service.baseUrl());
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
        (void)QTest::qWaitFor(
            [&] {
                QQuickItem *shell = findItem(view.contentItem(), u"mailShell"_s);
                state = shell ? shell->property("state").value<MailShellState *>() : nullptr;
                return state && !state->list()->loading() && state->list()->visibleModel()->count() > 0;
            },
            60000);
        if (!state) {
            fprintf(stderr, "the workspace did not load\n");
            return 1;
        }
        QTest::qWait(500);
        if (QQuickItem *focus = findItem(view.contentItem(), u"shellFocus"_s))
            focus->forceActiveFocus();

        // The heartbeat: the longest gap between two ticks is the longest
        // time the UI thread could not react.
        QElapsedTimer beat;
        double longestGap = 0;
        QTimer heartbeat;
        heartbeat.setInterval(1);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            if (beat.isValid())
                longestGap = std::max(longestGap, beat.nsecsElapsed() / 1e6);
            beat.restart();
        });
        heartbeat.start();

        std::vector<double> keyMs;
        std::vector<double> arrivalMs;
        std::vector<double> cpuMs;
        int frames = 0;
        QObject::connect(&view, &QQuickWindow::frameSwapped, [&] { ++frames; });
        const int rows = state->list()->visibleModel()->count();
        for (int i = 0; i < switches; ++i) {
            const bool down = (i / std::max(1, rows - 1)) % 2 == 0;
            QElapsedTimer clock;
            clock.start();
            const double cpuBefore = threadCpuMs();
            QTest::keyClick(&view, down ? Qt::Key_J : Qt::Key_K);
            keyMs.push_back(clock.nsecsElapsed() / 1e6);
            if (!QTest::qWaitFor([&] { return !state->reader()->loading(); }, 10000)) {
                fprintf(stderr, "a message did not arrive\n");
                return 1;
            }
            // From the arrival to the next drawn frame.
            clock.restart();
            const int before = frames;
            (void)QTest::qWaitFor([&] { return frames > before; }, 2000);
            arrivalMs.push_back(clock.nsecsElapsed() / 1e6);
            cpuMs.push_back(threadCpuMs() - cpuBefore);
            QTest::qWait(30);
        }
        heartbeat.stop();
        printf("switches:                        %d\n", switches);
        printf("key handling, median / p90:      %.2f / %.2f ms\n", median(keyMs), percentile(keyMs, 0.9));
        printf("arrival to frame, median / p90:  %.2f / %.2f ms\n", median(arrivalMs),
            percentile(arrivalMs, 0.9));
        printf("UI-thread CPU per switch, median / p90: %.2f / %.2f ms\n", median(cpuMs),
            percentile(cpuMs, 0.9));
        printf("longest UI-thread stall:         %.2f ms\n", longestGap);
        result = state->reader()->selectedId().isEmpty() ? 1 : 0;
    }
    OndrelMailApp::setInstance(nullptr);
    return result;
}
