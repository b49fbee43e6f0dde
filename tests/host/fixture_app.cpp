// Stand-in application libraries for the host process tests. One source,
// built three ways:
//   FIXTURE_ENTRY_RESULT=n  the entry returns n without creating a root
//   FIXTURE_WITHOUT_ENTRY   no entry point is exported at all
//   (neither)               a working application: reports its arguments,
//                           sends "setChrome" for a light frame and loads
//                           data/fixture.qml beside the program as its root

#include "channel/host_context.h"
#include "channel/method_channel.h"

#include <QCborMap>
#include <QCoreApplication>
#include <QDir>
#include <QQuickView>
#include <QUrl>

#include <cstdio>

#if defined(_WIN32)
#define FIXTURE_EXPORT extern "C" __declspec(dllexport)
#else
#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#if defined(FIXTURE_WITHOUT_ENTRY)

FIXTURE_EXPORT int fixture_unrelated_function()
{
    return 0;
}

#elif defined(FIXTURE_ENTRY_RESULT)

FIXTURE_EXPORT int ondrel_app_main(const ondrel::HostContext *)
{
    return FIXTURE_ENTRY_RESULT;
}

#else

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

const char *replyKind(const ondrel::MethodReply &reply)
{
    if (reply.isSuccess())
        return "success";
    if (reply.isError())
        return "error";
    return "not implemented";
}

} // namespace

FIXTURE_EXPORT int ondrel_app_main(const ondrel::HostContext *context)
{
    if (!context || context->abi != ondrel::HostContext::currentAbi || !context->view || !context->messenger)
        return 2;

    for (qsizetype i = 0; i < context->arguments.size(); ++i)
        say("argument " + QByteArray::number(i) + ": [" + context->arguments.at(i) + ']');

    static ondrel::MethodChannel chrome(context->messenger, QStringLiteral("ondrel/window"));
    const QCborMap light {
        { QStringLiteral("dark"), false },
        { QStringLiteral("color"), qint64(0xFFFFFFFF) },
        { QStringLiteral("text"), qint64(0xFF000000) },
    };
    chrome.invokeMethod(QStringLiteral("setChrome"), QCborValue(light),
        [](const ondrel::MethodReply &reply) { say(QByteArray("chrome reply: ") + replyKind(reply)); });

    const QString qml
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/fixture.qml"));
    context->view->setSource(QUrl::fromLocalFile(qml));
    return 0;
}

#endif
