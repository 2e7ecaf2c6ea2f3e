// The hook on a thread of its own: keys decided at once or late, Keystrand's own keys, the hook's longest
// call, a hook that Windows removed, and waits that give the system up.
#include "tests/e2e/port_tests.h"

#include "ports/win32/hook_thread.h"

#include <algorithm>

namespace port_tests {
namespace {

std::string describeTarget(LONG from, LONG to) {
    std::string text;
    for (LONG i = from; i < to; ++i) {
        text +=
            (targetLog[i].message == WM_KEYDOWN ? " down " : " up ") + std::to_string(targetLog[i].keyCode);
    }
    return text;
}

// The typed keys reached the target in order, from its log's entry from on.
bool reachedInOrder(const std::vector<Typed>& typed, LONG from) {
    LONG logged = InterlockedCompareExchange(&targetLogged, 0, 0);
    if (logged - from != static_cast<LONG>(typed.size())) {
        return false;
    }
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const TargetKey& got = targetLog[from + static_cast<LONG>(i)];
        if (got.keyCode != typed[i].keyCode || (got.message == WM_KEYUP) != typed[i].release) {
            return false;
        }
    }
    return true;
}

// The main thread held busy for two seconds, as by a slow launch, while keys are typed: each key reaches
// its program at once and in order; the stand-in recording sees them all afterwards, in order, each
// stamped with the moment it came, never while the main thread was busy; End ends the recording. Before
// that, with the main thread waiting for messages, the hook decides at once and End is swallowed.
PORT_CASE(hook_thread_busy) {
    HANDLE target = startKeyTarget();
    recordingOwner = makeRecordingWindow();
    platform::Library core = platform::loadLibrary(hook::LibraryName);
    auto setEntry = reinterpret_cast<platform::SetHookEntry>(platform::findEntry(core, hook::SetEntryName));
    standInNext = reinterpret_cast<platform::NextHookEntry>(platform::findEntry(core, hook::NextEntryName));
    auto unhook = reinterpret_cast<platform::UnhookEntry>(platform::findEntry(core, hook::UnhookEntryName));
    standInHook = setEntry(hook::LowLevelKeyboard, standInRecording, nullptr, 0);
    CHECK(standInHook != nullptr);
    SetForegroundWindow(targetWindow);
    runMainLoop(200);
    CHECK(GetForegroundWindow() == targetWindow);

    std::printf("  the main thread waits for messages\n");
    Typing idle{pressesAndReleases({'Q', key::End}), 100, 60};
    std::uint32_t lateBefore = win32port::keysDecidedLate();
    LONG targetFrom = InterlockedCompareExchange(&targetLogged, 0, 0);
    HANDLE typist = startTyping(idle);
    while (WaitForSingleObject(typist, 0) == WAIT_TIMEOUT) {
        runMainLoop(50);
    }
    CloseHandle(typist);
    runMainLoop(300);
    CHECK(win32port::keysDecidedLate() == lateBefore);
    CHECK(reachedInOrder(pressesAndReleases({'Q'}), targetFrom)); // End swallowed
    CHECK(captured.size() == 4 && endedSeen);

    std::printf("  the main thread busy for two seconds\n");
    captured.clear();
    endedSeen = false;
    Typing busy{pressesAndReleases({'A', 'B', 'C', key::End}), 200, 100};
    targetFrom = InterlockedCompareExchange(&targetLogged, 0, 0);
    InterlockedExchange(&mainBusy, 1);
    typist = startTyping(busy);
    Sleep(2000); // holds the system, as the main thread does in a slow call
    InterlockedExchange(&mainBusy, 0);
    LONG reachedWhileBusy = InterlockedCompareExchange(&targetLogged, 0, 0) - targetFrom;
    CHECK(WaitForSingleObject(typist, 0) == WAIT_OBJECT_0);
    CloseHandle(typist);
    // Decided late, End goes on as well: the documented price of a hook that never waits.
    if (!reachedInOrder(busy.keys, targetFrom)) {
        std::printf("  %ld keys reached the target while the main thread was busy:%s\n", reachedWhileBusy,
                    describeTarget(targetFrom, targetFrom + reachedWhileBusy).c_str());
        ++failures;
    }
    std::uint32_t worstDelay = 0;
    for (std::size_t i = 0; i < busy.keys.size() && i < static_cast<std::size_t>(reachedWhileBusy); ++i) {
        worstDelay =
            std::max(worstDelay, targetLog[targetFrom + static_cast<LONG>(i)].tick - busy.keys[i].sentAt);
    }
    std::printf("  slowest key from its press to the target: %u ms\n", worstDelay);
    CHECK(worstDelay < 500);
    CHECK(captured.empty());
    runMainLoop(300);
    CHECK(win32port::keysDecidedLate() - lateBefore == busy.keys.size());
    CHECK(captured.size() == busy.keys.size());
    for (std::size_t i = 0; i < captured.size() && i < busy.keys.size(); ++i) {
        const Captured& c = captured[i];
        bool same = c.keyCode == busy.keys[i].keyCode && (c.message == WM_KEYUP) == busy.keys[i].release;
        auto off = static_cast<std::int32_t>(c.tick - busy.keys[i].sentAt);
        if (!same || c.mainBusy || off < -2 || off > 60) {
            std::printf("  key %zu: code %lu, stamped %d ms after its press%s\n", i, c.keyCode, off,
                        c.mainBusy ? ", while the main thread was busy" : "");
            ++failures;
        }
    }
    CHECK(endedSeen);
    CHECK(unhook(standInHook) != 0);
    DestroyWindow(recordingOwner);
    endKeyTarget(target);
}

// ---- keys typed with Alt held

void typeWhileMainBusy(Typing& typing);

// Another program's low-level hook on a thread of its own, noting each typed key as it came: the message
// and the key code.
struct WatchedKey {
    WPARAM message;
    DWORD keyCode;
    bool operator==(const WatchedKey&) const = default;
};
struct KeyWatcher {
    std::vector<WatchedKey> keys;
    SRWLOCK lock = SRWLOCK_INIT;
    DWORD thread = 0;
    HANDLE handle = nullptr;
};
// The first is installed before the port's hook and so is called after it, with what the port passes on;
// the second after it, and so before it, with what the desktop gave.
KeyWatcher watchers[2];

template <int Index> LRESULT CALLBACK watchKey(int code, WPARAM message, LPARAM data) {
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    if (code == HC_ACTION && key->dwExtraInfo == typedMark) {
        AcquireSRWLockExclusive(&watchers[Index].lock);
        watchers[Index].keys.push_back({message, key->vkCode});
        ReleaseSRWLockExclusive(&watchers[Index].lock);
    }
    return CallNextHookEx(nullptr, code, message, data);
}

template <int Index> DWORD WINAPI watcherThread(void* ready) {
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, watchKey<Index>, GetModuleHandleW(nullptr), 0);
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    SetEvent(static_cast<HANDLE>(ready));
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    }
    UnhookWindowsHookEx(hook);
    return 0;
}

