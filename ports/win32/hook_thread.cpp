// The hook thread, the keys decided late, and the hand-over of the system between the threads.
#include "ports/win32/hook_thread.h"

#include "ports/win32/trace_file.h"

#include "platform/ids.h"
#include "platform/numbers.h"

#include <atomic>
#include <cstddef>

namespace {

using namespace win32port;

// ---- Who holds the system
SRWLOCK systemLock = SRWLOCK_INIT;
DWORD mainThread = 0;   // the thread of the first install; 0 until then
bool mainHolds = false; // the main thread's own business
bool hookHolds = false; // the hook thread's own business

bool onMainThread() {
    return mainThread != 0 && GetCurrentThreadId() == mainThread;
}

// ---- What the holder of the system uses
platform::HookProc procedure = nullptr;
// A key as the system sees it, and the desktop's message and record that it came with, for passing it on.
// A key decided late has gone on already.
struct HookCall {
    platform::KeyRecord record;
    WPARAM desktopMessage;
    LPARAM desktopRecord;
    bool late;
    const HookCall* outer;
};
// On Wine the hook runs again inside an injection that the procedure makes: calls nest.
const HookCall* currentCall = nullptr;

// The thread that hands a late key to the system, and the moment the key came.
std::atomic<DWORD> handingThread{0};
std::uint32_t handingMoment = 0;

// With Alt held (and for F10) the desktop's hook gets the system-key messages; the phone knows only key
// down and up, so the system would never see Alt nor a key typed with it.
WPARAM phoneKeyMessage(WPARAM desktopMessage) {
    switch (desktopMessage) {
    case WM_SYSKEYDOWN: return WM_KEYDOWN;
    case WM_SYSKEYUP: return WM_KEYUP;
    default: return desktopMessage;
    }
}

platform::Result runProcedure(int code, WPARAM message, const platform::KeyRecord& record, LPARAM desktop,
                              bool late, std::uint32_t moment) {
    HookCall call{record, message, desktop, late, currentCall};
    currentCall = &call;
    // A key decided at once happens now, even inside the hand-over of a late one (an injection it makes).
    DWORD outerThread = handingThread.load();
    std::uint32_t outerMoment = handingMoment;
    handingMoment = moment;
    handingThread.store(late ? GetCurrentThreadId() : 0);
    platform::Result result =
        procedure(code, phoneKeyMessage(message), reinterpret_cast<platform::LParam>(&call.record));
    handingThread.store(outerThread);
    handingMoment = outerMoment;
    currentCall = call.outer;
    return result;
}

// ---- Keys that went on while the main thread held the system, in the order they came
struct LateKey {
    int code;
    WPARAM message;
    platform::KeyRecord record;
    std::uint32_t moment;
};
// Presses of other keys are kept up to two seconds of the fastest typing many times over; beyond that one
// goes on and is never seen (and is counted). End and every release are kept whatever the queue holds: a
// lost release leaves a key down in the recording, a lost End never ends it. The queue grows for them, up
// to a bound that only memory running out reaches.
constexpr std::size_t latePressCapacity = 512;
constexpr std::size_t lateKeyMostCapacity = std::size_t{1} << 20;
LateKey initialLateKeys[latePressCapacity];
LateKey* lateKeys = initialLateKeys;
std::size_t lateCapacity = latePressCapacity;
std::size_t lateFirst = 0;
std::size_t lateCount = 0;
SRWLOCK lateLock = SRWLOCK_INIT;
std::atomic<std::uint32_t> lateTotal{0};
std::atomic<std::uint32_t> lateKeysDropped{0};

HWND lateKeysWindow = nullptr;
constexpr UINT lateKeysArrived = WM_APP + 0x72;

bool mustBeKept(const platform::KeyRecord& record) {
    return record.keyCode == key::End || (record.flags & LLKHF_UP) != 0;
}

// Under lateLock: the queue in a room twice as large, oldest first. The main thread waits on the lock
// meanwhile, never the hook for the main thread.
bool growLateKeys() {
    if (lateCapacity >= lateKeyMostCapacity) {
        return false;
    }
    std::size_t capacity = lateCapacity * 2;
    auto* room = static_cast<LateKey*>(HeapAlloc(GetProcessHeap(), 0, capacity * sizeof(LateKey)));
    if (room == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < lateCount; ++i) {
        room[i] = lateKeys[(lateFirst + i) % lateCapacity];
    }
    if (lateKeys != initialLateKeys) {
        HeapFree(GetProcessHeap(), 0, lateKeys);
    }
    lateKeys = room;
    lateCapacity = capacity;
    lateFirst = 0;
    return true;
}

// Under lateLock, once the queue is empty: a grown room goes back.
void shrinkLateKeys() {
    if (lateKeys != initialLateKeys) {
        HeapFree(GetProcessHeap(), 0, lateKeys);
        lateKeys = initialLateKeys;
        lateCapacity = latePressCapacity;
    }
    lateFirst = 0;
}

void noteLateKey(int code, WPARAM message, const platform::KeyRecord& record, std::uint32_t moment) {
    AcquireSRWLockExclusive(&lateLock);
    bool first = lateCount == 0;
    bool kept =
        mustBeKept(record) ? lateCount < lateCapacity || growLateKeys() : lateCount < latePressCapacity;
    if (kept) {
        lateKeys[(lateFirst + lateCount) % lateCapacity] = {code, message, record, moment};
        ++lateCount;
    }
    ReleaseSRWLockExclusive(&lateLock);
    lateTotal.fetch_add(1);
    if (!kept) {
        lateKeysDropped.fetch_add(1);
    }
    if (first && kept) {
        PostMessageW(lateKeysWindow, lateKeysArrived, 0, 0);
    }
}

bool takeLateKey(LateKey& key) {
    AcquireSRWLockExclusive(&lateLock);
    bool any = lateCount > 0;
    if (any) {
        key = lateKeys[lateFirst];
        lateFirst = (lateFirst + 1) % lateCapacity;
        --lateCount;
        if (lateCount == 0) {
            shrinkLateKeys();
        }
    }
    ReleaseSRWLockExclusive(&lateLock);
    return any;
}

void dropLateKeys() {
    AcquireSRWLockExclusive(&lateLock);
    lateCount = 0;
    shrinkLateKeys();
    ReleaseSRWLockExclusive(&lateLock);
}

// By the holder of the system, before any key that came after them.
void handLateKeys() {
    LateKey key{};
    while (procedure != nullptr && takeLateKey(key)) {
        runProcedure(key.code, key.message, key.record, 0, true, key.moment);
    }
}

LRESULT CALLBACK lateKeysProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (message == lateKeysArrived) {
        SystemEntered entered;
        handLateKeys();
        return 0;
    }
    return DefWindowProcW(window, message, first, second);
}

