// The phone's screen on a PC. On a screen that can hold it, the phone program's top-level window is a
// window of the phone's size (a 240 x 320 client area) with a title bar and a close box, centred on the
// monitor it starts on, and its full-screen dialogs take the same place; the program is told that its
// screen is that size, so that its rows fit the window. A screen no larger than a phone's is the phone's
// screen itself: the window and its dialogs cover the work area, as on the phone.
#include "platform/services.h"
#include "ports/win32/port.h"

namespace {

using namespace win32port;

constexpr int phoneWidth = 240;
constexpr int phoneHeight = 320;
// The close box closes the window, which ends the program as Exit does.
constexpr DWORD phoneWindowFrame = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

HWND phoneWindow = nullptr;

RECT workAreaOf(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) {
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        return work;
    }
    return info.rcWork;
}

// The window rect around a phone-sized client area with this frame, at the origin.
RECT framedPhone(DWORD style, DWORD extendedStyle) {
    RECT frame{0, 0, phoneWidth, phoneHeight};
    AdjustWindowRectEx(&frame, style, FALSE, extendedStyle);
    return frame;
}

bool holdsPhoneWindow(const RECT& work) {
    RECT frame = framedPhone(WS_OVERLAPPED | phoneWindowFrame, 0);
    return work.right - work.left >= frame.right - frame.left &&
           work.bottom - work.top >= frame.bottom - frame.top;
}

RECT centred(const RECT& frame, const RECT& work) {
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    int x = work.left + (work.right - work.left - width) / 2;
    int y = work.top + (work.bottom - work.top - height) / 2;
    return RECT{x, y, x + width, y + height};
}

HMONITOR startMonitor() {
    if (phoneWindow != nullptr && IsWindow(phoneWindow)) {
        return MonitorFromWindow(phoneWindow, MONITOR_DEFAULTTONEAREST);
    }
    return MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
}

void move(HWND window, const RECT& place, UINT flags) {
    SetWindowPos(window, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | flags);
}

} // namespace

namespace win32port {

DWORD phoneWindowStyle(DWORD style) {
    // Shown once it has its place.
    return style & ~static_cast<DWORD>(WS_VISIBLE);
}

void placePhoneWindow(HWND window, DWORD style) {
    // Made at the desktop's default place, which is on the monitor the program was started on.
    RECT work = workAreaOf(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
    RECT place = work;
    UINT flags = 0;
    if (holdsPhoneWindow(work)) {
        SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) | phoneWindowFrame);
        place = centred(framedPhone(WS_OVERLAPPED | phoneWindowFrame, 0), work);
        flags = SWP_FRAMECHANGED;
    }
    move(window, place, flags);
    if (phoneWindow == nullptr || !IsWindow(phoneWindow)) {
        phoneWindow = window;
    }
    // The soft-key bar made while the window was created goes to its new bottom.
    fitSoftKeyBar(window);
    if ((style & WS_VISIBLE) != 0) {
        ShowWindow(window, SW_SHOW);
    }
}

void placeFullScreenDialog(HWND dialog) {
    HWND owner = GetAncestor(dialog, GA_ROOTOWNER);
    if (owner == dialog) {
        owner = nullptr;
    }
    RECT work =
        workAreaOf(owner != nullptr ? MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST) : startMonitor());
    auto style = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE));
    auto extended = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE));
    // On the phone's own screen the dialog's rows span the screen's width, as on the phone: its side and
    // bottom borders lie past the screen's edges, its title bar at the top.
    RECT borders{};
    AdjustWindowRectEx(&borders, style, FALSE, extended);
    RECT place{work.left + borders.left, work.top, work.right + borders.right, work.bottom + borders.bottom};
    if (holdsPhoneWindow(work)) {
        // The dialog's client area lies where its owner's is: it takes the phone window's place.
        RECT client{0, 0, phoneWidth, phoneHeight};
        if (owner != nullptr && GetClientRect(owner, &client)) {
            MapWindowPoints(owner, nullptr, reinterpret_cast<POINT*>(&client), 2);
            place = client;
            AdjustWindowRectEx(&place, style, FALSE, extended);
        } else {
            place = centred(framedPhone(style, extended), work);
        }
    }
    move(dialog, place, 0);
}

int phoneScreenMetric(int index) {
    bool size = index == SM_CXSCREEN || index == SM_CYSCREEN;
    if (size && holdsPhoneWindow(workAreaOf(startMonitor()))) {
        return index == SM_CXSCREEN ? phoneWidth : phoneHeight;
    }
    return GetSystemMetrics(index);
}

} // namespace win32port