template <int Index> void startWatcher() {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    watchers[Index].handle =
        CreateThread(nullptr, 0, watcherThread<Index>, ready, 0, &watchers[Index].thread);
    CHECK(WaitForSingleObject(ready, 5000) == WAIT_OBJECT_0);
    CloseHandle(ready);
}

void stopWatcher(KeyWatcher& watcher) {
    PostThreadMessageW(watcher.thread, WM_QUIT, 0, 0);
    WaitForSingleObject(watcher.handle, 5000);
    CloseHandle(watcher.handle);
}

std::vector<WatchedKey> takeWatched(KeyWatcher& watcher) {
    AcquireSRWLockExclusive(&watcher.lock);
    std::vector<WatchedKey> keys;
    keys.swap(watcher.keys);
    ReleaseSRWLockExclusive(&watcher.lock);
    return keys;
}

std::string describeWatched(const std::vector<WatchedKey>& keys) {
    std::string text;
    for (const WatchedKey& key : keys) {
        text += " " + std::to_string(key.message) + ":" + std::to_string(key.keyCode);
    }
    return text;
}

// Alt+X as a person types it, decided at once and decided late: the desktop gives Alt and X to low-level
// hooks as system-key messages, which the system would not take for keys; it gets each as the phone's
// press or release. The next hook gets each key with the desktop's own message.
PORT_CASE(alt_keys_captured) {
    HANDLE target = startKeyTarget();
    recordingOwner = makeRecordingWindow();
    startWatcher<0>();
    HookEntries entries = hookEntries();
    standInHook = entries.set(hook::LowLevelKeyboard, standInRecording, nullptr, 0);
    CHECK(standInHook != nullptr);
    startWatcher<1>();
    SetForegroundWindow(targetWindow);
    runMainLoop(200);

    struct Row {
        const char* name;
        bool mainBusy;
    };
    const Row rows[] = {
        {.name = "decided at once", .mainBusy = false},
        {.name = "decided late", .mainBusy = true},
    };
    for (const Row& row : rows) {
        captured.clear();
        takeWatched(watchers[0]);
        takeWatched(watchers[1]);
        Typing typing{{{VK_MENU, false, 0}, {'X', false, 0}, {'X', true, 0}, {VK_MENU, true, 0}}, 50, 40};
        if (row.mainBusy) {
            typeWhileMainBusy(typing);
        } else {
            HANDLE typist = startTyping(typing);
            while (WaitForSingleObject(typist, 0) == WAIT_TIMEOUT) {
                runMainLoop(20);
            }
            CloseHandle(typist);
        }
        runMainLoop(300);
        std::vector<WatchedKey> given = takeWatched(watchers[1]);
        std::vector<WatchedKey> passedOn = takeWatched(watchers[0]);
        std::vector<WatchedKey> system;
        for (const Captured& c : captured) {
            system.push_back({c.message, c.keyCode});
        }
        std::vector<WatchedKey> asPhoneKeys = given;
        bool systemKeys = false;
        for (WatchedKey& key : asPhoneKeys) {
            systemKeys = systemKeys || key.message == WM_SYSKEYDOWN;
            key.message = key.message == WM_SYSKEYDOWN ? WM_KEYDOWN
                          : key.message == WM_SYSKEYUP ? WM_KEYUP
                                                       : key.message;
        }
        if (given.size() != typing.keys.size() || !systemKeys || system != asPhoneKeys || passedOn != given) {
            std::printf("  %s: the desktop gave%s; the system got%s; the next hook got%s\n", row.name,
                        describeWatched(given).c_str(), describeWatched(system).c_str(),
                        describeWatched(passedOn).c_str());
            ++failures;
        }
    }
    CHECK(entries.unhook(standInHook) != 0);
    stopWatcher(watchers[1]);
    stopWatcher(watchers[0]);
    DestroyWindow(recordingOwner);
    endKeyTarget(target);
}