// ---- The hook thread
HANDLE hookThread = nullptr;
DWORD hookThreadId = 0;
HANDLE requestDone = nullptr;
bool requestSucceeded = false;
constexpr UINT installRequest = WM_APP + 1;
constexpr UINT removeRequest = WM_APP + 2;
constexpr UINT removeBehindBackRequest = WM_APP + 3;
// The hook thread's own: the keyboard hook, and a mouse hook that only notes when the mouse was used.
HHOOK installedHook = nullptr;
HHOOK installedMouseHook = nullptr;
bool hookWanted = false; // the system has a hook: one that Windows removed is put back
UINT_PTR hookWatch = 0;

// What the hook thread measures: its longest call, and when it last saw a key and the mouse (tick count).
std::atomic<std::uint32_t> longestCallUs{0};
std::atomic<std::uint32_t> hookCalls{0};
std::atomic<DWORD> lastKeySeen{0};
std::atomic<DWORD> lastMouseSeen{0};
std::atomic<std::uint32_t> hooksPutBack{0};
// The window told when the hook was put back, once per hook the system installs.
std::atomic<HWND> noticeWindow{nullptr};
bool putBackTold = false;

std::uint64_t countsPerSecond() {
    static LARGE_INTEGER perSecond{};
    if (perSecond.QuadPart == 0) {
        QueryPerformanceFrequency(&perSecond);
    }
    return static_cast<std::uint64_t>(perSecond.QuadPart);
}

void noteCallTime(const LARGE_INTEGER& start) {
    LARGE_INTEGER end{};
    QueryPerformanceCounter(&end);
    auto us = static_cast<std::uint32_t>(static_cast<std::uint64_t>(end.QuadPart - start.QuadPart) * 1000000 /
                                         countsPerSecond());
    std::uint32_t longest = longestCallUs.load();
    while (us > longest && !longestCallUs.compare_exchange_weak(longest, us)) {
    }
    hookCalls.fetch_add(1);
}

