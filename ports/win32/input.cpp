// The keyboard hook entries, key injection and time.
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/win32/hook_thread.h"
#include "ports/win32/key_identity.h"
#include "ports/win32/port.h"
#include "ports/win32/trace_file.h"

namespace {

using namespace win32port;

// The phone's core library is not on the desktop: its name gives the port's own hook entries.
struct CoreLibrary {
    int unused;
};
CoreLibrary coreLibrary{};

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
    // Nothing of the system's is read here: the hook may run it meanwhile.
    SystemReleased released;
    DWORD start = GetTickCount();
    while (GetUpdateRect(target, nullptr, FALSE) && GetTickCount() - start < injectedKeysCapMs) {
        Sleep(1);
    }
}

bool isCoreLibrary(platform::Library library) {
    return library == reinterpret_cast<platform::Library>(&coreLibrary);
}

// ---- The hook's decisions in the trace
// With the trace on, the system's hook procedure is called through this one, which traces each key that
// the system decided: its code, down or up, whether the system kept it from the program in front or passed
// it on, and, for a key decided late, how long after it came. The line's moment is taken while the deciding
// thread still holds the system, so that it falls in order with what the main thread traces while it holds
// the system (an injection's start).
platform::HookProc tracedProcedure = nullptr;

const char* keyMotion(platform::WParam message) {
    return message == msg::KeyDown ? "down" : message == msg::KeyUp ? "up" : "other";
}

platform::Result tracingHookProc(int code, platform::WParam message, platform::LParam record) {
    platform::Result result = tracedProcedure(code, message, record);
    const auto* key = reinterpret_cast<const platform::KeyRecord*>(record);
    if (code != hook::Action || key == nullptr) {
        return result;
    }
    char line[96];
    int length = wsprintfA(line, "hook %lu %s %s%s", static_cast<unsigned long>(key->keyCode),
                           keyMotion(message), result != 0 ? "kept" : "passed",
                           (key->flags & platform::keyRecordInjected) != 0 ? " injected" : "");
    std::uint32_t moment = 0;
    if (lateKeyMoment(&moment)) {
        wsprintfA(line + length, " late %lu", static_cast<unsigned long>(performanceTickCount() - moment));
    }
    traceLine(line);
    return result;
}

platform::Hook setTracedHookEntry(int type, platform::HookProc procedure, platform::Module module,
                                  std::uint32_t thread) {
    // One hook at a time: a second install is refused as the port refuses it.
    if (type != hook::LowLevelKeyboard || procedure == nullptr || tracedProcedure != nullptr) {
        return setHookEntry(type, procedure, module, thread);
    }
    tracedProcedure = procedure;
    platform::Hook installed = setHookEntry(type, tracingHookProc, module, thread);
    if (installed == nullptr) {
        tracedProcedure = nullptr;
    }
    traceLine(installed != nullptr ? "hook in" : "hook refused");
    return installed;
}

int unhookTracedEntry(platform::Hook installed) {
    int removed = unhookEntry(installed);
    if (tracedProcedure != nullptr) {
        tracedProcedure = nullptr;
        traceLine(removed != 0 ? "hook out" : "hook out, Windows had removed it");
    }
    return removed;
}

// ---- Injections in the trace
// An injection's line is stamped with the moment the port took it, right before the system is let go for
// the desktop's call: a decision that the hook traced before that moment was there for the system to see
// before it injected. The line also says whose window was in front when the call returned (Keystrand's
// own, another program's or none), what became of the key, and when the call returned: a key whose call
// began before the decision and returned after it was already handed to Windows when the decision came.
std::uint64_t injectionTaken() {
    return tracing() ? traceMicros() : 0;
}

const char* frontOwner() {
    HWND front = GetForegroundWindow();
    return front == nullptr ? "none" : ownProcessInFront() ? "own" : "other";
}

void traceInjection(std::uint64_t taken, const KEYBDINPUT& key, const char* outcome, const char* front) {
    if (taken == 0) {
        return;
    }
    char line[112];
    wsprintfA(line, "inject %u %s %lx front %s %s returned %I64u", static_cast<unsigned>(key.wVk),
              (key.dwFlags & KEYEVENTF_KEYUP) != 0 ? "up" : "down",
              static_cast<unsigned long>(key.dwExtraInfo), front, outcome, traceMicros());
    traceLineAt(taken, line);
}

void traceSend(std::uint64_t taken, const KEYBDINPUT& key, bool sent) {
    if (taken != 0) {
        traceInjection(taken, key, sent ? "sent" : "refused", frontOwner());
    }
}

} // namespace