// ---- the hook under a flood, Keystrand's own keys, the hook's longest call, and a hook that Windows removed

// The main thread holds the system while the typist runs, as in a slow call.
void typeWhileMainBusy(Typing& typing) {
    InterlockedExchange(&mainBusy, 1);
    HANDLE typist = startTyping(typing);
    WaitForSingleObject(typist, 60000);
    CloseHandle(typist);
    InterlockedExchange(&mainBusy, 0);
}

bool isRelease(const Typed& key) {
    return key.release;
}

// A flood of keys while the main thread holds the system, far more than the queue of keys decided late
// keeps: every key reaches its program at once; the recording sees End and every release, in order, and
// presses of other keys only up to the queue's bound, each one it never sees counted; End ends it.
PORT_CASE(late_keys_flood) {
    HANDLE target = startKeyTarget();
    recordingOwner = makeRecordingWindow();
    HookEntries entries = hookEntries();
    standInHook = entries.set(hook::LowLevelKeyboard, standInRecording, nullptr, 0);
    CHECK(standInHook != nullptr);
    SetForegroundWindow(targetWindow);
    runMainLoop(200);
    CHECK(GetForegroundWindow() == targetWindow);

    Typing flood{{}, 0, 0};
    for (int i = 0; i < 400; ++i) {
        WORD letter = static_cast<WORD>('A' + i % 26);
        flood.keys.push_back({letter, false, 0});
        flood.keys.push_back({letter, true, 0});
    }
    flood.keys.push_back({static_cast<WORD>(key::End), false, 0});
    flood.keys.push_back({static_cast<WORD>(key::End), true, 0});
    captured.clear();
    endedSeen = false;
    LONG targetFrom = InterlockedCompareExchange(&targetLogged, 0, 0);
    std::uint32_t lateBefore = win32port::keysDecidedLate();
    std::uint32_t droppedBefore = win32port::keysDroppedLate();
    typeWhileMainBusy(flood);
    CHECK(captured.empty());
    runMainLoop(2000);
    CHECK(win32port::keysDecidedLate() - lateBefore == flood.keys.size());
    CHECK(reachedInOrder(flood.keys, targetFrom));

    // What the recording saw is the flood without some presses of letters, in order.
    std::size_t next = 0;
    std::size_t releasesSeen = 0;
    bool inOrder = true;
    for (const Captured& c : captured) {
        while (next < flood.keys.size() && !flood.keys[next].release &&
               flood.keys[next].keyCode != key::End &&
               (flood.keys[next].keyCode != c.keyCode || c.message == WM_KEYUP)) {
            ++next; // a press the recording never saw
        }
        inOrder = inOrder && next < flood.keys.size() && flood.keys[next].keyCode == c.keyCode &&
                  flood.keys[next].release == (c.message == WM_KEYUP) && !c.mainBusy;
        releasesSeen += c.message == WM_KEYUP ? 1 : 0;
        ++next;
    }
    std::size_t releases = std::count_if(flood.keys.begin(), flood.keys.end(), isRelease);
    std::uint32_t dropped = win32port::keysDroppedLate() - droppedBefore;
    std::printf("  %zu keys typed, %zu seen by the recording, %u never seen by it\n", flood.keys.size(),
                captured.size(), dropped);
    CHECK(inOrder);
    CHECK(releasesSeen == releases);
    CHECK(dropped > 0 && captured.size() + dropped == flood.keys.size());
    CHECK(!captured.empty() && captured.back().keyCode == key::End && captured.back().message == WM_KEYUP);
    CHECK(endedSeen);
    CHECK(entries.unhook(standInHook) != 0);
    DestroyWindow(recordingOwner);
    endKeyTarget(target);
}

