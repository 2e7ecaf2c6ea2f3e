// Windows, classes, sending and posting, the message fetch, timers, focus and the foreground.
#include "ports/sim/kernel.h"

#include <algorithm>

namespace sim {

using platform::LParam;
using platform::Message;
using platform::Result;
using platform::Window;
using platform::WParam;

Win* Kernel::win(Window w) const {
    auto it = windows.find(reinterpret_cast<std::uintptr_t>(w));
    return it != windows.end() ? it->second.get() : nullptr;
}

Win* Kernel::makeWindow(std::wstring className, std::wstring text, std::uint32_t style, Win* parent,
                        Program* program) {
    auto made = std::make_unique<Win>();
    Win* w = made.get();
    w->handle = nextHandle;
    nextHandle += 0x10;
    w->className = std::move(className);
    w->text = std::move(text);
    w->style = style;
    w->parent = parent;
    w->program = program;
    windows.emplace(w->handle, std::move(made));
    if (parent != nullptr) {
        parent->children.push_back(w);
    }
    return w;
}

Win* Kernel::topOf(Win* w) const {
    while (w != nullptr && w->parent != nullptr) {
        w = w->parent;
    }
    return w;
}

Win* Kernel::foreground() const {
    for (Win* w : zOrder) {
        if (w->visible) {
            return w;
        }
    }
    return nullptr;
}

Win* Kernel::focus() const {
    Win* top = foreground();
    if (top == nullptr) {
        return nullptr;
    }
    return top->focus != nullptr ? top->focus : top;
}

void Kernel::setFocus(Win* w) {
    if (Win* top = topOf(w)) {
        top->focus = w == top ? nullptr : w;
    }
}

void Kernel::bringToFront(Win* top) {
    auto it = std::find(zOrder.begin(), zOrder.end(), top);
    if (it == zOrder.end()) {
        return;
    }
    // A window comes with the windows it owns (its dialogs), which stay above it in their order.
    std::vector<Win*> group{top};
    for (std::size_t i = 0; i < group.size(); ++i) {
        for (Win* w : zOrder) {
            if (w->owner == group[i] && std::find(group.begin(), group.end(), w) == group.end()) {
                group.push_back(w);
            }
        }
    }
    std::vector<Win*> moved;
    for (Win* w : zOrder) {
        if (std::find(group.begin(), group.end(), w) != group.end()) {
            moved.push_back(w);
        }
    }
    std::erase_if(zOrder, [&](Win* w) { return std::find(group.begin(), group.end(), w) != group.end(); });
    // Owned windows first (front), then their owner.
    std::vector<Win*> front;
    for (Win* w : moved) {
        if (w != top) {
            front.push_back(w);
        }
    }
    front.push_back(top);
    zOrder.insert(zOrder.begin(), front.begin(), front.end());
}

void Kernel::show(Win* w, bool visible) {
    bool was = w->visible;
    w->visible = visible;
    if (visible && !was) {
        w->invalid = true;
    }
    if (w->topLevel() && std::find(zOrder.begin(), zOrder.end(), w) != zOrder.end()) {
        if (visible) {
            bringToFront(w);
        }
        trace(std::string(visible ? "show " : "hide ") + narrow(w->text.empty() ? L"(untitled)" : w->text));
    }
}

Result Kernel::call(Win* w, std::uint32_t message, WParam first, LParam second, bool posted) {
    if (logging) {
        int program = w->program != nullptr ? w->program->id : -1;
        if (logProgram == -2 || logProgram == program) {
            messageLog.push_back(ReceivedMessage{w->h(), message, first, second, posted});
        }
    }
    if (w->proc != nullptr) {
        return w->proc(w->h(), message, first, second);
    }
    return builtinProc(w, message, first, second);
}

Result Kernel::send(Win* w, std::uint32_t message, WParam first, LParam second) {
    Program* me = self();
    Program* target = w->program;
    if (target == nullptr || target == me) {
        return call(w, message, first, second, false);
    }
    if (target->finished) {
        return 0;
    }
    IncomingSend s{w->h(), message, first, second};
    target->incoming.push_back(&s);
    if (me == nullptr) {
        settle();
    } else {
        IncomingSend* outer = me->awaitedReply;
        me->awaitedReply = &s;
        try {
            while (!s.done) {
                me->wait = WaitKind::Reply;
                yieldToDriver(*me);
                me->wait = WaitKind::None;
                // A thread that waits for a reply still answers what others send it.
                while (!me->incoming.empty()) {
                    IncomingSend* in = me->incoming.front();
                    me->incoming.pop_front();
                    if (Win* to = win(in->window)) {
                        in->result = call(to, in->message, in->first, in->second, false);
                    }
                    in->done = true;
                }
            }
        } catch (...) {
            std::erase(target->incoming, &s);
            me->awaitedReply = outer;
            throw;
        }
        me->awaitedReply = outer;
    }
    std::erase(target->incoming, &s);
    return s.result;
}

bool Kernel::post(Win* w, std::uint32_t message, WParam first, LParam second) {
    if (w->program == nullptr) {
        // The device's own windows have no queue of their own: they take it at once.
        call(w, message, first, second, true);
        return true;
    }
    if (w->program->finished) {
        return false;
    }
    w->program->posted.push_back(Message{w->h(), message, first, second});
    return true;
}

void Kernel::destroy(Win* w) {
    if (w->destroying) {
        return;
    }
    w->destroying = true;
    std::uintptr_t handle = w->handle;
    if (!w->silent) {
        send(w, msg::Destroy, 0, 0);
    }
    for (Win* child : std::vector<Win*>(w->children)) {
        if (windows.count(child->handle) != 0) {
            destroy(child);
        }
    }
    std::vector<Win*> owned;
    for (auto& [h, other] : windows) {
        if (other->owner == w) {
            owned.push_back(other.get());
        }
    }
    for (Win* o : owned) {
        if (windows.count(o->handle) != 0) {
            destroy(o);
        }
    }
    if (windows.count(handle) == 0) {
        return;
    }
    std::erase_if(timers, [&](const Timer& t) { return t.window == w; });
    std::erase(zOrder, w);
    for (auto& [h, other] : windows) {
        if (other->focus == w) {
            other->focus = nullptr;
        }
        if (other->buddy == w) {
            other->buddy = nullptr;
        }
        if (other->owner == w) {
            other->owner = nullptr;
        }
    }
    if (w->parent != nullptr) {
        std::erase(w->parent->children, w);
    }
    for (auto& [h, c] : contexts) {
        if (c.window == w) {
            c.window = nullptr;
        }
    }
    if (Program* p = w->program) {
        auto forWindow = [&](const Message& m) { return m.window == w->h(); };
        std::erase_if(p->posted, forWindow);
        std::erase_if(p->input, forWindow);
        if (p->firstTopLevel == w) {
            p->firstTopLevel = nullptr;
        }
    }
    if (notes == w) {
        notes = nullptr;
    }
    if (cooperating == w) {
        cooperating = nullptr;
    }
    std::erase_if(builtinPrograms, [&](const auto& entry) { return entry.second == w; });
    windows.erase(handle);
}

void Kernel::timerFired(Timer& t) {
    t.due = due(clock + std::max<std::uint32_t>(t.interval, 1));
}

bool Kernel::serviceWaitPoint(Program& p) {
    bool any = false;
    while (!p.incoming.empty()) {
        IncomingSend* in = p.incoming.front();
        p.incoming.pop_front();
        if (Win* to = win(in->window)) {
            in->result = call(to, in->message, in->first, in->second, false);
        }
        in->done = true;
        any = true;
    }
    if (hookWaitsFor(p)) {
        pumpKeys(true);
        any = true;
    }
    while (!p.actions.empty()) {
        auto action = std::move(p.actions.front());
        p.actions.pop_front();
        action();
        any = true;
    }
    return any;
}

bool Kernel::fetch(Program& p, Message& m, bool allowQuit, std::function<bool()> leave, bool block) {
    bool savedQuit = p.quitAllowed;
    auto savedLeave = std::move(p.leave);
    struct Restore {
        Program& p;
        bool q;
        std::function<bool()>& l;
        ~Restore() {
            p.quitAllowed = q;
            p.leave = std::move(l);
        }
    } restore{p, savedQuit, savedLeave};
    for (;;) {
        p.quitAllowed = allowQuit;
        p.leave = leave;
        checkKill(p);
        serviceWaitPoint(p);
        if (leave && leave()) {
            return false;
        }
        if (!p.posted.empty()) {
            m = p.posted.front();
            p.posted.pop_front();
            return true;
        }
        if (p.quit && allowQuit) {
            p.quit = false;
            m = Message{nullptr, msg::Quit, static_cast<WParam>(p.quitCode), 0};
            return true;
        }
        if (!p.input.empty()) {
            m = p.input.front();
            p.input.pop_front();
            return true;
        }
        for (auto& [handle, w] : windows) {
            if (w->program == &p && w->visible && w->invalid) {
                m = Message{w->h(), msg::Paint, 0, 0};
                return true;
            }
        }
        Timer* first = nullptr;
        for (Timer& t : timers) {
            if (t.window->program == &p && t.due <= clock && (first == nullptr || t.due < first->due)) {
                first = &t;
            }
        }
        if (first != nullptr) {
            m = Message{first->window->h(), msg::Timer, first->id, 0};
            timerFired(*first);
            return true;
        }
        if (!block) {
            return false;
        }
        p.wait = WaitKind::Fetch;
        yieldToDriver(p);
        p.wait = WaitKind::None;
    }
}

Result Kernel::defaultProc(Win* w, std::uint32_t message, WParam first, LParam second) {
    switch (message) {
    case msg::Close: destroy(w); return 0;
    case msg::Paint: w->invalid = false; return 0;
    case msg::SetText:
        w->text = second != 0 ? reinterpret_cast<const wchar_t*>(second) : L"";
        w->caret = w->text.size();
        return 1;
    case msg::GetText: {
        auto* buffer = reinterpret_cast<wchar_t*>(second);
        if (buffer == nullptr || first == 0) {
            return 0;
        }
        std::size_t n = std::min<std::size_t>(w->text.size(), first - 1);
        std::copy_n(w->text.data(), n, buffer);
        buffer[n] = 0;
        return static_cast<Result>(n);
    }
    case msg::GetTextLength: return static_cast<Result>(w->text.size());
    default: return 0;
    }
}

std::uint64_t Kernel::dueFor(std::uint32_t interval) const {
    return due(clock + interval);
}

} // namespace sim