namespace win32port {

std::uint32_t countToMilliseconds(std::uint64_t count, std::uint64_t perSecond) {
    // Whole seconds and the rest apart, so that the product cannot overflow on a long-running machine.
    std::uint64_t ms = count / perSecond * 1000 + count % perSecond * 1000 / perSecond;
    return static_cast<std::uint32_t>(ms);
}

// The desktop's tick count moves in steps of 15.6 ms; the performance counter gives the phone's single
// milliseconds.
std::uint32_t performanceTickCount() {
    static LARGE_INTEGER perSecond{};
    if (perSecond.QuadPart == 0) {
        QueryPerformanceFrequency(&perSecond);
    }
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return countToMilliseconds(static_cast<std::uint64_t>(now.QuadPart),
                               static_cast<std::uint64_t>(perSecond.QuadPart));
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
    // The port's own entries, which keep the hook on a thread of its own; with the trace on, through the
    // ones that trace its decisions.
    if (lstrcmpA(name, hook::SetEntryName) == 0) {
        return tracing() ? reinterpret_cast<void*>(&setTracedHookEntry)
                         : reinterpret_cast<void*>(&setHookEntry);
    }
    if (lstrcmpA(name, hook::NextEntryName) == 0) {
        return reinterpret_cast<void*>(&nextHookEntry);
    }
    if (lstrcmpA(name, hook::UnhookEntryName) == 0) {
        return tracing() ? reinterpret_cast<void*>(&unhookTracedEntry)
                         : reinterpret_cast<void*>(&unhookEntry);
    }
    return nullptr;
}

namespace {

// The look at the front comes right before the keys go out: a window that came forward since the system's
// own look (a program of the user's, Keystrand's own) gets none of them. Windows has no call that sends
// keys to one window only, so a switch in the microseconds between this look and the send is not seen.
bool frontIs(Window front) {
    return front == nullptr || GetForegroundWindow() == toHwnd(front);
}

} // namespace

Injection injectKeyEvent(Window front, std::uint8_t keyCode, std::uint8_t scanCode, std::uint32_t flags,
                         std::uint32_t extraInfo) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = keyCode;
    input.ki.wScan = scanCode;
    input.ki.dwFlags = flags;
    input.ki.dwExtraInfo = extraInfo;
    if (!frontIs(front)) {
        traceInjection(injectionTaken(), input.ki, "not in front", "-");
        return Injection::FrontChanged;
    }
    completeKeyIdentity(input.ki);
    // The hook may see the key before the call returns.
    std::uint64_t taken = injectionTaken();
    SystemReleased released;
    bool sent = SendInput(1, &input, sizeof(input)) == 1;
    traceSend(taken, input.ki, sent);
    return sent ? Injection::Sent : Injection::Refused;
}

Injection injectInput(Window front, std::uint32_t count, const InputRecord* records, int recordSize) {
    if (records == nullptr || recordSize != hook::InputRecordSize) {
        return Injection::Refused;
    }
    if (!frontIs(front)) {
        std::uint64_t taken = injectionTaken();
        for (std::uint32_t i = 0; taken != 0 && i < count; ++i) {
            KEYBDINPUT key{records[i].keyCode, 0, records[i].flags, 0, records[i].extraInfo};
            traceInjection(taken, key, "not in front", "-");
        }
        return Injection::FrontChanged;
    }
    std::uint32_t injected = 0;
    std::uint64_t taken = injectionTaken();
    SystemReleased released;
    for (std::uint32_t i = 0; i < count; ++i) {
        INPUT input{};
        input.type = records[i].type;
        input.ki.wVk = records[i].keyCode;
        input.ki.wScan = records[i].scanCode;
        input.ki.dwFlags = records[i].flags;
        input.ki.time = records[i].time;
        input.ki.dwExtraInfo = records[i].extraInfo;
        completeKeyIdentity(input.ki);
        // Refused (the input is blocked, the session locked): the keys after it must not go out of order.
        bool sent = SendInput(1, &input, sizeof(input)) == 1;
        traceSend(taken, input.ki, sent);
        if (!sent) {
            break;
        }
        ++injected;
    }
    return injected == count ? Injection::Sent : Injection::Refused;
}

// The end of a playback may bring the main window forward next. The start needs nothing.
void playbackBracket(std::uint32_t value) {
    if (value == playback::BracketEnd) {
        waitForInjectedKeys();
    }
}

// The phone's End is F4 on a PC keyboard, and so on: the key's name as the keyboard's caps print it.
int keyName(std::uint32_t keyCode, wchar_t* buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) {
        return 0;
    }
    wchar_t name[32] = {};
    if (keyCode >= VK_F1 && keyCode <= VK_F24) {
        wsprintfW(name, L"F%u", static_cast<unsigned>(keyCode - VK_F1 + 1));
    } else if ((keyCode >= '0' && keyCode <= '9') || (keyCode >= 'A' && keyCode <= 'Z')) {
        name[0] = static_cast<wchar_t>(keyCode);
    } else if (keyCode == VK_ESCAPE) {
        lstrcpyW(name, L"Esc");
    }
    lstrcpynW(buffer, name, capacity);
    return lstrlenW(buffer);
}

// What the system did goes to a debugger, as a program's trace does on Windows, and to the trace file when
// one is named.
void trace(const char* event) {
    traceLine(event);
    if (event != nullptr && IsDebuggerPresent()) {
        OutputDebugStringA(event);
        OutputDebugStringA("\n");
    }
}

// A key that the system sees late happened when it came: the hook reads the time as the key's.
std::uint32_t tickCount() {
    std::uint32_t moment = 0;
    return lateKeyMoment(&moment) ? moment : performanceTickCount();
}

void sleep(std::uint32_t milliseconds) {
    Sleep(milliseconds);
}

} // namespace platform