// A procedure that only counts its calls and passes every key on.
volatile LONG procedureCalls = 0;
platform::Result countingProcedure(int code, platform::WParam message, platform::LParam record) {
    InterlockedIncrement(&procedureCalls);
    return standInNext(standInHook, code, message, record);
}

// End pressed while the main thread holds the system goes on to the program in front, decided late; its
// release, decided at once, is one that the recording swallows: the program gets it all the same, or F4
// would stay down there.
PORT_CASE(late_press_gets_its_release) {
    HANDLE target = startKeyTarget();
    recordingOwner = makeRecordingWindow();
    HookEntries entries = hookEntries();
    standInHook = entries.set(hook::LowLevelKeyboard, standInRecording, nullptr, 0);
    CHECK(standInHook != nullptr);
    SetForegroundWindow(targetWindow);
    runMainLoop(200);
    LONG from = InterlockedCompareExchange(&targetLogged, 0, 0);
    Typing press{{{key::End, false, 0}}, 50, 40};
    typeWhileMainBusy(press);
    runMainLoop(300);
    Typing release{{{key::End, true, 0}}, 50, 40};
    HANDLE typist = startTyping(release);
    while (WaitForSingleObject(typist, 0) == WAIT_TIMEOUT) {
        runMainLoop(20);
    }
    CloseHandle(typist);
    runMainLoop(300);
    const std::vector<Typed> pressAndRelease{{key::End, false, 0}, {key::End, true, 0}};
    if (!reachedInOrder(pressAndRelease, from)) {
        std::printf("  the target got%s\n",
                    describeTarget(from, InterlockedCompareExchange(&targetLogged, 0, 0)).c_str());
        ++failures;
    }
    CHECK(entries.unhook(standInHook) != 0);
    DestroyWindow(recordingOwner);
    endKeyTarget(target);
}

