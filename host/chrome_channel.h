#pragma once

#include "channel/method_channel.h"
#include "host/title_bar.h"

namespace ondrel::host {

// Serves the "ondrel/window" channel: the application sends "setChrome" with
// a map {dark: bool, color: 0xAARRGGBB, text: 0xAARRGGBB}; the host keeps the
// values for the rest of the run and puts them on the title bar.
class ChromeChannel
{
public:
    // The layer must outlive the channel. The handler is installed at once,
    // so it exists before the application can send anything.
    ChromeChannel(BinaryMessenger *messenger, TitleBarLayer *layer);

    const TitleBarChrome &chrome() const { return m_chrome; }

    static QString channelName();
    static QString setChromeMethod();

    // Handles one call: stores and applies the new values and returns the
    // reply. Exposed for tests; the channel calls it for every message.
    static MethodReply handleCall(const MethodCall &call, TitleBarChrome &chrome, TitleBarLayer &layer);

private:
    TitleBarChrome m_chrome;
    TitleBarLayer *m_layer;
    MethodChannel m_channel;
};

} // namespace ondrel::host
