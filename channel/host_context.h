#pragma once

#include <QByteArrayList>

class QQmlEngine;
class QQuickView;

namespace ondrel {

class BinaryMessenger;

// What the host hands the application library when it starts it. The host
// owns every object here; they outlive the application.
struct HostContext
{
    static constexpr int currentAbi = 1;

    int abi = currentAbi;
    QQmlEngine *engine = nullptr;        // the view's engine
    QQuickView *view = nullptr;          // hidden until the first frame
    BinaryMessenger *messenger = nullptr;
    QByteArrayList arguments;            // command-line arguments as UTF-8, program path dropped
};

} // namespace ondrel

// Entry point exported by the application library. Returns 0 when the
// application's root was created, anything else when it could not be.
extern "C" {
using OndrelAppMainFunction = int (*)(const ondrel::HostContext *context);
}
#define ONDREL_APP_MAIN_SYMBOL "ondrel_app_main"
