// The whole client's memory with a long list: signed in to the local service
// with the large demo seed, the resident size of the workspace showing its
// first page, then with 10,000 rows loaded and the list scrolled through.
// Also reports how many row delegates exist (the list recycles them).
//
//   bench_workspace_memory [ROWS]        (needs a display, or QT_QPA_PLATFORM=offscreen)

#include "workspace/mail_shell_state.h"
#include "main/ondrel_mail_app.h"
#include "support/demo_session.h"
#include "support/fake_secure_store.h"
#include "support/quick_find.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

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
            settle([&] { return !state->list()->loadingMore(); });
        }
        const qint64 loadMs = clock.elapsed();
        for (int step = 0; step < 20; ++step) { // scroll through, then back to the top
            list->setProperty("contentY", list->property("contentHeight").toReal() * step / 20);
            QTest::qWait(50);
        }
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        QTest::qWait(1000);
        const double full = residentMegabytes();
        const int delegates = rowDelegates(list);
        printf("rows loaded:                %lld (%lld ms for the pages)\n",
            static_cast<long long>(state->list()->messages().size()), static_cast<long long>(loadMs));
        printf("resident, first page:       %.1f MB\n", empty);
        printf("resident, all rows:         %.1f MB\n", full);
        printf("growth:                     %.1f MB (goal: at most 40)\n", full - empty);
        printf("row delegates in the list:  %d\n", delegates);
        result = state->list()->messages().size() >= wanted ? 0 : 1;
    }
    OndrelMailApp::setInstance(nullptr);
    return result;
}
