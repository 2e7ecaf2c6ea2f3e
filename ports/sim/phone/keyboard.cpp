// The keyboard: the road a key takes from the phone's keys or an injection, through the hooks, the shell's
// own keys (soft keys, Back, End, the menu popup), to the window with the focus.
#include "ports/sim/phone/keyboard.h"

#include "platform/ids.h"
#include "platform/numbers.h"
#include "ports/sim/phone/menu_bars.h"
#include "ports/sim/phone/scheduler.h"
#include "ports/sim/phone/window_manager.h"

#include <algorithm>

namespace sim {

using platform::LParam;
using platform::Result;

std::uintptr_t Keyboard::installHook(Program* p, platform::HookProc procedure) {
    if (procedure == nullptr || p == nullptr || !options.hookInstallable) {
        if (p != nullptr) {
            needs.trace("hook not installed by " + p->name);
        }
        return 0;
    }
    std::uintptr_t handle = nextHook;
    nextHook += 4;
    hooks.insert(hooks.begin(), HookRec{handle, p, procedure});
    needs.trace("hook installed by " + p->name);
    return handle;
}

bool Keyboard::removeHook(std::uintptr_t handle) {
    auto before = hooks.size();
    std::erase_if(hooks, [&](const HookRec& h) { return h.handle == handle; });
    if (hooks.size() == before) {
        return false;
    }
    needs.trace("hook removed");
    for (PendingKey& key : keys) {
        std::erase(key.hooksLeft, handle);
    }
    pumpKeys(HookPoint::Queued);
    return true;
}

void Keyboard::inject(std::uint32_t code, bool down, std::uint32_t extra) {
    needs.trace("inject " + std::to_string(code) + (down ? " down" : " up"));
    queueKey(code, down, extra, scheduler.self());
}

namespace {

// HookCall::OnItsOwnThread: how often a key's hook call waits until the hook's thread gets the system (one
// in deferredOdds), how often a key goes on before its hook is called (one in lateOdds), and how often a
// held-back call is made inside an injection or a call that gives the system up (one in injectionOdds).
constexpr std::uint64_t deferredOdds = 2;
constexpr std::uint64_t lateOdds = 6;
constexpr std::uint64_t injectionOdds = 2;

} // namespace

Keyboard::Keyboard(const DeviceOptions& o, Scheduler& s, WindowManager& w, Needs n)
    : options(o), scheduler(s), windows(w), needs(std::move(n)), chance(o.hookSeed) {}

bool Keyboard::onItsOwnThread() const {
    return options.hookCall == HookCall::OnItsOwnThread;
}

Program* Keyboard::hookOwner(std::uintptr_t handle) const {
    for (const HookRec& h : hooks) {
        if (h.handle == handle) {
            return h.program;
        }
    }
    return nullptr;
}

void Keyboard::goOn(const PendingKey& key) {
    if (key.down) {
        pressesGoneOn.insert(key.code);
    } else {
        pressesGoneOn.erase(key.code);
    }
    if (key.injectedBy != nullptr) {
        Win* front = windows.foreground();
        int owner = front != nullptr && front->program != nullptr ? front->program->id : -1;
        deliveredInjections.push_back({scheduler.clock, key.code, key.down, owner});
    }
    deliverKey(key.code, key.down);
}

void Keyboard::queueKey(std::uint32_t code, bool down, std::uint32_t extra, Program* injectedBy) {
    PendingKey k{code, down, extra, injectedBy, {}, scheduler.clock};
    for (const HookRec& h : hooks) {
        k.hooksLeft.push_back(h.handle);
    }
    // A program's own injection meets its own hook inside the call; any other key may find the hook's
    // thread waiting for the system, or go on before the hook is called at all when every key ahead of it
    // has gone on too.
    if (onItsOwnThread() && !k.hooksLeft.empty() && hookOwner(k.hooksLeft.front()) != injectedBy) {
        k.deferred = chance() % deferredOdds == 0;
        bool aheadGoneOn =
            std::all_of(keys.begin(), keys.end(), [](const PendingKey& q) { return q.delivered; });
        if (aheadGoneOn && chance() % lateOdds == 0) {
            k.deferred = true;
            k.delivered = true;
            needs.trace("late " + std::to_string(code) + (down ? " down" : " up"));
            goOn(k);
        }
    }
    keys.push_back(std::move(k));
    Program* me = scheduler.self();
    pumpKeys(me != nullptr && injectedBy == me ? HookPoint::Injection : HookPoint::Queued);
}

void Keyboard::systemGivenUp() {
    if (onItsOwnThread()) {
        pumpKeys(HookPoint::GivenUp);
    }
}

bool Keyboard::hookWaitsFor(Program& p) const {
    // While a hook runs (and perhaps waits inside), the next one waits for it.
    if (pumping || keys.empty() || keys.front().hooksLeft.empty()) {
        return false;
    }
    if (keys.front().deferred) {
        return false;
    }
    return hookOwner(keys.front().hooksLeft.front()) == &p;
}

void Keyboard::endDeferral() {
    for (PendingKey& k : keys) {
        k.deferred = false;
    }
}

bool Keyboard::callsNow(const PendingKey& k, HookPoint point, Program* me, bool takeDeferred) const {
    switch (options.hookCall) {
    case HookCall::AtNextFetch: return point == HookPoint::Fetch;
    case HookCall::NestedInInjection: return point == HookPoint::Fetch || k.injectedBy == me;
    case HookCall::OnItsOwnThread:
        if (point == HookPoint::Queued) {
            return k.injectedBy == me && !k.deferred;
        }
        return !k.deferred || (point != HookPoint::Fetch && takeDeferred);
    }
    return false;
}

void Keyboard::pumpKeys(HookPoint point) {
    if (pumping) {
        return;
    }
    pumping = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{pumping};
    Program* me = scheduler.self();
    // Inside an injection, or a call that gives the system up, the hook's thread may take the system for the
    // calls it was held back from.
    bool takeDeferred = onItsOwnThread() && (point == HookPoint::Injection || point == HookPoint::GivenUp) &&
                        chance() % injectionOdds == 0;
    while (!keys.empty()) {
        PendingKey& k = keys.front();
        if (!k.hooksLeft.empty()) {
            auto h = std::find_if(hooks.begin(), hooks.end(),
                                  [&](const HookRec& r) { return r.handle == k.hooksLeft.front(); });
            if (h == hooks.end()) {
                k.hooksLeft.erase(k.hooksLeft.begin());
                continue;
            }
            if (me == nullptr || h->program != me || !callsNow(k, point, me, takeDeferred)) {
                return;
            }
            platform::HookProc proc = h->proc;
            k.hooksLeft.erase(k.hooksLeft.begin());
            std::uint32_t flags =
                (k.down ? 0u : 0x80u) | (k.injectedBy != nullptr ? platform::keyRecordInjected : 0u);
            platform::KeyRecord record{k.code, 0, flags,
                                       static_cast<std::uint32_t>(options.tickStart + k.moment), k.extra};
            HookCallRecord call{needs.traceLength(),
                                me->id,
                                k.code,
                                k.down,
                                k.injectedBy != nullptr ? k.injectedBy->id : 0,
                                k.extra == hook::OwnInjectionMark,
                                k.delivered,
                                false,
                                k.moment};
            std::uint32_t message = k.down ? msg::KeyDown : msg::KeyUp;
            Result r = proc(hook::Action, message, reinterpret_cast<LParam>(&record));
            call.swallowed = r != 0;
            hookCalls.push_back(call);
            // A late key's answer comes too late to keep it from its program; and a key whose press went on
            // gets its release there, whatever a hook answers for the release.
            if (r != 0) {
                PendingKey kept = std::move(keys.front());
                keys.pop_front();
                if (!kept.down && !kept.delivered && pressesGoneOn.count(kept.code) != 0) {
                    goOn(kept);
                }
            }
            continue;
        }
        PendingKey key = std::move(keys.front());
        keys.pop_front();
        if (!key.delivered) {
            goOn(key);
        }
    }
}

namespace {

// An open popup takes every key: digits and Action pick an item, Up and Down move, Back and Menu close it.
void popupKey(WindowManager& k, Win* bar, MenuBarData& data, std::uint32_t code) {
    BarLayout layout = layoutOf(data.barId);
    int count = static_cast<int>(layout.items.size());
    auto close = [&] {
        data.popupOpen = false;
        if (bar->owner != nullptr) {
            k.post(bar->owner, msg::ExitMenuLoop, 1, 0);
        }
    };
    auto pick = [&](int item) {
        close();
        if (item >= 0 && item < count && bar->owner != nullptr) {
            k.post(bar->owner, msg::Command, layout.items[static_cast<std::size_t>(item)].first, 0);
        }
    };
    if (code >= '1' && code <= '9') {
        pick(static_cast<int>(code - '1'));
    } else if (code == key::Up && count > 0) {
        data.popupItem = (data.popupItem + count - 1) % count;
    } else if (code == key::Down && count > 0) {
        data.popupItem = (data.popupItem + 1) % count;
    } else if (code == key::Action) {
        pick(data.popupItem);
    } else if (code == key::Back || code == key::SoftRight) {
        close();
    }
}

// A soft key acts when it is released, as on the phone, so its release never reaches a program (or a hook
// that its command installs).
void softKey(WindowManager& k, Win* bar, MenuBarData& data, std::uint32_t code, bool down) {
    if (down || bar->owner == nullptr) {
        return;
    }
    BarLayout layout = layoutOf(data.barId);
    if (code == key::SoftLeft && layout.leftCommand != 0) {
        k.post(bar->owner, msg::Command, layout.leftCommand, 0);
    } else if (code == key::SoftRight && layout.hasRight) {
        if (layout.rightCommand != 0) {
            k.post(bar->owner, msg::Command, layout.rightCommand, 0);
        } else {
            data.popupOpen = true;
            data.popupItem = 0;
            k.post(bar->owner, msg::EnterMenuLoop, 1, 0);
        }
    }
}

// Back goes to the bar's owner when it asked for it, cancels a dialog, and otherwise reaches the program.
bool backKey(WindowManager& k, Win* front, Win* bar, const MenuBarData* data, bool down) {
    if (data != nullptr && data->backOverride) {
        if (down && bar->owner != nullptr) {
            k.post(bar->owner, msg::HotKey, 0, static_cast<LParam>(key::Back) << 16);
        }
        return true;
    }
    if (front != nullptr && dataOf<DialogData>(front) != nullptr) {
        if (down) {
            k.post(front, msg::Command, cmd::Cancel, 0);
        }
        return true;
    }
    return false;
}

} // namespace

bool Keyboard::shellKey(std::uint32_t code, bool down) {
    WindowManager& wm = windows;
    Win* front = wm.foreground();
    Win* bar = front != nullptr ? wm.menuBarOf(front) : nullptr;
    MenuBarData* data = dataOf<MenuBarData>(bar);
    // The popup takes a key whole: the release of a key it took the press of goes nowhere, even when the
    // pick has closed the popup or its program.
    if (!down) {
        auto held = std::find(popupHeld.begin(), popupHeld.end(), code);
        if (held != popupHeld.end()) {
            popupHeld.erase(held);
            return true;
        }
    }
    if (data != nullptr && data->popupOpen) {
        if (down) {
            popupHeld.push_back(code);
            popupKey(wm, bar, *data, code);
        }
        return true;
    }
    if (data != nullptr && (code == key::SoftLeft || code == key::SoftRight)) {
        softKey(wm, bar, *data, code, down);
        return true;
    }
    if (code == key::Back) {
        return backKey(wm, front, bar, data, down);
    }
    if (code == key::End) {
        if (down) {
            needs.trace("home");
        }
        return true;
    }
    return false;
}

bool Keyboard::registerHotKey(platform::Window window, int id, std::uint32_t code) {
    bool shellKeeps = code == key::End && !options.endKeyRegistrable;
    bool taken = std::any_of(hotKeys.begin(), hotKeys.end(), [&](const HotKey& h) {
        return h.code == code || (h.window == window && h.id == id);
    });
    if (shellKeeps || taken || windows.win(window) == nullptr) {
        return false;
    }
    hotKeys.push_back({window, id, code});
    return true;
}

bool Keyboard::unregisterHotKey(platform::Window window, int id) {
    return std::erase_if(hotKeys, [&](const HotKey& h) { return h.window == window && h.id == id; }) > 0;
}

// Its release goes on to the focus, as a PC's does.
bool Keyboard::hotKey(std::uint32_t code, bool down) {
    auto registered =
        std::find_if(hotKeys.begin(), hotKeys.end(), [&](const HotKey& h) { return h.code == code; });
    if (!down || registered == hotKeys.end()) {
        return false;
    }
    Win* window = windows.win(registered->window);
    if (window == nullptr) {
        return false;
    }
    needs.trace("hot key " + std::to_string(code));
    windows.post(window, msg::HotKey, static_cast<platform::WParam>(registered->id),
                 static_cast<LParam>(code) << 16);
    return true;
}

void Keyboard::deliverKey(std::uint32_t code, bool down) {
    if (code == key::Shift) {
        shiftDown = down;
    }
    if (hotKey(code, down) || shellKey(code, down)) {
        return;
    }
    Win* target = windows.focus();
    if (target == nullptr) {
        return;
    }
    std::uint32_t message = down ? msg::KeyDown : msg::KeyUp;
    LParam flags = down ? 1 : static_cast<LParam>(0xC0000001u);
    if (target->program == nullptr) {
        windows.call(target, message, code, flags, true);
    } else if (!target->program->finished) {
        target->program->input.push_back(platform::Message{target->h(), message, code, flags});
    }
}

void Keyboard::removeHooksOf(Program& p) {
    std::erase_if(hooks, [&](const HookRec& h) { return h.program == &p; });
    std::erase_if(hotKeys, [&](const HotKey& h) {
        const Win* w = windows.win(h.window);
        return w == nullptr || w->program == &p;
    });
    for (PendingKey& k : keys) {
        std::erase_if(k.hooksLeft, [&](std::uintptr_t h) {
            return std::none_of(hooks.begin(), hooks.end(), [&](const HookRec& r) { return r.handle == h; });
        });
    }
}

} // namespace sim
