// Start-up time of the whole program: from starting the process to the first
// presented frame of the sign-in page, in fresh processes with a throw-away
// profile each (no session, so the sign-in page is where start-up ends).
//
//   bench/startup.sh [RUNS]          (starts its own Xvfb when needed)
//   bench_startup [RUNS] [PROGRAM]   (needs a display)
//
// The program writes a line for each step of start-up (ONDREL_STARTUP_TRACE);
// this prints the median, minimum and maximum of each step's time since the
// process was started, and the median of each step's own share.

#include "channel/startup_trace.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int runs = arguments.size() > 1 ? std::max(1, arguments[1].toInt()) : 10;
    const QString program = arguments.size() > 2
        ? arguments[2]
        : QDir(QCoreApplication::applicationDirPath()).filePath(u"ondrel_mail_desktop"_s);

    QTemporaryDir sharedCache;
    const bool coldCache = qEnvironmentVariableIsSet("ONDREL_STARTUP_COLD_CACHE");
    std::vector<Run> results;
    for (int i = 0; i < runs + 1; ++i) {
        QString problem;
        const std::optional<Run> run = runOnce(program, coldCache ? QString() : sharedCache.path(), &problem);
        if (!run) {
            std::fprintf(stderr, "bench_startup: %s\n", qPrintable(problem));
            return 1;
        }
        if (i > 0) // the first run warms the file and shader caches and is not counted
            results.push_back(*run);
    }

    std::printf("%d runs (%s caches), milliseconds since the process was started\n", runs,
        coldCache ? "empty" : "kept");
    std::printf("%-20s %9s %9s %9s %12s\n", "step", "median", "min", "max", "step median");
    double previousMedian = 0;
    for (const QByteArray &step : steps) {
        std::vector<double> at;
        std::vector<double> own;
        for (const Run &run : results) {
            if (!run.at.contains(step))
                continue;
            at.push_back(run.at.value(step));
            const qsizetype index = steps.indexOf(step);
            own.push_back(run.at.value(step) - (index > 0 ? run.at.value(steps[index - 1]) : 0.0));
        }
        if (at.empty())
            continue;
        const double m = median(at);
        std::printf("%-20s %9.1f %9.1f %9.1f %12.1f\n", step.constData(), m,
            *std::min_element(at.begin(), at.end()), *std::max_element(at.begin(), at.end()), median(own));
        previousMedian = m;
    }
    std::printf("sign-in page presented after %.1f ms (median)\n", previousMedian);
    return 0;
}