// Keystrand's own injected keys (its mark in the extra information) are passed on by the hook thread
// without the system: while the main thread holds it they reach their program at once and are never
// decided late, and the system's procedure never sees them. A key of another program is decided late.
PORT_CASE(own_keys_bypass) {
    HANDLE target = startKeyTarget();
    recordingOwner = makeRecordingWindow();
    HookEntries entries = hookEntries();
    standInHook = entries.set(hook::LowLevelKeyboard, countingProcedure, nullptr, 0);
    CHECK(standInHook != nullptr);
    SetForegroundWindow(targetWindow);
    runMainLoop(200);

    struct Row {
        const char* name;
        ULONG_PTR mark;
        bool decidedLate;
    };
    const Row rows[] = {
        {"Keystrand's own keys", hook::OwnInjectionMark, false},
        {"another program's keys", typedMark, true},
    };
    for (const Row& row : rows) {
        Typing typing{pressesAndReleases({'K', 'S', 'M'}), 50, 20};
        LONG targetFrom = InterlockedCompareExchange(&targetLogged, 0, 0);
        std::uint32_t lateBefore = win32port::keysDecidedLate();
        InterlockedExchange(&procedureCalls, 0);
        typing.mark = row.mark;
        typeWhileMainBusy(typing);
        bool reachedWhileBusy = reachedInOrder(typing.keys, targetFrom);
        runMainLoop(300);
        std::uint32_t late = win32port::keysDecidedLate() - lateBefore;
        LONG calls = InterlockedCompareExchange(&procedureCalls, 0, 0);
        std::uint32_t expected = row.decidedLate ? static_cast<std::uint32_t>(typing.keys.size()) : 0;
        if (!reachedWhileBusy || late != expected || calls != static_cast<LONG>(expected)) {
            std::printf("  %s: reached the target while busy %d, %u decided late, %ld calls\n", row.name,
                        reachedWhileBusy, late, calls);
            ++failures;
        }
    }
    CHECK(entries.unhook(standInHook) != 0);
    DestroyWindow(recordingOwner);
    endKeyTarget(target);
}

// The hook thread's longest call into the hook, while the system decides at once and while it decides
// late: the figure the port keeps for the tests and writes at its exit. A call must end within the hook's
// time-out, which Windows caps at a second; the figure is printed.
PORT_CASE(hook_call_time) {
    HANDLE target = startKeyTarget();
    recordingOwner = makeRecordingWindow();
    HookEntries entries = hookEntries();
    standInHook = entries.set(hook::LowLevelKeyboard, standInRecording, nullptr, 0);
    SetForegroundWindow(targetWindow);
    runMainLoop(200);
    std::vector<WORD> letters;
    for (int i = 0; i < 100; ++i) {
        letters.push_back(static_cast<WORD>('A' + i % 26));
    }
    win32port::HookFigures before = win32port::hookFigures();
    Typing idle{{}, 50, 5};
    Typing busy{{}, 50, 5};
    for (WORD k : letters) {
        idle.keys.push_back({k, false, 0});
        idle.keys.push_back({k, true, 0});
    }
    busy.keys = idle.keys;
    HANDLE typist = startTyping(idle);
    while (WaitForSingleObject(typist, 0) == WAIT_TIMEOUT) {
        runMainLoop(50);
    }
    CloseHandle(typist);
    typeWhileMainBusy(busy);
    runMainLoop(300);
    win32port::HookFigures after = win32port::hookFigures();
    std::printf("  longest hook call %lu us over %lu calls (%lu decided late)\n",
                static_cast<unsigned long>(after.longestCallUs),
                static_cast<unsigned long>(after.calls - before.calls),
                static_cast<unsigned long>(after.keysDecidedLate - before.keysDecidedLate));
    CHECK(after.calls - before.calls == idle.keys.size() + busy.keys.size());
    // A few of the first keys come while the main thread holds the system between its waits.
    CHECK(after.keysDecidedLate - before.keysDecidedLate >= busy.keys.size());
    CHECK(after.longestCallUs > 0 && after.longestCallUs < 1000000);
    entries.unhook(standInHook);
    DestroyWindow(recordingOwner);
    endKeyTarget(target);
}

