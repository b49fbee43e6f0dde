// Start-up time of the whole program: from starting the process to the first
// presented frame of the sign-in page, in fresh processes with a throw-away
// profile each (no session, so the sign-in page is where start-up ends).
//
//   bench/startup.sh [RUNS]                  (starts its own Xvfb when needed)
//   bench_startup [RUNS] [PROGRAM [FLOOR]]   (needs a display)
//
// The program writes a line for each step of start-up (ONDREL_STARTUP_TRACE);
// this prints the median, minimum and maximum of each step's time since the
// process was started, and the median of each step's own share. With FLOOR
// (bench_startup_floor: one rectangle in a Qt Quick window) the two programs
// start in turn and the ratio of their medians is printed.

#include "channel/startup_trace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// In the order they happen.
const QList<QByteArray> steps = {
    "host-main",          // the program's main() runs: process start, dynamic linking
    "application-object", // the Qt application object: platform plug-in, display connection, fonts
    "library-loaded",     // the application library is loaded
    "root-created",       // stores created, QML types registered, the root page compiled and created
    "window-shown",       // the window is asked to show
    "first-frame",        // the first frame is presented (graphics set-up, glyphs, shaders)
    "stores-read",        // preferences, language and saved session read (secure store)
    "page-frame",         // the first frame of the sign-in page is presented
};

struct Run
{
    QMap<QByteArray, double> at; // milliseconds since the process was started
};

std::optional<Run> runOnce(const QString &program, const QString &cacheFolder, QString *problem)
{
    QTemporaryDir profile;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, profile.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, profile.filePath(u"config"_s));
    environment.insert(u"XDG_DATA_HOME"_s, profile.filePath(u"data"_s));
    // Caches (the graphics driver's compiled shaders among them) are kept
    // from run to run, as on a user's machine; with ONDREL_STARTUP_COLD_CACHE
    // set every run starts without them.
    environment.insert(u"XDG_CACHE_HOME"_s, cacheFolder.isEmpty() ? profile.filePath(u"cache"_s) : cacheFolder);
    environment.insert(u"ONDREL_STARTUP_TRACE"_s, u"1"_s);
    // Nothing is requested before sign-in; a closed port keeps it that way.
    environment.insert(u"ONDREL_API_BASE_URL"_s, u"http://127.0.0.1:9"_s);

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setReadChannel(QProcess::StandardError);
    const long long started = ondrel::startup_trace::nowMicroseconds();
    process.start(program, {});
    if (!process.waitForStarted(10000)) {
        *problem = process.errorString();
        return std::nullopt;
    }

    Run run;
    QByteArray pending;
    while (!run.at.contains("page-frame")) {
        if (!process.waitForReadyRead(20000)) {
            *problem = u"the program ended or stalled before its sign-in page was shown"_s;
            process.kill();
            process.waitForFinished();
            return std::nullopt;
        }
        pending += process.readAllStandardError();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 3 && parts[0] == "ondrel-startup")
                run.at.insert(parts[1], (parts[2].toLongLong() - started) / 1000.0);
        }
    }
    process.kill();
    process.waitForFinished();
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Prints the step table of one program's runs; returns the median time to its
// last step (the page's first frame).
double report(const std::vector<Run> &results)
{
    std::printf("%-20s %9s %9s %9s %12s\n", "step", "median", "min", "max", "step median");
    double lastMedian = 0;
    for (const QByteArray &step : steps) {
        std::vector<double> at;
        std::vector<double> own;
        for (const Run &run : results) {
            if (!run.at.contains(step))
                continue;
            at.push_back(run.at.value(step));
            // Its own share: from the step before it that the program wrote.
            double previous = 0;
            for (qsizetype index = steps.indexOf(step) - 1; index >= 0; --index) {
                if (run.at.contains(steps[index])) {
                    previous = run.at.value(steps[index]);
                    break;
                }
            }
            own.push_back(run.at.value(step) - previous);
        }
        if (at.empty())
            continue;
        const double m = median(at);
        std::printf("%-20s %9.1f %9.1f %9.1f %12.1f\n", step.constData(), m,
            *std::min_element(at.begin(), at.end()), *std::max_element(at.begin(), at.end()), median(own));
        lastMedian = m;
    }
    return lastMedian;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int runs = arguments.size() > 1 ? std::max(1, arguments[1].toInt()) : 10;
    const QString program = arguments.size() > 2
        ? arguments[2]
        : QDir(QCoreApplication::applicationDirPath()).filePath(u"ondrel_mail_desktop"_s);
    // The floor: a program that only shows one rectangle, started in turn with
    // the client so both meet the same machine load.
    const QString floor = arguments.size() > 3 ? arguments[3] : QString();
    QStringList programs { program };
    if (!floor.isEmpty())
        programs.append(floor);

    const bool coldCache = qEnvironmentVariableIsSet("ONDREL_STARTUP_COLD_CACHE");
    std::vector<std::unique_ptr<QTemporaryDir>> sharedCaches;
    std::vector<std::vector<Run>> results(programs.size());
    for (qsizetype p = 0; p < programs.size(); ++p)
        sharedCaches.push_back(std::make_unique<QTemporaryDir>());
    for (int i = 0; i < runs + 1; ++i) {
        for (qsizetype p = 0; p < programs.size(); ++p) {
            QString problem;
            const std::optional<Run> run
                = runOnce(programs[p], coldCache ? QString() : sharedCaches[p]->path(), &problem);
            if (!run) {
                std::fprintf(stderr, "bench_startup: %s: %s\n", qPrintable(programs[p]), qPrintable(problem));
                return 1;
            }
            if (i > 0) // the first run warms the file and shader caches and is not counted
                results[p].push_back(*run);
        }
    }

    std::printf("%d runs (%s caches), milliseconds since the process was started\n", runs,
        coldCache ? "empty" : "kept");
    const double client = report(results[0]);
    std::printf("sign-in page presented after %.1f ms (median)\n", client);
    if (!floor.isEmpty()) {
        std::printf("\nfloor: %s\n", qPrintable(QFileInfo(floor).fileName()));
        const double floorMedian = report(results[1]);
        std::printf("floor's first frame presented after %.1f ms (median)\n", floorMedian);
        std::printf("client / floor: %.2f (goal: at most 1.5 with kept caches)\n",
            floorMedian > 0 ? client / floorMedian : 0.0);
    }
    return 0;
}
