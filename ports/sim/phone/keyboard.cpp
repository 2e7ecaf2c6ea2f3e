// The keyboard: the road a key takes from the phone's keys or an injection, through the hooks, the shell's
// own keys (soft keys, Back, End, the menu popup), to the window with the focus.
#include "ports/sim/phone/kernel.h"

#include <algorithm>

namespace sim {

using platform::LParam;
using platform::Result;

std::uintptr_t Keyboard::installHook(Program* p, platform::HookProc procedure) {
    if (procedure == nullptr || p == nullptr || !phone.options.hookInstallable) {
        if (p != nullptr) {
            phone.trace("hook not installed by " + p->name);
        }
        return 0;
    }
    std::uintptr_t handle = nextHook;
    nextHook += 4;
    hooks.insert(hooks.begin(), HookRec{handle, p, procedure});
    phone.trace("hook installed by " + p->name);
    return handle;
}

bool Keyboard::removeHook(std::uintptr_t handle) {
    auto before = hooks.size();
    std::erase_if(hooks, [&](const HookRec& h) { return h.handle == handle; });
    if (hooks.size() == before) {
        return false;
    }
    phone.trace("hook removed");
    for (PendingKey& key : keys) {
        std::erase(key.hooksLeft, handle);
    }
    pumpKeys(false);
    return true;
}

void Keyboard::inject(std::uint32_t code, bool down, std::uint32_t extra) {
    phone.trace("inject " + std::to_string(code) + (down ? " down" : " up"));
    queueKey(code, down, extra, phone.scheduler.self());
}

void Keyboard::queueKey(std::uint32_t code, bool down, std::uint32_t extra, Program* injectedBy) {
    PendingKey k{code, down, extra, injectedBy, {}};
    for (const HookRec& h : hooks) {
        k.hooksLeft.push_back(h.handle);
    }
    keys.push_back(std::move(k));
    pumpKeys(false);
}

bool Keyboard::hookWaitsFor(Program& p) const {
    // While a hook runs (and perhaps waits inside), the next one waits for it.
    if (pumping || keys.empty() || keys.front().hooksLeft.empty()) {
        return false;
    }
    for (const HookRec& h : hooks) {
        if (h.handle == keys.front().hooksLeft.front()) {
            return h.program == &p;
        }
    }
    return false;
}

void Keyboard::pumpKeys(bool atFetch) {
    if (pumping) {
        return;
    }
    pumping = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{pumping};
    Program* me = phone.scheduler.self();
    while (!keys.empty()) {
        PendingKey& k = keys.front();
        if (!k.hooksLeft.empty()) {
            auto h = std::find_if(hooks.begin(), hooks.end(),
                                  [&](const HookRec& r) { return r.handle == k.hooksLeft.front(); });
            if (h == hooks.end()) {
                k.hooksLeft.erase(k.hooksLeft.begin());
                continue;
            }
            bool now =
                me != nullptr && h->program == me &&
                (atFetch || (phone.options.hookCall == HookCall::NestedInInjection && k.injectedBy == me));
            if (!now) {
                return;
            }
            platform::HookProc proc = h->proc;
            k.hooksLeft.erase(k.hooksLeft.begin());
            std::uint32_t flags =
                (k.down ? 0u : 0x80u) | (k.injectedBy != nullptr ? platform::keyRecordInjected : 0u);
            platform::KeyRecord record{
                k.code, 0, flags, static_cast<std::uint32_t>(phone.options.tickStart + phone.scheduler.clock),
                k.extra};
            std::uint32_t message = k.down ? msg::KeyDown : msg::KeyUp;
            Result r = proc(hook::Action, message, reinterpret_cast<LParam>(&record));
            if (r != 0) {
                keys.pop_front();
            }
            continue;
        }
        PendingKey key = keys.front();
        keys.pop_front();
        if (key.injectedBy != nullptr) {
            Win* front = phone.windowManager.foreground();
            int owner = front != nullptr && front->program != nullptr ? front->program->id : -1;
            deliveredInjections.push_back({phone.scheduler.clock, key.code, key.down, owner});
        }
        deliverKey(key.code, key.down);
    }
}

namespace {

// An open popup takes every key: digits and Action pick an item, Up and Down move, Back and Menu close it.
void popupKey(WindowManager& k, Win* bar, MenuBarData& data, std::uint32_t code) {
    BarLayout layout = layoutOf(data.barId);
    int count = static_cast<int>(layout.items.size());
    auto pick = [&](int item) {
        data.popupOpen = false;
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
        data.popupOpen = false;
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
    WindowManager& wm = phone.windowManager;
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
            phone.trace("home");
        }
        return true;
    }
    return false;
}

void Keyboard::deliverKey(std::uint32_t code, bool down) {
    if (code == key::Shift) {
        shiftDown = down;
    }
    if (shellKey(code, down)) {
        return;
    }
    Win* target = phone.windowManager.focus();
    if (target == nullptr) {
        return;
    }
    std::uint32_t message = down ? msg::KeyDown : msg::KeyUp;
    LParam flags = down ? 1 : static_cast<LParam>(0xC0000001u);
    if (target->program == nullptr) {
        phone.windowManager.call(target, message, code, flags, true);
    } else if (!target->program->finished) {
        target->program->input.push_back(platform::Message{target->h(), message, code, flags});
    }
}

void Keyboard::removeHooksOf(Program& p) {
    std::erase_if(hooks, [&](const HookRec& h) { return h.program == &p; });
    for (PendingKey& k : keys) {
        std::erase_if(k.hooksLeft, [&](std::uintptr_t h) {
            return std::none_of(hooks.begin(), hooks.end(), [&](const HookRec& r) { return r.handle == h; });
        });
    }
}

} // namespace sim
