// Windows, messages and timers.
#include "ports/sim/phone/kernel.h"

#include <algorithm>

namespace platform {

using sim::kernel;
using sim::Win;

Result sendMessage(Window window, std::uint32_t message, WParam first, LParam second) {
    Win* w = kernel().windowManager.win(window);
    return w != nullptr ? kernel().windowManager.send(w, message, first, second) : 0;
}

bool postMessage(Window window, std::uint32_t message, WParam first, LParam second) {
    sim::Kernel& k = kernel();
    if (window == nullptr) {
        if (sim::Program* p = k.scheduler.self()) {
            p->posted.push_back(Message{nullptr, message, first, second});
            return true;
        }
        return false;
    }
    Win* w = k.windowManager.win(window);
    return w != nullptr && k.windowManager.post(w, message, first, second);
}

void postQuitMessage(int exitCode) {
    if (sim::Program* p = kernel().scheduler.self()) {
        p->quit = true;
        p->quitCode = exitCode;
    }
}

int getMessage(Message* message) {
    sim::Kernel& k = kernel();
    sim::Program* p = k.scheduler.self();
    if (p == nullptr || message == nullptr) {
        return -1;
    }
    k.windowManager.fetch(*p, *message, true, nullptr);
    return message->message == msg::Quit ? 0 : 1;
}

void translateMessage(const Message* message) {
    sim::Kernel& k = kernel();
    if (message == nullptr || message->message != msg::KeyDown) {
        return;
    }
    Win* w = k.windowManager.win(message->window);
    if (w == nullptr || w->program == nullptr) {
        return;
    }
    auto code = static_cast<std::uint32_t>(message->first);
    wchar_t c = 0;
    if (code >= 'A' && code <= 'Z') {
        c = static_cast<wchar_t>(k.keyboard.shiftDown ? code : code - 'A' + 'a');
    } else if ((code >= '0' && code <= '9') || code == ' ') {
        c = static_cast<wchar_t>(code);
    } else if (code == key::Star) {
        c = L'*';
    } else if (code == key::Pound) {
        c = L'#';
    }
    if (c != 0) {
        w->program->posted.push_back(Message{message->window, msg::Char, static_cast<WParam>(c), 1});
    }
}

Result dispatchMessage(const Message* message) {
    sim::Kernel& k = kernel();
    if (message == nullptr) {
        return 0;
    }
    Win* w = k.windowManager.win(message->window);
    if (w == nullptr) {
        return 0;
    }
    Result r = k.windowManager.call(w, message->message, message->first, message->second, true);
    if (message->message == msg::Paint) {
        // A procedure that never validates would be painted for ever.
        if (Win* still = k.windowManager.win(message->window)) {
            still->invalid = false;
        }
    }
    return r;
}

bool setTimer(Window window, std::uintptr_t id, std::uint32_t intervalMs) {
    sim::Kernel& k = kernel();
    Win* w = k.windowManager.win(window);
    if (w == nullptr) {
        return false;
    }
    k.scheduler.armings.emplace_back(id, intervalMs);
    std::uint64_t due = k.scheduler.dueFor(intervalMs);
    for (sim::Timer& t : k.scheduler.timers) {
        if (t.window == w && t.id == id) {
            t.interval = intervalMs;
            t.due = due;
            return true;
        }
    }
    k.scheduler.timers.push_back(sim::Timer{w, id, intervalMs, due});
    return true;
}

bool killTimer(Window window, std::uintptr_t id) {
    sim::Kernel& k = kernel();
    Win* w = k.windowManager.win(window);
    auto before = k.scheduler.timers.size();
    std::erase_if(k.scheduler.timers, [&](const sim::Timer& t) { return t.window == w && t.id == id; });
    return k.scheduler.timers.size() != before;
}

Window findWindow(const wchar_t* className, const wchar_t* title) {
    sim::Kernel& k = kernel();
    for (Win* w : k.windowManager.zOrder) {
        if (w->destroying) {
            continue;
        }
        if (className != nullptr && !sim::equalNoCase(w->className, className)) {
            continue;
        }
        if (title != nullptr && w->text != title) {
            continue;
        }
        return w->h();
    }
    return nullptr;
}

void setForegroundWindow(Window window) {
    sim::Kernel& k = kernel();
    k.windowManager.foregroundSwitches.push_back(reinterpret_cast<std::uintptr_t>(window) | 1);
    if (Win* w = k.windowManager.win(window)) {
        Win* top = k.windowManager.topOf(w);
        k.windowManager.bringToFront(top);
        k.trace("foreground " + sim::narrow(top->text));
    }
}

Window foregroundWindow() {
    sim::Win* front = kernel().windowManager.foreground();
    return front != nullptr ? front->h() : nullptr;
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
    Win* w = k.windowManager.win(window);
    if (w != nullptr && w->visible && w->invalid) {
        k.windowManager.send(w, msg::Paint, 0, 0);
        if (Win* still = k.windowManager.win(window)) {
            still->invalid = false;
        }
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
    sim::Kernel& k = kernel();
    if (windowClass == nullptr || windowClass->className == nullptr || windowClass->procedure == nullptr) {
        return 0;
    }
    sim::Program* p = k.scheduler.self();
    auto& classes = p != nullptr ? p->classes : k.windowManager.deviceClasses;
    std::wstring name = sim::stor::folded(windowClass->className);
    if (classes.count(name) != 0) {
        return 0;
    }
    classes[name] = *windowClass;
    static std::uint16_t atom = 0xC000;
    return ++atom;
}

Window createWindow(std::uint32_t extendedStyle, const wchar_t* className, const wchar_t* title,
                    std::uint32_t style, int x, int y, int width, int height, Window parent,
                    std::uintptr_t menuOrId, Module instance, void* parameter) {
    (void)extendedStyle;
    (void)instance;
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
