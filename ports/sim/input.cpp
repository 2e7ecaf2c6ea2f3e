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

namespace {

// A key goes to the window in front: with front named, only while it is that window.
bool frontIs(Window front) {
    sim::Win* now = kernel().windowManager.foreground();
    return front == nullptr || (now != nullptr && now->h() == front);
}

} // namespace

Injection injectKeyEvent(Window front, std::uint8_t keyCode, std::uint8_t scanCode, std::uint32_t flags,
                         std::uint32_t extraInfo) {
    (void)scanCode;
    if (!frontIs(front)) {
        return Injection::FrontChanged;
    }
    kernel().keyboard.inject(keyCode, (flags & key::ReleaseFlags) == 0, extraInfo);
    return Injection::Sent;
}

Injection injectInput(Window front, std::uint32_t count, const InputRecord* records, int recordSize) {
    sim::Kernel& k = kernel();
    if (records == nullptr || recordSize != hook::InputRecordSize) {
        return Injection::Refused;
    }
    if (!frontIs(front)) {
        return Injection::FrontChanged;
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
    return done > 0 || count == 0 ? Injection::Sent : Injection::Refused;
}

// The phone's own keys carry their names in the language module; a letter or a digit is itself.
int keyName(std::uint32_t keyCode, wchar_t* buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) {
        return 0;
    }
    std::wstring name;
    if (keyCode == key::End) {
        name = kernel().chinese() ? L"结束键" : L"End";
    } else if ((keyCode >= '0' && keyCode <= '9') || (keyCode >= 'A' && keyCode <= 'Z')) {
        name = std::wstring(1, static_cast<wchar_t>(keyCode));
    }
    auto length = std::min(name.size(), static_cast<std::size_t>(capacity - 1));
    std::copy_n(name.begin(), length, buffer);
    buffer[length] = 0;
    return static_cast<int>(length);
}

void trace(const char* event) {
    sim::Kernel& k = kernel();
    sim::Program* me = k.scheduler.self();
    k.trace(me != nullptr ? sim::joined({me->name, " ", event}) : std::string(event));
}

void playbackBracket(std::uint32_t value) {
    sim::Kernel& k = kernel();
    k.trace("playback bracket " + std::to_string(value));
    // The PC port waits at the end for the injected keys to have gone through, and gives the system up
    // meanwhile.
    if (value == playback::BracketEnd && k.options.hookInPlaybackEndWait) {
        k.keyboard.systemGivenUp();
    }
}

std::uint32_t tickCount() {
    sim::Kernel& k = kernel();
    return static_cast<std::uint32_t>(k.options.tickStart + k.scheduler.clock);
}

void sleep(std::uint32_t milliseconds) {
    kernel().scheduler.sleep(milliseconds);
}

} // namespace platform
