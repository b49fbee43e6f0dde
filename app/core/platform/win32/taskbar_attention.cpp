/*
 * Shows balloons and a count badge for one window through the shell's notification-area and
 * taskbar interfaces. A balloon needs an icon in the notification area, so showBalloon adds one on
 * first use and later balloons reuse it, with _iconAdded keeping track. isBalloonClick recognises
 * the shell's reply, in the message layout chosen when the icon was added. The badge takes a
 * separate path: setOverlayCount turns the count into text, draws it as an icon and keeps the
 * handle in _overlay until the next call replaces it.
 */
#include "app/core/platform/win32/taskbar_attention.h"

#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <cwchar>

namespace {

// The identifiers of the taskbar object and its interface, as the shell
// registers them (written out here: the import library that carries them is
// not part of every toolchain).
const CLSID taskbarListClass
    = { 0x56fdf344, 0xfd6d, 0x11d0, { 0x95, 0x8a, 0x00, 0x60, 0x97, 0xc9, 0xa0, 0x90 } };
const IID taskbarList3Interface
    = { 0xea1afb91, 0x9e28, 0x4b86, { 0x90, 0xe9, 0x9e, 0x9f, 0x8a, 0x5e, 0xef, 0xaf } };

// Our icon's number among the window's notification-area icons.
constexpr UINT balloonIconId = 1;

// Cuts the text to N - 1 characters so that the terminator always fits: a 64-character field takes
// at most 63 of them.
template <size_t N> void copyInto(wchar_t (&target)[N], const std::wstring &text)
{
    const size_t length = std::min(text.size(), N - 1);
    std::wmemcpy(target, text.c_str(), length);
    target[length] = L'\0';
}

// A 16 × 16 icon: the count in white on a red disc.
HICON drawCountIcon(const std::wstring &text)
{
    constexpr int size = 16;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size;
    // A negative height makes the bitmap's rows run from the top down.
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP colour = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    HICON icon = nullptr;
    if (colour && mask && bits) {
        HGDIOBJ old = SelectObject(dc, colour);
        HBRUSH red = CreateSolidBrush(RGB(0xc6, 0x28, 0x28));
        HGDIOBJ oldBrush = SelectObject(dc, red);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        // Without a pen the ellipse comes out one pixel smaller, so size + 1 fills the whole 16
        // pixels.
        Ellipse(dc, 0, 0, size + 1, size + 1);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(red);
        // A negative height is the character height in pixels: 11 for one or two digits, 8 for the
        // three characters of "99+".
        HFONT font
            = CreateFontW(text.size() > 2 ? -8 : -11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Segoe UI");
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0xff, 0xff, 0xff));
        RECT box { 0, 0, size, size };
        DrawTextW(
            dc, text.c_str(), int(text.size()), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        // GDI objects must be deselected before they are deleted, and the bitmap before an icon is
        // made from it.
        SelectObject(dc, oldFont);
        DeleteObject(font);
        SelectObject(dc, old);
        // GDI leaves alpha at 0: what was drawn on becomes opaque.
        auto *pixels = static_cast<DWORD *>(bits);
        // Untouched pixels are 0 and stay transparent, while the disc's 0x00c62828 becomes
        // 0xffc62828. Anything drawn in pure black would stay transparent too.
        for (int i = 0; i < size * size; ++i)
            if (pixels[i] & 0x00ffffff)
                pixels[i] |= 0xff000000;
        ICONINFO parts {};
        parts.fIcon = TRUE;
        parts.hbmColor = colour;
        parts.hbmMask = mask;
        // The icon gets its own copies of both bitmaps, so they can be deleted below. The caller
        // owns the icon and frees it with DestroyIcon.
        icon = CreateIconIndirect(&parts);
    }
    if (mask)
        DeleteObject(mask);
    if (colour)
        DeleteObject(colour);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return icon;
}

} // namespace

TaskbarAttention::TaskbarAttention(HWND window, UINT callbackMessage)
    : _window(window)
    , _callbackMessage(callbackMessage)
{
}

TaskbarAttention::~TaskbarAttention()
{
    _removeIcon();
    if (_overlay)
        DestroyIcon(_overlay);
}

bool TaskbarAttention::_addIcon()
{
    if (_iconAdded)
        return true;
    NOTIFYICONDATAW data {};
    data.cbSize = sizeof(data);
    data.hWnd = _window;
    data.uID = balloonIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = _callbackMessage;
    data.hIcon = reinterpret_cast<HICON>(GetClassLongPtrW(_window, GCLP_HICONSM));
    // The window class may have no small icon.
    if (!data.hIcon)
        data.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512)); // the standard application icon
    copyInto(data.szTip, L"Ondrel");
    if (!Shell_NotifyIconW(NIM_ADD, &data))
        return false;
    // Version 4 puts the event in the low word of lParam, which is where isBalloonClick looks for
    // it.
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &data);
    _iconAdded = true;
    return true;
}

void TaskbarAttention::_removeIcon()
{
    if (!_iconAdded)
        return;
    NOTIFYICONDATAW data {};
    // The window and the number together identify the icon to the shell, so both must match those
    // used when adding it.
    data.cbSize = sizeof(data);
    data.hWnd = _window;
    data.uID = balloonIconId;
    Shell_NotifyIconW(NIM_DELETE, &data);
    _iconAdded = false;
}

bool TaskbarAttention::showBalloon(const std::wstring &title, const std::wstring &text)
{
    if (!_window || !_addIcon())
        return false;
    NOTIFYICONDATAW data {};
    data.cbSize = sizeof(data);
    data.hWnd = _window;
    data.uID = balloonIconId;
    // Only the balloon fields are marked valid, so the icon, tip and callback message stay as
    // _addIcon set them.
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = NIIF_INFO;
    copyInto(data.szInfoTitle, title);
    copyInto(data.szInfo, text);
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

bool TaskbarAttention::isBalloonClick(UINT message, LPARAM lParam) const
{
    return message == _callbackMessage && LOWORD(lParam) == NIN_BALLOONUSERCLICK;
}

std::wstring TaskbarAttention::overlayText(int count)
{
    if (count <= 0)
        return {};
    // 99 is still written out; 100 is the first count to become "99+".
    if (count > 99)
        return L"99+";
    return std::to_wstring(count);
}

bool TaskbarAttention::setOverlayCount(int count, const std::wstring &description)
{
    if (!_window)
        return false;
    ITaskbarList3 *taskbar = nullptr;
    // COM must already be initialised on the calling thread, otherwise this fails and the result
    // is false.
    if (FAILED(CoCreateInstance(taskbarListClass, nullptr, CLSCTX_INPROC_SERVER, taskbarList3Interface,
            reinterpret_cast<void **>(&taskbar)))
        || !taskbar)
        return false;
    // The taskbar object has to be initialised with HrInit before its other methods are used.
    bool done = SUCCEEDED(taskbar->HrInit());
    // A null icon is what removes the badge, so a count of 0 or less draws nothing.
    HICON icon = count > 0 ? drawCountIcon(overlayText(count)) : nullptr;
    if (done)
        done = SUCCEEDED(taskbar->SetOverlayIcon(_window, icon, count > 0 ? description.c_str() : L""));
    taskbar->Release();
    // The taskbar keeps its own copy; ours goes once the next one is set.
    if (_overlay)
        DestroyIcon(_overlay);
    // Kept even when the taskbar refused it, so that the next call or the destructor frees it.
    _overlay = icon;
    return done;
}
