// The keyboard hook entries, key injection and time.
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/win32/key_identity.h"
#include "ports/win32/port.h"

namespace {

using namespace win32port;

// The phone's core library is not on the desktop: its name gives the port's own hook entries.
struct CoreLibrary {
    int unused;
};
CoreLibrary coreLibrary{};

platform::HookProc keyboardProcedure = nullptr;

// An injected key waits in the target's input until the target fetches it, and Wine picks its window only
// then: once the main window has come forward the target has no focus and the key is dropped. A window's
// paint is fetched only after its queued keys, so the end of a playback invalidates the target and waits
// until it has painted. On a quiet machine that takes a few milliseconds; a starved target may be half a
// second behind its keys. A target that never paints holds the end no longer than this.
constexpr DWORD injectedKeysCapMs = 1000;

void waitForInjectedKeys() {
    HWND target = GetForegroundWindow();
    // Keys aimed at this very thread wait in its own queue and are not lost.
    if (target == nullptr || GetWindowThreadProcessId(target, nullptr) == GetCurrentThreadId() ||
        !InvalidateRect(target, nullptr, FALSE)) {
        return;
    }
    DWORD start = GetTickCount();
    while (GetUpdateRect(target, nullptr, FALSE) && GetTickCount() - start < injectedKeysCapMs) {
        Sleep(1);
    }
}

// A key as the system sees it, and the desktop's record that it came from, for passing the key on.
struct HookCall {
    platform::KeyRecord record;
    LPARAM desktopRecord;
    const HookCall* outer;
};
const HookCall* currentCall = nullptr;

LRESULT CALLBACK keyboardThunk(int code, WPARAM message, LPARAM data) {
    const auto* desktop = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    if (keyboardProcedure == nullptr || desktop == nullptr) {
        return CallNextHookEx(nullptr, code, message, data);
    }
    // The desktop's extra information is 64 bits wide; the phone's, and every value the system injects, 32.
    DWORD flags = desktop->flags & ~static_cast<DWORD>(LLKHF_INJECTED);
    if ((desktop->flags & LLKHF_INJECTED) != 0) {
        flags |= platform::keyRecordInjected;
    }
    HookCall call{{desktop->vkCode, desktop->scanCode, flags, desktop->time,
                   static_cast<std::uint32_t>(desktop->dwExtraInfo)},
                  data,
                  currentCall};
    // On Wine the hook may run again inside an injection that this very call makes.
    currentCall = &call;
    platform::Result result =
        keyboardProcedure(code, message, reinterpret_cast<platform::LParam>(&call.record));
    currentCall = call.outer;
    return result;
}

platform::Hook setHookEntry(int type, platform::HookProc procedure, platform::Module, std::uint32_t thread) {
    if (type != hook::LowLevelKeyboard || procedure == nullptr) {
        return nullptr;
    }
    HHOOK installed = SetWindowsHookExW(WH_KEYBOARD_LL, keyboardThunk, GetModuleHandleW(nullptr), thread);
    if (installed != nullptr) {
        keyboardProcedure = procedure;
    }
    return reinterpret_cast<platform::Hook>(installed);
}

platform::Result nextHookEntry(platform::Hook installed, int code, platform::WParam message,
                               platform::LParam record) {
    LPARAM desktopRecord = record;
    for (const HookCall* call = currentCall; call != nullptr; call = call->outer) {
        if (record == reinterpret_cast<platform::LParam>(&call->record)) {
            desktopRecord = call->desktopRecord;
            break;
        }
    }
    return CallNextHookEx(reinterpret_cast<HHOOK>(installed), code, message, desktopRecord);
}

int unhookEntry(platform::Hook installed) {
    BOOL removed = UnhookWindowsHookEx(reinterpret_cast<HHOOK>(installed));
    if (removed) {
        keyboardProcedure = nullptr;
    }
    return removed;
}

bool isCoreLibrary(platform::Library library) {
    return library == reinterpret_cast<platform::Library>(&coreLibrary);
}

} // namespace

namespace win32port {

std::uint32_t countToMilliseconds(std::uint64_t count, std::uint64_t perSecond) {
    // Whole seconds and the rest apart, so that the product cannot overflow on a long-running machine.
    std::uint64_t ms = count / perSecond * 1000 + count % perSecond * 1000 / perSecond;
    return static_cast<std::uint32_t>(ms);
}

} // namespace win32port

namespace platform {

Library loadLibrary(const wchar_t* name) {
    if (name != nullptr && lstrcmpiW(name, hook::LibraryName) == 0) {
        return reinterpret_cast<Library>(&coreLibrary);
    }
    return reinterpret_cast<Library>(LoadLibraryW(name));
}

void* findEntry(Library library, const char* name) {
    if (library == nullptr || name == nullptr) {
        return nullptr;
    }
    if (!isCoreLibrary(library)) {
        return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
    }
    if (lstrcmpA(name, hook::SetEntryName) == 0) {
        return reinterpret_cast<void*>(&setHookEntry);
    }
    if (lstrcmpA(name, hook::NextEntryName) == 0) {
        return reinterpret_cast<void*>(&nextHookEntry);
    }
    if (lstrcmpA(name, hook::UnhookEntryName) == 0) {
        return reinterpret_cast<void*>(&unhookEntry);
    }
    return nullptr;
}

void injectKeyEvent(std::uint8_t keyCode, std::uint8_t scanCode, std::uint32_t flags,
                    std::uint32_t extraInfo) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = keyCode;
    input.ki.wScan = scanCode;
    input.ki.dwFlags = flags;
    input.ki.dwExtraInfo = extraInfo;
    completeKeyIdentity(input.ki);
    SendInput(1, &input, sizeof(input));
}

std::uint32_t injectInput(std::uint32_t count, const InputRecord* records, int recordSize) {
    if (records == nullptr || recordSize != hook::InputRecordSize) {
        return 0;
    }
    std::uint32_t injected = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        INPUT input{};
        input.type = records[i].type;
        input.ki.wVk = records[i].keyCode;
        input.ki.wScan = records[i].scanCode;
        input.ki.dwFlags = records[i].flags;
        input.ki.time = records[i].time;
        input.ki.dwExtraInfo = records[i].extraInfo;
        completeKeyIdentity(input.ki);
        injected += SendInput(1, &input, sizeof(input));
    }
    return injected;
}

// The end of a playback may bring the main window forward next. The start needs nothing.
void playbackBracket(std::uint32_t value) {
    if (value == playback::BracketEnd) {
        waitForInjectedKeys();
    }
}

// The desktop's tick count moves in steps of 15.6 ms; the performance counter gives the phone's single
// milliseconds.
std::uint32_t tickCount() {
    static LARGE_INTEGER perSecond{};
    if (perSecond.QuadPart == 0) {
        QueryPerformanceFrequency(&perSecond);
    }
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return countToMilliseconds(static_cast<std::uint64_t>(now.QuadPart),
                               static_cast<std::uint64_t>(perSecond.QuadPart));
}

void sleep(std::uint32_t milliseconds) {
    Sleep(milliseconds);
}

} // namespace platform
