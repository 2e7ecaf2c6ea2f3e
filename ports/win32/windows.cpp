// Windows, messages and timers on Win32.
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/win32/port.h"

#include <commctrl.h>
#include <mmsystem.h>

namespace {

using namespace win32port;

// The system's window procedures have the boundary's types; each registered class gets a fixed thunk that
// calls its procedure. The system registers one class; a few slots leave room.
constexpr int classSlotCount = 4;
platform::WindowProc classProcedures[classSlotCount] = {};

// ---- The playback's timer, to the millisecond
// The desktop's timer message comes in steps of 10 to 15.6 ms, the phone's in steps of one. The playback's
// timer runs on a timer-queue timer instead, whose expiry posts the port's own message; the window's class
// thunk turns it into the timer message. The status icon's once-a-second timer stays on the desktop's.
constexpr UINT timerExpiry = WM_APP + 0x71;
constexpr int preciseTimerCapacity = 4;

struct PreciseTimer {
    HWND window;
    UINT_PTR id;
    UINT intervalMs;
    HANDLE queued; // null when the timer is not armed
    // Posted with each expiry: an expiry posted before a kill or a re-arm carries an older number and is
    // dropped on arrival, as a killed desktop timer sends nothing more.
    DWORD generation;
};
PreciseTimer preciseTimers[preciseTimerCapacity] = {};
DWORD lastGeneration = 0;
bool resolutionRaised = false;
int deliveries = 0; // timer messages being handled right now

bool isPrecise(UINT_PTR id) {
    return id == timer::Playback;
}

PreciseTimer* findPreciseTimer(HWND window, UINT_PTR id) {
    for (PreciseTimer& t : preciseTimers) {
        if (t.queued != nullptr && t.window == window && t.id == id) {
            return &t;
        }
    }
    return nullptr;
}

VOID CALLBACK onPreciseExpiry(PVOID parameter, BOOLEAN) {
    // The record does not change while its queue timer lives: a kill waits for this call to end first.
    const auto* t = static_cast<const PreciseTimer*>(parameter);
    PostMessageW(t->window, timerExpiry, t->id, static_cast<LPARAM>(t->generation));
}

void disarm(PreciseTimer& t) {
    if (t.queued != nullptr) {
        DeleteTimerQueueTimer(nullptr, t.queued, INVALID_HANDLE_VALUE); // waits for a running expiry
        t.queued = nullptr;
    }
    t.generation = ++lastGeneration;
}

// The raised resolution is given back once no such timer is armed; while a tick is handled, the kill and
// re-arm of the next key keep it.
void giveBackResolution() {
    if (!resolutionRaised || deliveries > 0) {
        return;
    }
    for (const PreciseTimer& t : preciseTimers) {
        if (t.queued != nullptr) {
            return;
        }
    }
    timeEndPeriod(1);
    resolutionRaised = false;
}

bool arm(PreciseTimer& t, HWND window, UINT_PTR id, UINT intervalMs) {
    disarm(t);
    if (!resolutionRaised) {
        resolutionRaised = timeBeginPeriod(1) == TIMERR_NOERROR;
    }
    t.window = window;
    t.id = id;
    t.intervalMs = intervalMs;
    if (!CreateTimerQueueTimer(&t.queued, nullptr, onPreciseExpiry, &t, intervalMs, 0,
                               WT_EXECUTEINTIMERTHREAD | WT_EXECUTEONLYONCE)) {
        t.queued = nullptr;
        giveBackResolution();
        return false;
    }
    return true;
}

bool setPreciseTimer(HWND window, UINT_PTR id, UINT intervalMs) {
    PreciseTimer* t = findPreciseTimer(window, id);
    for (int i = 0; t == nullptr && i < preciseTimerCapacity; ++i) {
        if (preciseTimers[i].queued == nullptr) {
            t = &preciseTimers[i];
        }
    }
    return t != nullptr && arm(*t, window, id, intervalMs);
}

bool killPreciseTimer(HWND window, UINT_PTR id) {
    PreciseTimer* t = findPreciseTimer(window, id);
    if (t == nullptr) {
        return false;
    }
    disarm(*t);
    giveBackResolution();
    return true;
}

// As the desktop's timers do, a window's timers end with it.
void killPreciseTimers(HWND window) {
    for (PreciseTimer& t : preciseTimers) {
        if (t.queued != nullptr && t.window == window) {
            disarm(t);
        }
    }
    giveBackResolution();
}

LRESULT deliverExpiry(platform::WindowProc procedure, HWND window, UINT_PTR id, LPARAM generation) {
    PreciseTimer* t = findPreciseTimer(window, id);
    if (t == nullptr || t->generation != static_cast<DWORD>(generation)) {
        return 0; // killed or re-armed since
    }
    ++deliveries;
    procedure(toWindow(window), WM_TIMER, id, 0);
    --deliveries;
    // Like the desktop's, the timer comes again after its interval until it is killed or re-armed.
    if (t->queued != nullptr && t->generation == static_cast<DWORD>(generation)) {
        arm(*t, window, id, t->intervalMs > 0 ? t->intervalMs : 1);
    }
    giveBackResolution();
    return 0;
}

template <int Slot> LRESULT CALLBACK classThunk(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (message == timerExpiry) {
        return deliverExpiry(classProcedures[Slot], window, first, second);
    }
    if (message == WM_NCDESTROY) {
        killPreciseTimers(window);
    }
    return classProcedures[Slot](toWindow(window), message, first, second);
}
constexpr WNDPROC classThunks[classSlotCount] = {classThunk<0>, classThunk<1>, classThunk<2>, classThunk<3>};

int classSlot(platform::WindowProc procedure) {
    for (int slot = 0; slot < classSlotCount; ++slot) {
        if (classProcedures[slot] == procedure) {
            return slot;
        }
    }
    for (int slot = 0; slot < classSlotCount; ++slot) {
        if (classProcedures[slot] == nullptr) {
            classProcedures[slot] = procedure;
            return slot;
        }
    }
    return -1;
}

MSG toMsg(const platform::Message* message) {
    MSG desktop{};
    desktop.hwnd = toHwnd(message->window);
    desktop.message = message->message;
    desktop.wParam = message->first;
    desktop.lParam = message->second;
    desktop.time = static_cast<DWORD>(GetMessageTime());
    return desktop;
}

} // namespace