// The key's time is its moment on the clock that the port's tick count reads, which the system measures a
// recording against: the desktop's own stamp counts on another clock.
platform::KeyRecord phoneRecord(const KBDLLHOOKSTRUCT& desktop, std::uint32_t moment) {
    // The desktop's extra information is 64 bits wide; the phone's, and every value the system injects, 32.
    DWORD flags = desktop.flags & ~static_cast<DWORD>(LLKHF_INJECTED);
    if ((desktop.flags & LLKHF_INJECTED) != 0) {
        flags |= platform::keyRecordInjected;
    }
    return {desktop.vkCode, desktop.scanCode, flags, moment, static_cast<std::uint32_t>(desktop.dwExtraInfo)};
}

bool isOwnInjection(const KBDLLHOOKSTRUCT& desktop) {
    return (desktop.flags & LLKHF_INJECTED) != 0 && desktop.dwExtraInfo == hook::OwnInjectionMark;
}

// The keys whose press went on to the program in front (passed on, or decided late), until their release:
// a key that reached a program gets its release there, whatever the system answers for it, or it would stay
// down in that program. Only the hook thread reads and writes them.
bool pressWentOn[256] = {};

bool isRelease(WPARAM message) {
    return message == WM_KEYUP || message == WM_SYSKEYUP;
}

// The system's answer for a key decided now, kept from swallowing the release of a press that went on.
LRESULT answerFor(int code, WPARAM message, LPARAM data, const KBDLLHOOKSTRUCT& desktop, LRESULT answer) {
    bool& wentOn = pressWentOn[desktop.vkCode & 0xFF];
    if (!isRelease(message)) {
        wentOn = answer == 0;
        return answer;
    }
    bool keptFromItsProgram = answer != 0 && wentOn;
    wentOn = false;
    if (!keptFromItsProgram) {
        return answer;
    }
    if (tracing()) {
        char line[64];
        wsprintfA(line, "hook %lu up passed on: its press went on",
                  static_cast<unsigned long>(desktop.vkCode));
        traceLine(line);
    }
    return CallNextHookEx(nullptr, code, message, data);
}

LRESULT decideKey(int code, WPARAM message, LPARAM data) {
    const auto* desktop = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    // Keystrand's own keys need no decision: they never wait for the system, nor a playback for the hook.
    if (code < 0 || desktop == nullptr || isOwnInjection(*desktop)) {
        return CallNextHookEx(nullptr, code, message, data);
    }
    std::uint32_t moment = performanceTickCount();
    platform::KeyRecord record = phoneRecord(*desktop, moment);
    if (hookHolds) {
        return procedure != nullptr ? answerFor(code, message, data, *desktop,
                                                runProcedure(code, message, record, data, false, moment))
                                    : CallNextHookEx(nullptr, code, message, data);
    }
    // Never a wait for the main thread: the answer is due within the hook's time-out whatever it does.
    if (TryAcquireSRWLockExclusive(&systemLock)) {
        hookHolds = true;
        handLateKeys();
        platform::Result result = procedure != nullptr
                                      ? runProcedure(code, message, record, data, false, moment)
                                      : CallNextHookEx(nullptr, code, message, data);
        hookHolds = false;
        ReleaseSRWLockExclusive(&systemLock);
        return answerFor(code, message, data, *desktop, result);
    }
    noteLateKey(code, message, record, moment);
    pressWentOn[desktop->vkCode & 0xFF] = !isRelease(message);
    return CallNextHookEx(nullptr, code, message, data);
}

LRESULT CALLBACK lowLevelThunk(int code, WPARAM message, LPARAM data) {
    LARGE_INTEGER start{};
    QueryPerformanceCounter(&start);
    lastKeySeen.store(GetTickCount());
    LRESULT result = decideKey(code, message, data);
    noteCallTime(start);
    return result;
}

LRESULT CALLBACK lowLevelMouseThunk(int code, WPARAM message, LPARAM data) {
    lastMouseSeen.store(GetTickCount());
    return CallNextHookEx(nullptr, code, message, data);
}

// ---- A hook that Windows removed
// Windows removes a low-level hook without a word when one of its calls outlasts the hook time-out. The
// idle time that Windows keeps then names input that the hook thread never saw. It counts the mouse as
// well as keys: the mouse hook notes the mouse, so any input newer than both means a hook has gone. A
// program of a higher integrity level in front hides its input from both hooks and is left out. The input
// must be old enough for its hook call to have come (this thread may be looking while that call waits),
// and newer than what was seen by more than the tick count's step.
constexpr UINT hookWatchPeriodMs = 250;
constexpr DWORD unseenInputGraceMs = 200;
constexpr DWORD tickStepMs = 32;

