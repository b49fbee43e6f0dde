#pragma once

// The notification-area balloon and the taskbar button's overlay icon of one
// window, in plain Win32. The balloon's icon sits in the notification area
// only while a balloon is up; clicking the balloon sends the window
// `callbackMessage` with NIN_BALLOONUSERCLICK in the low word of lParam.

#include <windows.h>

#include <string>

class TaskbarAttention
{
public:
    TaskbarAttention(HWND window, UINT callbackMessage);
    ~TaskbarAttention();
    TaskbarAttention(const TaskbarAttention &) = delete;
    TaskbarAttention &operator=(const TaskbarAttention &) = delete;

    // Shows a balloon with this title and text (shown as plain text,
    // shortened to what the notification area holds). False when Windows refuses.
    bool showBalloon(const std::wstring &title, const std::wstring &text);
    // Whether a message the window received is a click on our balloon.
    bool isBalloonClick(UINT message, LPARAM lParam) const;

    // The count drawn on the taskbar button (over 99: "99+"); 0 removes it.
    // `description` is what screen readers say of it. False when the
    // taskbar is not there (Explorer not running).
    bool setOverlayCount(int count, const std::wstring &description);

    // The overlay's text for a count: "" for none, "99+" past 99.
    static std::wstring overlayText(int count);

private:
    bool _addIcon();
    void _removeIcon();

    HWND _window;
    UINT _callbackMessage;
    bool _iconAdded = false;
    HICON _overlay = nullptr;
};
