// Keyboard hook entries, input injection and time.
#include "ports/sim/phone/kernel.h"

namespace platform {

using sim::kernel;

// ---- hook entries

namespace {

Hook setHook(int type, HookProc procedure, Module module, std::uint32_t thread) {
    (void)module;
    (void)thread;
    sim::Kernel& k = kernel();
    sim::Program* p = k.scheduler.self();
    if (type != hook::LowLevelKeyboard || procedure == nullptr || p == nullptr ||
        !k.options.hookInstallable) {
        if (p != nullptr) {
            k.trace("hook not installed by " + p->name);
        }
        return nullptr;
    }
    std::uintptr_t handle = k.keyboard.nextHook;
    k.keyboard.nextHook += 4;
    k.keyboard.hooks.insert(k.keyboard.hooks.begin(), sim::HookRec{handle, p, procedure});
    k.trace("hook installed by " + p->name);
    return reinterpret_cast<Hook>(handle);
}

Result nextHook(Hook hook, int code, WParam message, LParam record) {
    (void)hook;
    (void)code;
    (void)message;
    (void)record;
    // The device calls every hook itself, newest first; passing on means letting it go on.
    return 0;
}

int unhook(Hook hook) {
    sim::Kernel& k = kernel();
    auto handle = reinterpret_cast<std::uintptr_t>(hook);
    auto before = k.keyboard.hooks.size();
    std::erase_if(k.keyboard.hooks, [&](const sim::HookRec& h) { return h.handle == handle; });
    if (k.keyboard.hooks.size() == before) {
        return 0;
    }
    k.trace("hook removed");
    for (sim::PendingKey& key : k.keyboard.keys) {
        std::erase(key.hooksLeft, handle);
    }
    k.keyboard.pumpKeys(false);
    return 1;
}

int libraryMarker = 0;

} // namespace

Library loadLibrary(const wchar_t* name) {
    sim::Kernel& k = kernel();
    if (!k.options.hookEntriesAvailable || name == nullptr || !sim::equalNoCase(name, hook::LibraryName)) {
        return nullptr;
    }
    return reinterpret_cast<Library>(&libraryMarker);
}

void* findEntry(Library library, const char* name) {
    if (library != reinterpret_cast<Library>(&libraryMarker) || name == nullptr) {
        return nullptr;
    }
    std::string_view n(name);
    if (n == hook::SetEntryName) {
        return reinterpret_cast<void*>(&setHook);
    }
    if (n == hook::NextEntryName) {
        return reinterpret_cast<void*>(&nextHook);
    }
    if (n == hook::UnhookEntryName) {
        return reinterpret_cast<void*>(&unhook);
    }
    return nullptr;
}

void injectKeyEvent(std::uint8_t keyCode, std::uint8_t scanCode, std::uint32_t flags,
                    std::uint32_t extraInfo) {
    (void)scanCode;
    sim::Kernel& k = kernel();
    bool down = (flags & key::ReleaseFlags) == 0;
    k.trace("inject " + std::to_string(keyCode) + (down ? " down" : " up"));
    k.keyboard.queueKey(keyCode, down, extraInfo, k.scheduler.self());
}

std::uint32_t injectInput(std::uint32_t count, const InputRecord* records, int recordSize) {
    sim::Kernel& k = kernel();
    if (records == nullptr || recordSize != hook::InputRecordSize) {
        return 0;
    }
    std::uint32_t done = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const InputRecord& r = records[i];
        if (r.type != hook::InputKeyboard) {
            continue;
        }
        bool down = (r.flags & key::ReleaseFlags) == 0;
        k.trace("inject " + std::to_string(r.keyCode) + (down ? " down" : " up"));
        k.keyboard.queueKey(r.keyCode, down, r.extraInfo, k.scheduler.self());
        ++done;
    }
    return done;
}

void playbackBracket(std::uint32_t value) {
    kernel().trace("playback bracket " + std::to_string(value));
}

std::uint32_t tickCount() {
    sim::Kernel& k = kernel();
    return static_cast<std::uint32_t>(k.options.tickStart + k.scheduler.clock);
}

void sleep(std::uint32_t milliseconds) {
    sim::Kernel& k = kernel();
    sim::Program* p = k.scheduler.self();
    if (p == nullptr) {
        k.scheduler.advanceTo(k.scheduler.clock + milliseconds);
        return;
    }
    p->sleepUntil = k.scheduler.clock + milliseconds;
    while (k.scheduler.clock < p->sleepUntil) {
        p->wait = sim::WaitKind::Sleep;
        k.scheduler.yieldToDriver(*p);
    }
    p->wait = sim::WaitKind::None;
}

} // namespace platform
