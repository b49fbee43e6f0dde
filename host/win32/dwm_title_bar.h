#pragma once

#include "host/title_bar.h"

#include <windows.h>

namespace ondrel::host::win32 {

// Immersive dark mode, caption colour, caption text colour and no border,
// through DwmSetWindowAttribute. Attributes the running system does not know
// fail silently.
void applyTitleBarChrome(HWND window, const TitleBarChrome &chrome);

// Removes the icon from the window's title bar: no small or big icon and a
// dialog frame, then lets the frame be recomputed.
void removeTitleBarIcon(HWND window);

// The title-bar layer of a top-level window. Keeps the last chrome and puts
// it back whenever Windows reports a colorization change, so the accent
// colour never overrides the application's colours.
class DwmTitleBarLayer final : public TitleBarLayer
{
public:
    explicit DwmTitleBarLayer(HWND window);
    ~DwmTitleBarLayer() override;

    DwmTitleBarLayer(const DwmTitleBarLayer &) = delete;
    DwmTitleBarLayer &operator=(const DwmTitleBarLayer &) = delete;

    void apply(const TitleBarChrome &chrome) override;

private:
    static LRESULT CALLBACK subclassProc(
        HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR data);

    HWND m_window;
    TitleBarChrome m_chrome;
    bool m_subclassed = false;
};

} // namespace ondrel::host::win32
