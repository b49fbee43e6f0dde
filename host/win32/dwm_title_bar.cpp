/*
 * Colours the title bar through window attributes and keeps it that way by listening to the
 * window's messages. apply stores the chrome and sets it; subclassProc sets the stored copy again
 * when the system colours change. The subclass holds a raw pointer to the layer, so it has to be
 * removed before the layer is gone: by the destructor, or by WM_NCDESTROY if the window goes
 * first.
 */
#include "host/win32/dwm_title_bar.h"

#include <commctrl.h>
#include <dwmapi.h>

namespace ondrel::host::win32 {

namespace {

    // Numbered here because older SDK headers do not name them all.
    constexpr DWORD useImmersiveDarkMode = 20;
    constexpr DWORD borderColour = 34;
    constexpr DWORD captionColour = 35;
    constexpr DWORD textColour = 36;
    constexpr DWORD colourNone = 0xFFFFFFFE;

    constexpr UINT_PTR subclassId = 0x4F4E444C; // any value unique to this layer

    void setAttribute(HWND window, DWORD attribute, DWORD value)
    {
        // The result is ignored on purpose: a system without the attribute keeps
        // its default look.
        ::DwmSetWindowAttribute(window, attribute, &value, sizeof value);
    }

} // namespace

void applyTitleBarChrome(HWND window, const TitleBarChrome &chrome)
{
    if (!window)
        return;
    setAttribute(window, useImmersiveDarkMode, chrome.dark ? 1u : 0u);
    setAttribute(window, captionColour, chrome.captionColour);
    setAttribute(window, textColour, chrome.textColour);
    setAttribute(window, borderColour, colourNone);
}

void removeTitleBarIcon(HWND window)
{
    if (!window)
        return;
    ::SendMessageW(window, WM_SETICON, ICON_SMALL, 0);
    ::SendMessageW(window, WM_SETICON, ICON_BIG, 0);
    // The old style is read first so that its other bits survive. Windows caches frame styles, so
    // the new one takes effect only with the SWP_FRAMECHANGED call below.
    const LONG_PTR exStyle = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
    ::SetWindowLongPtrW(window, GWL_EXSTYLE, exStyle | WS_EX_DLGMODALFRAME);
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
        SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

DwmTitleBarLayer::DwmTitleBarLayer(HWND window)
    : m_window(window)
{
    // With a null window or a failed call m_subclassed stays false, and the destructor then has
    // nothing to remove.
    if (m_window)
        m_subclassed = ::SetWindowSubclass(m_window, &DwmTitleBarLayer::subclassProc, subclassId,
                           reinterpret_cast<DWORD_PTR>(this))
            != FALSE;
}

DwmTitleBarLayer::~DwmTitleBarLayer()
{
    if (m_subclassed)
        ::RemoveWindowSubclass(m_window, &DwmTitleBarLayer::subclassProc, subclassId);
}

void DwmTitleBarLayer::apply(const TitleBarChrome &chrome)
{
    // Stored before it is set, because subclassProc reads m_chrome on later colour changes.
    m_chrome = chrome;
    applyTitleBarChrome(m_window, m_chrome);
}

LRESULT CALLBACK DwmTitleBarLayer::subclassProc(
    HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR data)
{
    auto *layer = reinterpret_cast<DwmTitleBarLayer *>(data);
    switch (message) {
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarChrome(window, layer->m_chrome);
        break;
    // The window is about to vanish. Clearing both members keeps the destructor off the dead
    // handle and turns a later apply into a no-op through the null check in applyTitleBarChrome.
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(window, &DwmTitleBarLayer::subclassProc, id);
        layer->m_subclassed = false;
        layer->m_window = nullptr;
        break;
    default:
        break;
    }
    // Handled messages are passed on too, so the window's own procedure still sees them.
    return ::DefSubclassProc(window, message, wparam, lparam);
}

} // namespace ondrel::host::win32
