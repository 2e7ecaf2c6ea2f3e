// What the port's hook costs a key, in one process under Wine: 100 letters typed through the desktop's
// input (the port's tests' typist) into a window on a thread of its own, with no hook, beside an empty
// low-level hook of our own on a thread of its own, and through the port's hook thread with a stand-in for
// the system's recording on the main loop. Prints one row each: median, 95th percentile and worst, in whole
// milliseconds of the port's tick count, from each press and release leaving the typist to the window's key
// message.
// Exits with 1 when a key went missing.
//   port_hook_latency.exe   beside keystrand.exe and its language modules, on a display
#include "tests/e2e/port_tests.h"

#include <algorithm>

namespace {

using namespace port_tests;

DWORD WINAPI emptyHookThread(void* ready) {
    HHOOK empty = SetWindowsHookExW(
        WH_KEYBOARD_LL,
        [](int code, WPARAM message, LPARAM data) { return CallNextHookEx(nullptr, code, message, data); },
        GetModuleHandleW(nullptr), 0);
    SetEvent(static_cast<HANDLE>(ready));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    }
    UnhookWindowsHookEx(empty);
    return 0;
}

// Median, 95th percentile and worst, in ms, of the time from each key's injection (a press or a release) to
// its message in the target.
void printLatency(const char* what, const std::vector<Typed>& typed, LONG from) {
    std::vector<std::uint32_t> delays;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        if (from + static_cast<LONG>(i) < InterlockedCompareExchange(&targetLogged, 0, 0)) {
            delays.push_back(targetLog[from + static_cast<LONG>(i)].tick - typed[i].sentAt);
        }
    }
    CHECK(delays.size() == typed.size());
    if (delays.empty()) {
        return;
    }
    std::sort(delays.begin(), delays.end());
    std::printf("latency|in process, %s|median %u ms|p95 %u ms|worst %u ms|%zu presses and releases\n", what,
                delays[delays.size() / 2], delays[delays.size() * 95 / 100], delays.back(), delays.size());
}

} // namespace

int main() {
    HANDLE target = startKeyTarget();
    recordingOwner = makeRecordingWindow();
    SetForegroundWindow(targetWindow);
    runMainLoop(200);
    std::vector<WORD> letters;
    for (int i = 0; i < 100; ++i) {
        letters.push_back(static_cast<WORD>('A' + i % 26));
    }
    auto typeAll = [&](const char* what) {
        Typing typing{{}, 50, 20};
        for (WORD k : letters) {
            typing.keys.push_back({k, false, 0});
            typing.keys.push_back({k, true, 0});
        }
        // Each run's keys from the start of the target's log.
        InterlockedExchange(&targetLogged, 0);
        HANDLE typist = startTyping(typing);
        while (WaitForSingleObject(typist, 0) == WAIT_TIMEOUT) {
            runMainLoop(50);
        }
        CloseHandle(typist);
        runMainLoop(300);
        printLatency(what, typing.keys, 0);
    };
    typeAll("no hook");

    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD emptyId = 0;
    HANDLE empty = CreateThread(nullptr, 0, emptyHookThread, ready, 0, &emptyId);
    WaitForSingleObject(ready, 5000);
    CloseHandle(ready);
    typeAll("an empty hook of our own");
    PostThreadMessageW(emptyId, WM_QUIT, 0, 0);
    WaitForSingleObject(empty, 5000);
    CloseHandle(empty);

    HookEntries entries = hookEntries();
    standInHook = entries.set(hook::LowLevelKeyboard, standInRecording, nullptr, 0);
    CHECK(standInHook != nullptr);
    captured.clear();
    typeAll("the port's hook, a stand-in recording");
    CHECK(captured.size() == 2 * letters.size());
    entries.unhook(standInHook);
    DestroyWindow(recordingOwner);
    endKeyTarget(target);
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}