// A key pressed and released by another process (this program started again with --press).
void pressFromAnotherProcess(WORD keyCode) {
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(program) + L"\" --press " + std::to_wstring(keyCode);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    CHECK(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                         &process));
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

const sequence::Expected hookPutBackTold[] = {
    {WM_COMMAND, Posted | First | Second, MAKEWPARAM(cmd::HookPutBack, 0), 0},
};

// Windows removes a hook that timed out without a word; the port notices input that its hook thread never
// saw, puts the hook back and tells the program's window once for the hook. The mouse, which Windows'
// idle time counts too, is seen by the hook thread and is no sign. A removal that fails (the hook was
// gone already) still lets the next install succeed.
PORT_CASE(hook_put_back) {
    HANDLE target = startKeyTarget();
    recordingOwner = makeRecordingWindow();
    CHECK(win32port::notifyIconWindow() == recordingOwner);
    HookEntries entries = hookEntries();
    standInHook = entries.set(hook::LowLevelKeyboard, standInRecording, nullptr, 0);
    CHECK(standInHook != nullptr);
    SetForegroundWindow(targetWindow);
    runMainLoop(200);
    received.clear();
    captured.clear();
    std::uint32_t putBackBefore = win32port::hookFigures().hooksPutBack;

    struct Step {
        const char* name;
        bool removeFirst; // Windows removes the hook before the input
        bool key;         // a key from another process; else the mouse moves
        std::size_t keysSeen;
        std::uint32_t putBack; // times the hook was put back since the start
    };
    const Step steps[] = {
        {"a key with the hook in", false, true, 2, 0},
        {"the mouse with the hook in", false, false, 0, 0},
        {"a key after Windows removed the hook", true, true, 0, 1},
        {"a key once the hook is back", false, true, 2, 1},
        {"a key after a second removal", true, true, 0, 2},
        {"a key once it is back again", false, true, 2, 2},
    };
    for (const Step& step : steps) {
        if (step.removeFirst) {
            CHECK(win32port::removeHookBehindPortsBack());
        }
        captured.clear();
        if (step.key) {
            pressFromAnotherProcess('H');
        } else {
            moveMouse();
        }
        runMainLoop(1000);
        std::uint32_t putBack = win32port::hookFigures().hooksPutBack - putBackBefore;
        if (captured.size() != step.keysSeen || putBack != step.putBack) {
            std::printf("  %s: %zu keys seen, hook put back %u times\n", step.name, captured.size(), putBack);
            ++failures;
        }
    }
    expectSequence(hookPutBackTold, "the hook put back twice");

    // The removal fails for a hook that Windows removed, and the next install still succeeds.
    CHECK(win32port::removeHookBehindPortsBack());
    CHECK(entries.unhook(standInHook) == 0);
    standInHook = entries.set(hook::LowLevelKeyboard, standInRecording, nullptr, 0);
    CHECK(standInHook != nullptr);
    captured.clear();
    pressFromAnotherProcess('J');
    runMainLoop(300);
    CHECK(captured.size() == 2);
    CHECK(entries.unhook(standInHook) != 0);
    DestroyWindow(recordingOwner);
    endKeyTarget(target);
}