DWORD laterOf(DWORD first, DWORD second) {
    return static_cast<LONG>(first - second) > 0 ? first : second;
}

bool hookMissedInput() {
    LASTINPUTINFO info{};
    info.cbSize = sizeof(info);
    if (!GetLastInputInfo(&info)) {
        return false;
    }
    DWORD seen = laterOf(lastKeySeen.load(), lastMouseSeen.load());
    bool unseen = static_cast<LONG>(info.dwTime - seen) > static_cast<LONG>(tickStepMs);
    return unseen && GetTickCount() - info.dwTime >= unseenInputGraceMs && !frontOutranksOwn();
}

bool installHooks() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    installedHook = SetWindowsHookExW(WH_KEYBOARD_LL, lowLevelThunk, instance, 0);
    installedMouseHook = SetWindowsHookExW(WH_MOUSE_LL, lowLevelMouseThunk, instance, 0);
    lastKeySeen.store(GetTickCount());
    lastMouseSeen.store(GetTickCount());
    return installedHook != nullptr;
}

// The removal always forgets the hooks: one that Windows removed cannot be removed again, and a record of
// it would refuse every later install.
bool removeHooks() {
    bool removed = installedHook != nullptr && UnhookWindowsHookEx(installedHook);
    if (installedMouseHook != nullptr) {
        UnhookWindowsHookEx(installedMouseHook);
    }
    installedHook = nullptr;
    installedMouseHook = nullptr;
    return removed;
}

void putHooksBack() {
    removeHooks();
    if (!installHooks()) {
        return; // tried again at the next look
    }
    hooksPutBack.fetch_add(1);
    if (!putBackTold) {
        putBackTold = true;
        PostMessageW(noticeWindow.load(), WM_COMMAND, MAKEWPARAM(cmd::HookPutBack, 0), 0);
    }
}

void watchHooks() {
    if (hookWanted && (installedHook == nullptr || hookMissedInput())) {
        putHooksBack();
    }
}

bool perform(UINT request) {
    if (request == installRequest) {
        hookWanted = installHooks();
        putBackTold = false;
        if (hookWanted && hookWatch == 0) {
            hookWatch = SetTimer(nullptr, 0, hookWatchPeriodMs, nullptr);
        }
        return hookWanted;
    }
    if (request == removeBehindBackRequest) {
        // What Windows does to a hook that timed out: gone, and the port not told.
        return installedHook != nullptr && UnhookWindowsHookEx(installedHook) &&
               (installedMouseHook == nullptr || UnhookWindowsHookEx(installedMouseHook));
    }
    hookWanted = false;
    if (hookWatch != 0) {
        KillTimer(nullptr, hookWatch);
        hookWatch = 0;
    }
    return removeHooks();
}

// A bare message loop: the low-level hook is called while it waits, and nothing here ever waits for
// another thread.
DWORD WINAPI hookThreadMain(void* ready) {
    MSG message{};
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE); // the queue, before anyone posts
    SetEvent(static_cast<HANDLE>(ready));
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd != nullptr) {
            continue;
        }
        if (message.message == installRequest || message.message == removeRequest ||
            message.message == removeBehindBackRequest) {
            requestSucceeded = perform(message.message);
            SetEvent(requestDone);
        } else if (message.message == WM_TIMER && message.wParam == hookWatch) {
            watchHooks();
        }
    }
    return 0;
}

// The hook goes in and out on its own thread. The thread never waits for the one that asks, so the wait
// is short.
bool ask(UINT request) {
    if (GetCurrentThreadId() == hookThreadId) {
        return perform(request);
    }
    if (!PostThreadMessageW(hookThreadId, request, 0, 0)) {
        return false;
    }
    WaitForSingleObject(requestDone, INFINITE);
    return requestSucceeded;
}