namespace win32port {

bool timerResolutionRaised() {
    return resolutionRaised;
}

bool hasClass(HWND window, const wchar_t* className) {
    wchar_t name[64];
    if (GetClassNameW(window, name, 64) == 0) {
        return false;
    }
    return lstrcmpiW(name, className) == 0;
}

} // namespace win32port

namespace platform {

Result sendMessage(Window window, std::uint32_t message, WParam first, LParam second) {
    HWND target = toHwnd(window);
    if (message == msg::UpDownSetBuddy) {
        return setSpinnerBuddy(target, reinterpret_cast<HWND>(first), second);
    }
    return SendMessageW(target, message, first, second);
}

bool postMessage(Window window, std::uint32_t message, WParam first, LParam second) {
    return PostMessageW(toHwnd(window), message, first, second) != FALSE;
}

void postQuitMessage(int exitCode) {
    PostQuitMessage(exitCode);
}

int getMessage(Message* message) {
    MSG desktop{};
    BOOL got = GetMessageW(&desktop, nullptr, 0, 0);
    message->window = toWindow(desktop.hwnd);
    message->message = desktop.message;
    message->first = desktop.wParam;
    message->second = desktop.lParam;
    if (got == -1) {
        return -1;
    }
    return got != 0 ? 1 : 0;
}

void translateMessage(const Message* message) {
    MSG desktop = toMsg(message);
    // A key that the shell takes makes no character either.
    if (desktop.message == WM_KEYDOWN &&
        (desktop.wParam == softKeyLeft || desktop.wParam == softKeyRight || desktop.wParam == backKey)) {
        return;
    }
    TranslateMessage(&desktop);
}

Result dispatchMessage(const Message* message) {
    MSG desktop = toMsg(message);
    if (handleShellKey(desktop, false)) {
        return 0;
    }
    return DispatchMessageW(&desktop);
}

bool setTimer(Window window, std::uintptr_t id, std::uint32_t intervalMs) {
    if (isPrecise(id)) {
        return setPreciseTimer(toHwnd(window), id, intervalMs);
    }
    return SetTimer(toHwnd(window), id, intervalMs, nullptr) != 0;
}

bool killTimer(Window window, std::uintptr_t id) {
    if (isPrecise(id)) {
        return killPreciseTimer(toHwnd(window), id);
    }
    return KillTimer(toHwnd(window), id) != FALSE;
}

Window findWindow(const wchar_t* className, const wchar_t* title) {
    return toWindow(FindWindowW(className, title));
}

void setForegroundWindow(Window window) {
    SetForegroundWindow(toHwnd(window));
}

Window foregroundWindow() {
    return toWindow(GetForegroundWindow());
}

bool showWindow(Window window, int command) {
    return ShowWindow(toHwnd(window), command) != FALSE;
}

void updateWindow(Window window) {
    UpdateWindow(toHwnd(window));
}

int screenMetric(int index) {
    return phoneScreenMetric(index);
}

std::uint16_t registerClass(const WindowClass* windowClass) {
    int slot = classSlot(windowClass->procedure);
    if (slot < 0) {
        return 0;
    }
    WNDCLASSW desktop{};
    desktop.style = windowClass->style;
    desktop.lpfnWndProc = classThunks[slot];
    desktop.cbClsExtra = windowClass->classExtraBytes;
    desktop.cbWndExtra = windowClass->windowExtraBytes;
    desktop.hInstance = toInstance(windowClass->instance);
    desktop.hIcon = reinterpret_cast<HICON>(windowClass->icon);
    desktop.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // the arrow, for a mouse on a PC
    desktop.hbrBackground = reinterpret_cast<HBRUSH>(windowClass->background);
    desktop.lpszMenuName = windowClass->menuName;
    desktop.lpszClassName = windowClass->className;
    return RegisterClassW(&desktop);
}

Window createWindow(std::uint32_t extendedStyle, const wchar_t* className, const wchar_t* title,
                    std::uint32_t style, int x, int y, int width, int height, Window parent,
                    std::uintptr_t menuOrId, Module instance, void* parameter) {
    HWND parentWindow = toHwnd(parent);
    if (parentWindow != nullptr && (style & (WS_CHILD | WS_POPUP)) == 0) {
        // The phone makes a control with a parent a child without being told; the desktop refuses it.
        style |= WS_CHILD;
    }
    style = desktopControlStyle(className, style);
    // A phone program's top-level window is the phone's screen (phone_screen.cpp).
    bool phoneWindow = parentWindow == nullptr && x == CW_USEDEFAULT && width == CW_USEDEFAULT;
    HWND window = CreateWindowExW(
        extendedStyle, className, title, phoneWindow ? phoneWindowStyle(style) : style, x, y, width, height,
        parentWindow, reinterpret_cast<HMENU>(menuOrId), toInstance(instance), parameter);
    if (window != nullptr && phoneWindow) {
        placePhoneWindow(window, style);
        attachNotifyIcon(window);
    }
    if (window != nullptr && parentWindow != nullptr) {
        // Controls take the dialog's own font, as those of a dialog template would.
        LRESULT font = SendMessageW(parentWindow, WM_GETFONT, 0, 0);
        if (font != 0) {
            SendMessageW(window, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
        }
    }
    return toWindow(window);
}

bool destroyWindow(Window window) {
    return DestroyWindow(toHwnd(window)) != FALSE;
}

Result defaultWindowProc(Window window, std::uint32_t message, WParam first, LParam second) {
    return DefWindowProcW(toHwnd(window), message, first, second);
}

bool setWindowText(Window window, const wchar_t* text) {
    return SetWindowTextW(toHwnd(window), text) != FALSE;
}

bool isWindow(Window window) {
    return window != nullptr && IsWindow(toHwnd(window)) != FALSE;
}

Rect clientRect(Window window) {
    RECT area{};
    GetClientRect(toHwnd(window), &area);
    // The soft-key bar covers the bottom of its window, as the phone's bar sits below the window.
    HWND bar = ownMenuBar(toHwnd(window));
    if (bar != nullptr) {
        RECT barArea{};
        GetWindowRect(bar, &barArea);
        area.bottom -= barArea.bottom - barArea.top;
        if (area.bottom < area.top) {
            area.bottom = area.top;
        }
    }
    return Rect{area.left, area.top, area.right, area.bottom};
}

} // namespace platform