// ---------------------------------------------------------------------------------------------------------
// The platform services

namespace platform {

using sim::kernel;
using sim::Win;

Result sendMessage(Window window, std::uint32_t message, WParam first, LParam second) {
    Win* w = kernel().win(window);
    return w != nullptr ? kernel().send(w, message, first, second) : 0;
}

bool postMessage(Window window, std::uint32_t message, WParam first, LParam second) {
    sim::Kernel& k = kernel();
    if (window == nullptr) {
        if (sim::Program* p = k.self()) {
            p->posted.push_back(Message{nullptr, message, first, second});
            return true;
        }
        return false;
    }
    Win* w = k.win(window);
    return w != nullptr && k.post(w, message, first, second);
}

void postQuitMessage(int exitCode) {
    if (sim::Program* p = kernel().self()) {
        p->quit = true;
        p->quitCode = exitCode;
    }
}

int getMessage(Message* message) {
    sim::Kernel& k = kernel();
    sim::Program* p = k.self();
    if (p == nullptr || message == nullptr) {
        return -1;
    }
    k.fetch(*p, *message, true, nullptr);
    return message->message == msg::Quit ? 0 : 1;
}

void translateMessage(const Message* message) {
    sim::Kernel& k = kernel();
    if (message == nullptr || message->message != msg::KeyDown) {
        return;
    }
    Win* w = k.win(message->window);
    if (w == nullptr || w->program == nullptr) {
        return;
    }
    auto code = static_cast<std::uint32_t>(message->first);
    wchar_t c = 0;
    if (code >= 'A' && code <= 'Z') {
        c = static_cast<wchar_t>(k.shiftDown ? code : code - 'A' + 'a');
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
    Win* w = k.win(message->window);
    if (w == nullptr) {
        return 0;
    }
    Result r = k.call(w, message->message, message->first, message->second, true);
    if (message->message == msg::Paint) {
        // A procedure that never validates would be painted for ever.
        if (Win* still = k.win(message->window)) {
            still->invalid = false;
        }
    }
    return r;
}

bool setTimer(Window window, std::uintptr_t id, std::uint32_t intervalMs) {
    sim::Kernel& k = kernel();
    Win* w = k.win(window);
    if (w == nullptr) {
        return false;
    }
    k.armings.emplace_back(id, intervalMs);
    std::uint64_t due = k.dueFor(intervalMs);
    for (sim::Timer& t : k.timers) {
        if (t.window == w && t.id == id) {
            t.interval = intervalMs;
            t.due = due;
            return true;
        }
    }
    k.timers.push_back(sim::Timer{w, id, intervalMs, due});
    return true;
}

bool killTimer(Window window, std::uintptr_t id) {
    sim::Kernel& k = kernel();
    Win* w = k.win(window);
    auto before = k.timers.size();
    std::erase_if(k.timers, [&](const sim::Timer& t) { return t.window == w && t.id == id; });
    return k.timers.size() != before;
}

Window findWindow(const wchar_t* className, const wchar_t* title) {
    sim::Kernel& k = kernel();
    for (Win* w : k.zOrder) {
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
    k.foregroundSwitches.push_back(reinterpret_cast<std::uintptr_t>(window) | 1);
    if (Win* w = k.win(window)) {
        Win* top = k.topOf(w);
        k.bringToFront(top);
        k.trace("foreground " + sim::narrow(top->text));
    }
}

Window foregroundWindow() {
    sim::Win* front = kernel().foreground();
    return front != nullptr ? front->h() : nullptr;
}

bool showWindow(Window window, int command) {
    sim::Kernel& k = kernel();
    Win* w = k.win(window);
    if (w == nullptr) {
        return false;
    }
    bool was = w->visible;
    k.show(w, command != show::Hide);
    return was;
}

void updateWindow(Window window) {
    sim::Kernel& k = kernel();
    Win* w = k.win(window);
    if (w != nullptr && w->visible && w->invalid) {
        k.send(w, msg::Paint, 0, 0);
        if (Win* still = k.win(window)) {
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
    sim::Program* p = k.self();
    auto& classes = p != nullptr ? p->classes : k.deviceClasses;
    std::wstring name = sim::lower(windowClass->className);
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
    sim::Kernel& k = kernel();
    if (className == nullptr) {
        return nullptr;
    }
    Win* parentWin = k.win(parent);
    std::wstring name = sim::lower(className);
    bool controlClass = name == L"static" || name == L"edit" || name == L"listbox" || name == L"button" ||
                        name == L"msctls_updown32";
    // A control given a parent is its child even when its style leaves the child bit out.
    bool child = parentWin != nullptr && ((style & style::Child) != 0 || controlClass);
    sim::Program* program = child ? parentWin->program : k.self();
    WindowProc procedure = nullptr;
    sim::Builtin builtin = sim::Builtin::None;
    auto& classes = program != nullptr ? program->classes : k.deviceClasses;
    if (auto it = classes.find(name); it != classes.end()) {
        procedure = it->second.procedure;
    } else if (name == L"static") {
        builtin = sim::Builtin::Static;
    } else if (name == L"edit") {
        builtin = sim::Builtin::Edit;
    } else if (name == L"listbox") {
        builtin = sim::Builtin::Listbox;
    } else if (name == L"button") {
        builtin = sim::Builtin::Button;
    } else if (name == L"msctls_updown32") {
        builtin = sim::Builtin::UpDown;
    } else {
        return nullptr;
    }
    Win* w =
        k.makeWindow(className, title != nullptr ? title : L"", style, child ? parentWin : nullptr, program);
    w->proc = procedure;
    w->builtin = builtin;
    w->caret = w->text.size();
    int screenHeight = k.options.screenHeight - sim::softKeyBarHeight;
    if (child) {
        w->id = menuOrId;
        w->rect = Rect{x, y, x + width, y + height};
    } else {
        w->owner = parentWin;
        int left = x == useDefault ? 0 : x;
        int top = y == useDefault ? 0 : y;
        int right = width == useDefault ? k.options.screenWidth : left + width;
        int bottom = height == useDefault ? screenHeight : top + height;
        w->rect = Rect{left, top, right, bottom};
        k.zOrder.push_back(w);
        if (program != nullptr && program->firstTopLevel == nullptr) {
            program->firstTopLevel = w;
        }
    }
    w->visible = (style & style::Visible) != 0;
    w->invalid = w->visible && !child;
    if (!child && w->visible) {
        k.bringToFront(w);
    }
    Window handle = w->h();
    Result created = k.send(w, msg::Create, 0, reinterpret_cast<LParam>(parameter));
    if (created == -1) {
        if (Win* still = k.win(handle)) {
            k.destroy(still);
        }
        return nullptr;
    }
    return k.win(handle) != nullptr ? handle : nullptr;
}

bool destroyWindow(Window window) {
    sim::Kernel& k = kernel();
    Win* w = k.win(window);
    if (w == nullptr || w->destroying) {
        return false;
    }
    k.destroy(w);
    return true;
}

Result defaultWindowProc(Window window, std::uint32_t message, WParam first, LParam second) {
    sim::Kernel& k = kernel();
    Win* w = k.win(window);
    if (w == nullptr) {
        return 0;
    }
    return k.defaultProc(w, message, first, second);
}

Rect clientRect(Window window) {
    Win* w = kernel().win(window);
    if (w == nullptr) {
        return Rect{0, 0, 0, 0};
    }
    return Rect{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
}

bool setWindowText(Window window, const wchar_t* text) {
    sim::Kernel& k = kernel();
    Win* w = k.win(window);
    if (w == nullptr) {
        return false;
    }
    k.send(w, msg::SetText, 0, reinterpret_cast<LParam>(text != nullptr ? text : L""));
    return true;
}

bool isWindow(Window window) {
    Win* w = kernel().win(window);
    return w != nullptr && !w->destroying;
}

} // namespace platform
