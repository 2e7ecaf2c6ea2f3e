// Windows, messages and timers on Win32.
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/win32/hook_thread.h"
#include "ports/win32/port.h"
#include "ports/win32/precise_timer.h"

#include <commctrl.h>

namespace {

using namespace win32port;

// ---- Hot keys
// A hot key is the system's whatever modifiers are held: Windows matches a hot key with its modifiers
// exactly, so the key is registered once for each combination of Alt, Control, Shift and Win, under ids of
// the port's own. Otherwise Alt+F4 during a recording would reach the program in front and close it, and
// Ctrl+F4 close its document. The window's procedure gets the system's id back.
constexpr UINT modifierKeys[] = {MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN};
constexpr int combinationCount = 1 << 4;
constexpr int hotKeySlotCount = 4;
// Applications' hot-key ids lie below 0xC000; the port's are 0xA000 + slot * 16 + combination.
constexpr int portHotKeyBase = 0xA000;

struct HotKeySlot {
    HWND window; // null: the slot is free
    int systemId;
};
HotKeySlot hotKeySlots[hotKeySlotCount] = {};

UINT modifiersOf(int combination) {
    UINT modifiers = MOD_NOREPEAT;
    for (int bit = 0; bit < 4; ++bit) {
        if ((combination & (1 << bit)) != 0) {
            modifiers |= modifierKeys[bit];
        }
    }
    return modifiers;
}

int portHotKeyId(int slot, int combination) {
    return portHotKeyBase + slot * combinationCount + combination;
}

HotKeySlot* slotOf(HWND window, int systemId) {
    for (HotKeySlot& slot : hotKeySlots) {
        if (slot.window != nullptr && slot.window == window && slot.systemId == systemId) {
            return &slot;
        }
    }
    return nullptr;
}

HotKeySlot* freeSlot() {
    for (HotKeySlot& slot : hotKeySlots) {
        if (slot.window == nullptr) {
            return &slot;
        }
    }
    return nullptr;
}

void unregisterSlot(HotKeySlot& slot) {
    auto index = static_cast<int>(&slot - hotKeySlots);
    for (int combination = 0; combination < combinationCount; ++combination) {
        UnregisterHotKey(slot.window, portHotKeyId(index, combination));
    }
    slot = HotKeySlot{};
}

// A destroyed window's hot keys went with it.
void forgetHotKeys(HWND window) {
    for (HotKeySlot& slot : hotKeySlots) {
        if (slot.window == window) {
            unregisterSlot(slot);
        }
    }
}

// The system's id for a hot-key message's first parameter: one of the port's ids becomes the id it was
// registered for; any other passes as it is.
WPARAM systemHotKeyId(HWND window, WPARAM first) {
    auto id = static_cast<int>(first);
    int slot = (id - portHotKeyBase) / combinationCount;
    if (id < portHotKeyBase || slot >= hotKeySlotCount || hotKeySlots[slot].window != window) {
        return first;
    }
    return static_cast<WPARAM>(hotKeySlots[slot].systemId);
}

// The system's window procedures have the boundary's types; each registered class gets a fixed thunk that
// calls its procedure. The system registers one class; a few slots leave room.
constexpr int classSlotCount = 4;
platform::WindowProc classProcedures[classSlotCount] = {};

template <int Slot> LRESULT CALLBACK classThunk(HWND window, UINT message, WPARAM first, LPARAM second) {
    SystemEntered entered;
    if (message == preciseTimerExpiry) {
        return deliverPreciseExpiry(classProcedures[Slot], window, first, second);
    }
    if (message == WM_NCDESTROY) {
        killPreciseTimers(window);
        forgetHotKeys(window);
    }
    if (isHostInterruption(message, first)) {
        SendMessageW(window, msg::Command, MAKEWPARAM(cmd::HostInterrupted, 0), 0);
    }
    if (message == WM_HOTKEY) {
        first = systemHotKeyId(window, first);
    }
    bool topLevel = (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) == 0;
    if (message == WM_DESTROY && topLevel) {
        unwatchSession(window);
    }
    LRESULT result = classProcedures[Slot](toWindow(window), message, first, second);
    if (message == WM_CREATE && topLevel && result != -1) {
        watchSession(window);
    }
    return result;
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
    if (GetWindowThreadProcessId(target, nullptr) == GetCurrentThreadId()) {
        return SendMessageW(target, message, first, second);
    }
    // Another program's window: the answer may take long.
    SystemReleased released;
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
    BOOL got = 0;
    {
        SystemReleased released;
        got = GetMessageW(&desktop, nullptr, 0, 0);
    }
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

// An exact timer runs on the precise engine, at a raised resolution; a coarse one on the desktop's timer
// message, which costs nothing. A timer armed anew with the other precision leaves its old engine.
bool setTimer(Window window, std::uintptr_t id, std::uint32_t intervalMs, TimerPrecision precision) {
    HWND hwnd = toHwnd(window);
    if (precision == TimerPrecision::Exact) {
        KillTimer(hwnd, id);
        return setPreciseTimer(hwnd, id, intervalMs);
    }
    killPreciseTimer(hwnd, id);
    return SetTimer(hwnd, id, intervalMs, nullptr) != 0;
}

bool killTimer(Window window, std::uintptr_t id) {
    bool precise = killPreciseTimer(toHwnd(window), id);
    return KillTimer(toHwnd(window), id) != FALSE || precise;
}

// True when the plain key was registered. A combination that Windows or another program keeps (Win with a
// key that the shell uses, a program's own Ctrl+Alt key) stays theirs.
bool registerHotKey(Window window, int id, std::uint32_t keyCode) {
    HWND hwnd = toHwnd(window);
    HotKeySlot* slot = slotOf(hwnd, id);
    if (slot != nullptr) {
        unregisterSlot(*slot);
    }
    slot = freeSlot();
    if (slot == nullptr || hwnd == nullptr) {
        return false;
    }
    *slot = HotKeySlot{hwnd, id};
    auto index = static_cast<int>(slot - hotKeySlots);
    if (!RegisterHotKey(hwnd, portHotKeyId(index, 0), modifiersOf(0), keyCode)) {
        *slot = HotKeySlot{};
        return false;
    }
    for (int combination = 1; combination < combinationCount; ++combination) {
        RegisterHotKey(hwnd, portHotKeyId(index, combination), modifiersOf(combination), keyCode);
    }
    return true;
}

void unregisterHotKey(Window window, int id) {
    HotKeySlot* slot = slotOf(toHwnd(window), id);
    if (slot != nullptr) {
        unregisterSlot(*slot);
    }
}

Window findWindow(const wchar_t* className, const wchar_t* title) {
    return toWindow(FindWindowW(className, title));
}

bool setForegroundWindow(Window window) {
    return bringToFront(toHwnd(window));
}

void allowForeground(Window window) {
    allowForegroundTo(toHwnd(window));
}

Window foregroundWindow() {
    return toWindow(GetForegroundWindow());
}

bool ownsForeground() {
    return ownProcessInFront();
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
