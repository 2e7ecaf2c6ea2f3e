// The window, message and timer calls: adapters over the window manager and the scheduler.
#include "ports/sim/phone/kernel.h"

namespace platform {

using sim::kernel;
using sim::Win;

Result sendMessage(Window window, std::uint32_t message, WParam first, LParam second) {
    Win* w = kernel().windowManager.win(window);
    return w != nullptr ? kernel().windowManager.send(w, message, first, second) : 0;
}

bool postMessage(Window window, std::uint32_t message, WParam first, LParam second) {
    sim::WindowManager& wm = kernel().windowManager;
    if (window == nullptr) {
        return wm.postToThread(message, first, second);
    }
    Win* w = wm.win(window);
    return w != nullptr && wm.post(w, message, first, second);
}

void postQuitMessage(int exitCode) {
    kernel().windowManager.postQuit(exitCode);
}

int getMessage(Message* message) {
    return message != nullptr ? kernel().windowManager.getMessage(*message) : -1;
}

void translateMessage(const Message* message) {
    if (message != nullptr) {
        kernel().windowManager.translate(*message);
    }
}

Result dispatchMessage(const Message* message) {
    return message != nullptr ? kernel().windowManager.dispatch(*message) : 0;
}

// The phone keeps every timer to the millisecond: a precision asks for nothing more.
bool setTimer(Window window, std::uintptr_t id, std::uint32_t intervalMs, TimerPrecision) {
    sim::Kernel& k = kernel();
    Win* w = k.windowManager.win(window);
    if (w == nullptr) {
        return false;
    }
    k.scheduler.setTimer(w, id, intervalMs);
    return true;
}

bool killTimer(Window window, std::uintptr_t id) {
    sim::Kernel& k = kernel();
    return k.scheduler.killTimer(k.windowManager.win(window), id);
}

bool registerHotKey(Window window, int id, std::uint32_t keyCode) {
    return kernel().keyboard.registerHotKey(window, id, keyCode);
}

void unregisterHotKey(Window window, int id) {
    kernel().keyboard.unregisterHotKey(window, id);
}

Window findWindow(const wchar_t* className, const wchar_t* title) {
    return kernel().windowManager.find(className, title);
}

// The PC port waits for another program's window to come forward, and gives the system up meanwhile.
bool setForegroundWindow(Window window) {
    sim::Kernel& k = kernel();
    bool switched = k.windowManager.setForeground(window);
    Win* w = k.windowManager.win(window);
    if (switched && k.options.hookInForegroundWait && w != nullptr &&
        k.windowManager.topOf(w)->program != k.scheduler.self()) {
        k.keyboard.systemGivenUp();
    }
    return switched;
}

// The phone has no foreground lock: anything may take the front.
void allowForeground(Window window) {
    sim::Kernel& k = kernel();
    sim::Win* w = k.windowManager.win(window);
    sim::Win* top = w != nullptr ? k.windowManager.topOf(w) : nullptr;
    if (top != nullptr && top->program != nullptr) {
        k.windowManager.needs.trace("foreground allowed to " + top->program->name);
    }
}

Window foregroundWindow() {
    sim::Win* front = kernel().windowManager.foreground();
    return front != nullptr ? front->h() : nullptr;
}

bool ownsForeground() {
    sim::Kernel& k = kernel();
    sim::Program* me = k.scheduler.self();
    if (me == nullptr) {
        return false;
    }
    // An open message box stands in front of every window.
    if (!k.dialogManager.openBoxes.empty()) {
        return k.dialogManager.openBoxes.back().program == me;
    }
    sim::Win* front = k.windowManager.foreground();
    return front != nullptr && front->program == me;
}

bool showWindow(Window window, int command) {
    sim::Kernel& k = kernel();
    Win* w = k.windowManager.win(window);
    if (w == nullptr) {
        return false;
    }
    bool was = w->visible;
    k.windowManager.show(w, command != show::Hide);
    return was;
}

void updateWindow(Window window) {
    sim::Kernel& k = kernel();
    if (Win* w = k.windowManager.win(window)) {
        k.windowManager.update(w);
    }
}

int screenMetric(int index) {
    sim::Kernel& k = kernel();
    switch (index) {
    case metric::ScreenWidth: return k.options.screenWidth;
    case metric::ScreenHeight: return k.options.screenHeight;
    default: return 0;
    }
}

std::uint16_t registerClass(const WindowClass* windowClass) {
    if (windowClass == nullptr || windowClass->className == nullptr || windowClass->procedure == nullptr) {
        return 0;
    }
    return kernel().windowManager.registerClass(*windowClass);
}

Window createWindow(std::uint32_t, const wchar_t* className, const wchar_t* title, std::uint32_t style, int x,
                    int y, int width, int height, Window parent, std::uintptr_t menuOrId, Module,
                    void* parameter) {
    if (className == nullptr) {
        return nullptr;
    }
    sim::WindowManager& wm = kernel().windowManager;
    return wm.createWindow(className, title != nullptr ? title : L"", style,
                           sim::Placement{x, y, width, height}, wm.win(parent), menuOrId, parameter);
}

bool destroyWindow(Window window) {
    sim::Kernel& k = kernel();
    Win* w = k.windowManager.win(window);
    if (w == nullptr || w->destroying) {
        return false;
    }
    k.windowManager.destroy(w);
    return true;
}

Result defaultWindowProc(Window window, std::uint32_t message, WParam first, LParam second) {
    sim::Kernel& k = kernel();
    Win* w = k.windowManager.win(window);
    if (w == nullptr) {
        return 0;
    }
    return k.windowManager.defaultProc(w, message, first, second);
}

Rect clientRect(Window window) {
    Win* w = kernel().windowManager.win(window);
    if (w == nullptr) {
        return Rect{0, 0, 0, 0};
    }
    return Rect{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
}

bool setWindowText(Window window, const wchar_t* text) {
    sim::Kernel& k = kernel();
    Win* w = k.windowManager.win(window);
    if (w == nullptr) {
        return false;
    }
    k.windowManager.send(w, msg::SetText, 0, reinterpret_cast<LParam>(text != nullptr ? text : L""));
    return true;
}

bool isWindow(Window window) {
    Win* w = kernel().windowManager.win(window);
    return w != nullptr && !w->destroying;
}

} // namespace platform
