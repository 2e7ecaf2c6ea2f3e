// The window manager: windows, sending and posting, the message fetch, focus and the foreground.
#include "ports/sim/phone/window_manager.h"

#include "platform/numbers.h"
#include "ports/sim/phone/program.h"
#include "ports/sim/phone/scheduler.h"
#include "ports/sim/text.h"

#include <algorithm>

namespace sim {

namespace {
WindowManager* gWindowManager = nullptr;
} // namespace

using platform::LParam;
using platform::Message;
using platform::Result;
using platform::Window;
using platform::WParam;

WindowManager::WindowManager(const DeviceOptions& o, Scheduler& s, Needs n)
    : options(o), scheduler(s), needs(std::move(n)) {
    gWindowManager = this;
}

WindowManager& WindowManager::current() {
    return *gWindowManager;
}

Win* WindowManager::win(Window w) const {
    auto it = windows.find(reinterpret_cast<std::uintptr_t>(w));
    return it != windows.end() ? it->second.get() : nullptr;
}

Win* WindowManager::makeWindow(std::wstring className, std::wstring text, std::uint32_t style, Win* parent,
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

platform::WindowProc WindowManager::classProcedure(Program* program, const std::wstring& name) const {
    // The program's own classes first, then the device's (the controls).
    const auto& classes = program != nullptr ? program->classes : deviceClasses;
    if (auto it = classes.find(name); it != classes.end()) {
        return it->second.procedure;
    }
    if (auto device = deviceClasses.find(name); device != deviceClasses.end()) {
        return device->second.procedure;
    }
    return nullptr;
}

Window WindowManager::createWindow(const wchar_t* className, const wchar_t* title, std::uint32_t style,
                                   Placement place, Win* parent, std::uintptr_t id, void* parameter) {
    std::wstring name = folded(className);
    bool controlClass = name == L"static" || name == L"edit" || name == L"listbox" || name == L"button" ||
                        name == L"msctls_updown32";
    // A control given a parent is its child even when its style leaves the child bit out.
    bool child = parent != nullptr && ((style & style::Child) != 0 || controlClass);
    Program* program = child ? parent->program : scheduler.self();
    platform::WindowProc procedure = classProcedure(program, name);
    if (procedure == nullptr) {
        return nullptr;
    }
    Win* w = makeWindow(className, title, style, child ? parent : nullptr, program);
    w->proc = procedure;
    if (child) {
        w->id = id;
        w->rect = platform::Rect{place.x, place.y, place.x + place.width, place.y + place.height};
    } else {
        w->owner = parent;
        w->rect = topLevelRect(place);
        zOrder.push_back(w);
        if (program != nullptr && program->firstTopLevel == nullptr) {
            program->firstTopLevel = w;
        }
    }
    w->visible = (style & style::Visible) != 0;
    w->invalid = w->visible && !child;
    if (!child && w->visible) {
        bringToFront(w);
    }
    Window handle = w->h();
    Result created = send(w, msg::Create, 0, reinterpret_cast<LParam>(parameter));
    if (created == -1) {
        if (Win* still = win(handle)) {
            destroy(still);
        }
        return nullptr;
    }
    return win(handle) != nullptr ? handle : nullptr;
}

platform::Rect WindowManager::topLevelRect(Placement place) const {
    // A default place fills the screen above the soft-key bar.
    int screenHeight = options.screenHeight - softKeyBarHeight;
    int left = place.x == useDefault ? 0 : place.x;
    int top = place.y == useDefault ? 0 : place.y;
    int right = place.width == useDefault ? options.screenWidth : left + place.width;
    int bottom = place.height == useDefault ? screenHeight : top + place.height;
    return platform::Rect{left, top, right, bottom};
}

Win* WindowManager::topOf(Win* w) const {
    while (w != nullptr && w->parent != nullptr) {
        w = w->parent;
    }
    return w;
}

Win* WindowManager::foreground() const {
    if (scheduler.clock < frontlessUntil) {
        return nullptr;
    }
    for (Win* w : zOrder) {
        if (w->visible) {
            return w;
        }
    }
    return nullptr;
}

Win* WindowManager::focus() const {
    Win* top = foreground();
    if (top == nullptr) {
        return nullptr;
    }
    return top->focus != nullptr ? top->focus : top;
}

void WindowManager::setFocus(Win* w) {
    if (Win* top = topOf(w)) {
        top->focus = w == top ? nullptr : w;
    }
}

void WindowManager::bringToFront(Win* top) {
    auto it = std::find(zOrder.begin(), zOrder.end(), top);
    if (it == zOrder.end()) {
        return;
    }
    frontlessUntil = 0;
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

void WindowManager::show(Win* w, bool visible) {
    bool was = w->visible;
    w->visible = visible;
    if (visible && !was) {
        w->invalid = true;
    }
    if (w->topLevel() && std::find(zOrder.begin(), zOrder.end(), w) != zOrder.end()) {
        if (visible) {
            bringToFront(w);
        }
        needs.trace(std::string(visible ? "show " : "hide ") +
                    narrow(w->text.empty() ? L"(untitled)" : w->text));
    }
}

Result WindowManager::call(Win* w, std::uint32_t message, WParam first, LParam second, bool posted) {
    if (logging) {
        int program = w->program != nullptr ? w->program->id : -1;
        if (logProgram == -2 || logProgram == program) {
            messageLog.push_back(ReceivedMessage{w->h(), message, first, second, posted});
        }
    }
    if (w->proc != nullptr) {
        return w->proc(w->h(), message, first, second);
    }
    return defaultProc(w, message, first, second);
}

Result WindowManager::send(Win* w, std::uint32_t message, WParam first, LParam second) {
    Program* me = scheduler.self();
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
        scheduler.settle();
    } else {
        IncomingSend* outer = me->awaitedReply;
        me->awaitedReply = &s;
        try {
            while (!s.done) {
                me->wait = WaitKind::Reply;
                scheduler.yieldToDriver(*me);
                me->wait = WaitKind::None;
                // The hook's own thread may take the system while the sender waits for its reply.
                if (options.hookCall == HookCall::OnItsOwnThread && needs.hookCallWaits(*me)) {
                    needs.callHooks();
                }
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

bool WindowManager::post(Win* w, std::uint32_t message, WParam first, LParam second) {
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

void WindowManager::destroy(Win* w) {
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
    scheduler.forgetTimersOf(w);
    std::erase(zOrder, w);
    for (auto& [h, other] : windows) {
        if (other->focus == w) {
            other->focus = nullptr;
        }
        if (auto* upDown = dataOf<UpDownData>(other.get()); upDown != nullptr && upDown->buddy == w) {
            upDown->buddy = nullptr;
        }
        if (other->owner == w) {
            other->owner = nullptr;
        }
    }
    if (w->parent != nullptr) {
        std::erase(w->parent->children, w);
    }
    if (Program* p = w->program) {
        auto forWindow = [&](const Message& m) { return m.window == w->h(); };
        std::erase_if(p->posted, forWindow);
        std::erase_if(p->input, forWindow);
        if (p->firstTopLevel == w) {
            p->firstTopLevel = nullptr;
        }
    }
    needs.windowGone(w);
    windows.erase(handle);
}

void WindowManager::endProgramWindows(Program& p) {
    std::vector<std::uintptr_t> gone;
    for (auto& [handle, w] : windows) {
        if (w->program == &p) {
            gone.push_back(handle);
        }
    }
    for (std::uintptr_t handle : gone) {
        auto it = windows.find(handle);
        if (it == windows.end()) {
            continue;
        }
        it->second->silent = true;
    }
    for (std::uintptr_t handle : gone) {
        if (Win* w = win(reinterpret_cast<platform::Window>(handle))) {
            destroy(w);
        }
    }
}

bool WindowManager::serviceWaitPoint(Program& p) {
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
    if (needs.hookCallWaits(p)) {
        needs.callHooks();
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

bool WindowManager::fetch(Program& p, Message& m, bool allowQuit, std::function<bool()> leave, bool block) {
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
        scheduler.checkKill(p);
        serviceWaitPoint(p);
        if (leave && leave()) {
            return false;
        }
        if (takeMessage(p, m, allowQuit)) {
            scheduler.tookMessage(p);
            return true;
        }
        if (!block) {
            return false;
        }
        p.wait = WaitKind::Fetch;
        scheduler.yieldToDriver(p);
        p.wait = WaitKind::None;
    }
}

QueuedMessage WindowManager::nextMessage(Program& p, bool allowQuit) {
    using From = QueuedMessage::From;
    if (!p.posted.empty()) {
        return {From::Posted};
    }
    if (p.quit && allowQuit) {
        return {From::Quit};
    }
    if (!p.input.empty()) {
        return {From::Input};
    }
    for (auto& [handle, w] : windows) {
        if (w->program == &p && w->visible && w->invalid) {
            return {From::Paint, w.get()};
        }
    }
    Timer* first = nullptr;
    for (Timer& t : scheduler.timers) {
        if (t.window->program == &p && t.fallenDue && (first == nullptr || t.due < first->due)) {
            first = &t;
        }
    }
    if (first != nullptr) {
        return {From::Timer, first->window, first};
    }
    return {};
}

bool WindowManager::takeMessage(Program& p, Message& m, bool allowQuit) {
    QueuedMessage next = nextMessage(p, allowQuit);
    switch (next.from) {
    case QueuedMessage::From::Nothing: return false;
    case QueuedMessage::From::Posted:
        m = p.posted.front();
        p.posted.pop_front();
        return true;
    case QueuedMessage::From::Quit:
        p.quit = false;
        m = Message{nullptr, msg::Quit, static_cast<WParam>(p.quitCode), 0};
        return true;
    case QueuedMessage::From::Input:
        m = p.input.front();
        p.input.pop_front();
        return true;
    case QueuedMessage::From::Paint: m = Message{next.window->h(), msg::Paint, 0, 0}; return true;
    case QueuedMessage::From::Timer:
        m = Message{next.window->h(), msg::Timer, next.timer->id, 0};
        scheduler.timerFired(*next.timer);
        return true;
    }
    return false;
}

Result WindowManager::defaultProc(Win* w, std::uint32_t message, WParam first, LParam second) {
    switch (message) {
    case msg::Close: destroy(w); return 0;
    case msg::Paint: w->invalid = false; return 0;
    case msg::SetText: w->text = second != 0 ? reinterpret_cast<const wchar_t*>(second) : L""; return 1;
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

Win* WindowManager::menuBarOf(Win* owner) const {
    Win* found = nullptr;
    for (auto& [handle, w] : windows) {
        if (dataOf<MenuBarData>(w.get()) != nullptr && w->owner == owner && !w->destroying) {
            found = w.get();
        }
    }
    return found;
}

bool WindowManager::postToThread(std::uint32_t message, WParam first, LParam second) {
    Program* p = scheduler.self();
    if (p == nullptr) {
        return false;
    }
    p->posted.push_back(Message{nullptr, message, first, second});
    return true;
}

void WindowManager::postQuit(int exitCode) {
    if (Program* p = scheduler.self()) {
        p->quit = true;
        p->quitCode = exitCode;
    }
}

int WindowManager::getMessage(Message& m) {
    Program* p = scheduler.self();
    if (p == nullptr) {
        return -1;
    }
    fetch(*p, m, true, nullptr);
    return m.message == msg::Quit ? 0 : 1;
}

void WindowManager::translate(const Message& m) {
    if (m.message != msg::KeyDown) {
        return;
    }
    Win* w = win(m.window);
    if (w == nullptr || w->program == nullptr) {
        return;
    }
    auto code = static_cast<std::uint32_t>(m.first);
    wchar_t c = 0;
    if (code >= 'A' && code <= 'Z') {
        c = static_cast<wchar_t>(needs.shiftDown() ? code : code - 'A' + 'a');
    } else if ((code >= '0' && code <= '9') || code == ' ') {
        c = static_cast<wchar_t>(code);
    } else if (code == key::Star) {
        c = L'*';
    } else if (code == key::Pound) {
        c = L'#';
    }
    if (c != 0) {
        w->program->posted.push_back(Message{m.window, msg::Char, static_cast<WParam>(c), 1});
    }
}

Result WindowManager::dispatch(const Message& m) {
    Win* w = win(m.window);
    if (w == nullptr) {
        return 0;
    }
    Result r = call(w, m.message, m.first, m.second, true);
    if (m.message == msg::Paint) {
        // A procedure that never validates would be painted for ever.
        if (Win* still = win(m.window)) {
            still->invalid = false;
        }
    }
    return r;
}

void WindowManager::update(Win* w) {
    if (!w->visible || !w->invalid) {
        return;
    }
    Window window = w->h();
    send(w, msg::Paint, 0, 0);
    if (Win* still = win(window)) {
        still->invalid = false;
    }
}

Window WindowManager::find(const wchar_t* className, const wchar_t* title) const {
    for (Win* w : zOrder) {
        if (w->destroying) {
            continue;
        }
        if (className != nullptr && !equalNoCase(w->className, className)) {
            continue;
        }
        if (title != nullptr && w->text != title) {
            continue;
        }
        return w->h();
    }
    return nullptr;
}

bool WindowManager::setForeground(Window window) {
    foregroundSwitches.push_back(reinterpret_cast<std::uintptr_t>(window) | 1);
    Win* w = win(window);
    if (w == nullptr) {
        return false;
    }
    Win* top = topOf(w);
    bringToFront(top);
    needs.trace("foreground " + narrow(top->text));
    return true;
}

std::uint16_t WindowManager::registerClass(const platform::WindowClass& windowClass) {
    Program* p = scheduler.self();
    auto& classes = p != nullptr ? p->classes : deviceClasses;
    std::wstring name = folded(windowClass.className);
    if (classes.count(name) != 0) {
        return 0;
    }
    // Class atoms run from 0xC000 up, as the phone's do; a full table refuses the class.
    if (nextClassAtom == 0xFFFF) {
        return 0;
    }
    classes[name] = windowClass;
    return ++nextClassAtom;
}

} // namespace sim