// ---- waits that have nothing to do with keys give the system up

// The desktop's notification area, which the slow taskbar answers through in the end.
win32port::NotifyIconCall desktopNotify = nullptr;

BOOL WINAPI slowTaskbar(DWORD action, PNOTIFYICONDATAW data) {
    Sleep(600); // a taskbar that is missing or busy answers after seconds
    return desktopNotify(action, data);
}

HWND slowLoggerWindow = nullptr;

void taskbarSlowToAnswer(platform::Icon icons[]) {
    desktopNotify = win32port::replaceNotifyIconCall(slowTaskbar);
    showState(resource::RecordingIcon, icons, L"Keystrand: recording. F4 ends it.");
    win32port::replaceNotifyIconCall(nullptr);
}

void foregroundSlowToCome(platform::Icon[]) {
    PostMessageW(slowLoggerWindow, keyloggerBusy, 600, 0);
    Sleep(50);
    platform::setForegroundWindow(toWindow(slowLoggerWindow));
}

void injectedKeysSlowToLand(platform::Icon[]) {
    bringForward(slowLoggerWindow);
    PostMessageW(slowLoggerWindow, keyloggerBusy, 600, 0);
    Sleep(50);
    platform::playbackBracket(playback::BracketEnd);
}

// While the main thread waits on the taskbar, on another program to come to the front or on a playback's
// last keys to land, the hook decides every key at once: none is decided late.
PORT_CASE(waits_give_system_up) {
    HANDLE target = startKeyTarget();
    recordingOwner = makeRecordingWindow();
    platform::ExecuteRecord logger = startLogger(nullptr);
    slowLoggerWindow = waitForWindowOf(logger.process);
    CHECK(slowLoggerWindow != nullptr);
    platform::Icon icons[4] = {};
    for (std::uint32_t id = resource::IdleIcon; id <= resource::RecordingIcon; ++id) {
        icons[id - resource::IdleIcon] = platform::loadIcon(instance(), id);
    }
    HookEntries entries = hookEntries();
    standInHook = entries.set(hook::LowLevelKeyboard, standInRecording, nullptr, 0);
    CHECK(standInHook != nullptr);

    struct Row {
        const char* name;
        void (*wait)(platform::Icon[]);
    };
    const Row rows[] = {
        {"the taskbar slow to answer", taskbarSlowToAnswer},
        {"another program slow to come to the front", foregroundSlowToCome},
        {"a playback's last keys slow to land", injectedKeysSlowToLand},
    };
    for (const Row& row : rows) {
        SetForegroundWindow(targetWindow);
        runMainLoop(300);
        captured.clear();
        Typing typing{pressesAndReleases({'W', 'X'}), 100, 60};
        std::uint32_t lateBefore = win32port::keysDecidedLate();
        HANDLE typist = startTyping(typing);
        DWORD start = GetTickCount();
        row.wait(icons);
        DWORD waited = GetTickCount() - start;
        bool typed = WaitForSingleObject(typist, 0) == WAIT_OBJECT_0;
        std::size_t decided = captured.size();
        WaitForSingleObject(typist, 5000);
        CloseHandle(typist);
        std::uint32_t late = win32port::keysDecidedLate() - lateBefore;
        runMainLoop(300);
        if (!typed || decided != typing.keys.size() || late != 0) {
            std::printf("  %s: waited %lu ms, typed meanwhile %d, %zu keys decided in the wait, %u late\n",
                        row.name, waited, typed, decided, late);
            ++failures;
        }
    }
    CHECK(entries.unhook(standInHook) != 0);
    for (platform::Icon icon : icons) {
        platform::destroyIcon(icon);
    }
    closeLogger(logger.process);
    CloseHandle(logger.process);
    DestroyWindow(recordingOwner);
    endKeyTarget(target);
}

} // namespace
} // namespace port_tests
