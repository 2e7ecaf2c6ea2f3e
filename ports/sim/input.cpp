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
    bool keyboardHook = type == hook::LowLevelKeyboard && procedure != nullptr;
    return reinterpret_cast<Hook>(
        k.keyboard.installHook(k.scheduler.self(), keyboardHook ? procedure : nullptr));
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
    return kernel().keyboard.removeHook(reinterpret_cast<std::uintptr_t>(hook)) ? 1 : 0;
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
    kernel().keyboard.inject(keyCode, (flags & key::ReleaseFlags) == 0, extraInfo);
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
        k.keyboard.inject(r.keyCode, (r.flags & key::ReleaseFlags) == 0, r.extraInfo);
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
    kernel().scheduler.sleep(milliseconds);
}

} // namespace platform