// Once, by the first install, which the main thread makes while it runs the system: from now on it holds
// the system but where it lets go.
bool startHookThread() {
    if (hookThread != nullptr) {
        return true;
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = lateKeysProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"KeystrandLateKeys";
    RegisterClassW(&windowClass);
    lateKeysWindow = CreateWindowExW(0, windowClass.lpszClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                     nullptr, instance, nullptr);
    requestDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (lateKeysWindow == nullptr || requestDone == nullptr || ready == nullptr) {
        return false;
    }
    mainThread = GetCurrentThreadId();
    hookThread = CreateThread(nullptr, 0, hookThreadMain, ready, 0, &hookThreadId);
    if (hookThread == nullptr) {
        mainThread = 0;
        CloseHandle(ready);
        return false;
    }
    // A busy machine must not keep the hook from answering.
    SetThreadPriority(hookThread, THREAD_PRIORITY_TIME_CRITICAL);
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
    AcquireSRWLockExclusive(&systemLock);
    mainHolds = true;
    return true;
}

// What the system holds for its hook: the port has one.
int hookToken = 0;

} // namespace

namespace win32port {

platform::Hook setHookEntry(int type, platform::HookProc hookProcedure, platform::Module, std::uint32_t) {
    if (type != hook::LowLevelKeyboard || hookProcedure == nullptr || procedure != nullptr) {
        return nullptr;
    }
    if (!startHookThread()) {
        return nullptr;
    }
    noticeWindow.store(notifyIconWindow());
    if (!ask(installRequest)) {
        return nullptr;
    }
    procedure = hookProcedure;
    return reinterpret_cast<platform::Hook>(&hookToken);
}

platform::Result nextHookEntry(platform::Hook, int code, platform::WParam message, platform::LParam record) {
    for (const HookCall* call = currentCall; call != nullptr; call = call->outer) {
        if (record == reinterpret_cast<platform::LParam>(&call->record)) {
            // The next hook gets the key as the desktop gave it: its own message, not the phone's.
            return call->late ? 0 : CallNextHookEx(nullptr, code, call->desktopMessage, call->desktopRecord);
        }
    }
    return CallNextHookEx(nullptr, code, message, record);
}

int unhookEntry(platform::Hook installed) {
    if (installed != reinterpret_cast<platform::Hook>(&hookToken) || procedure == nullptr) {
        return 0;
    }
    bool removed = ask(removeRequest);
    // Forgotten even when the removal failed (Windows had removed the hook itself), so that the next
    // install can succeed.
    procedure = nullptr;
    // A key that the system has not seen by now is no longer its.
    dropLateKeys();
    return removed ? 1 : 0;
}

SystemReleased::SystemReleased() : released_(false) {
    if (onMainThread() && mainHolds) {
        mainHolds = false;
        released_ = true;
        ReleaseSRWLockExclusive(&systemLock);
    }
}

SystemReleased::~SystemReleased() {
    if (released_) {
        AcquireSRWLockExclusive(&systemLock);
        mainHolds = true;
    }
}

SystemEntered::SystemEntered() : entered_(false) {
    if (onMainThread() && !mainHolds) {
        AcquireSRWLockExclusive(&systemLock);
        mainHolds = true;
        entered_ = true;
    }
}

SystemEntered::~SystemEntered() {
    if (entered_) {
        mainHolds = false;
        ReleaseSRWLockExclusive(&systemLock);
    }
}

bool lateKeyMoment(std::uint32_t* moment) {
    if (handingThread.load() != GetCurrentThreadId()) {
        return false;
    }
    *moment = handingMoment;
    return true;
}

std::uint32_t keysDecidedLate() {
    return lateTotal.load();
}

std::uint32_t keysDroppedLate() {
    return lateKeysDropped.load();
}

HookFigures hookFigures() {
    return {longestCallUs.load(), hookCalls.load(), lateTotal.load(), lateKeysDropped.load(),
            hooksPutBack.load()};
}

void writeHookFigures() {
    wchar_t path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"KEYSTRAND_HOOK_FIGURES", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    HookFigures figures = hookFigures();
    char text[256];
    int size = wsprintfA(
        text,
        "longest_hook_call_us %lu\ncalls %lu\nkeys_decided_late %lu\nkeys_dropped %lu\n"
        "hooks_put_back %lu\n",
        static_cast<unsigned long>(figures.longestCallUs), static_cast<unsigned long>(figures.calls),
        static_cast<unsigned long>(figures.keysDecidedLate), static_cast<unsigned long>(figures.keysDropped),
        static_cast<unsigned long>(figures.hooksPutBack));
    OwnedHandle file(
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file && size > 0) {
        WriteFile(file.get(), text, static_cast<DWORD>(size), &written, nullptr);
    }
}

bool removeHookBehindPortsBack() {
    return hookThread != nullptr && ask(removeBehindBackRequest);
}

} // namespace win32port
