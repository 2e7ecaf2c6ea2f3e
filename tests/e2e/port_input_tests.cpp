// The hook entries, key injection, and the end of a playback that hands the keys to their target.
#include "ports/win32/trace_file.h"
#include "tests/e2e/port_tests.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace port_tests {
namespace {

using platform::Injection;

// The injected B, passed on by the hook, reaches the focused window once, from its queue.
const sequence::Expected injectedKeyReachesWindow[] = {
    {WM_KEYDOWN, Posted | First, 'B'},
};

struct HookSeen {
    WPARAM message;
    platform::KeyRecord record;
};
std::vector<HookSeen> hookSeen;
platform::NextHookEntry nextEntry = nullptr;
platform::Hook installedHook = nullptr;

platform::Result recordingHookProc(int code, platform::WParam message, platform::LParam record) {
    const auto* key = reinterpret_cast<const platform::KeyRecord*>(record);
    if (code == hook::Action && key->extraInfo == 0x5A17) {
        hookSeen.push_back({message, *key});
    }
    return nextEntry(installedHook, code, message, record);
}

// The hook entries found by name in the phone's core library install a real low-level hook; an injected
// key reaches the hook as the phone's record and, passed on, the focused window. Keys for a window that is
// not in front are not sent.
PORT_CASE(hook_and_injection) {
    platform::Library core = platform::loadLibrary(hook::LibraryName);
    CHECK(core != nullptr);
    auto setEntry = reinterpret_cast<platform::SetHookEntry>(platform::findEntry(core, hook::SetEntryName));
    nextEntry = reinterpret_cast<platform::NextHookEntry>(platform::findEntry(core, hook::NextEntryName));
    auto unhook = reinterpret_cast<platform::UnhookEntry>(platform::findEntry(core, hook::UnhookEntryName));
    CHECK(setEntry != nullptr && nextEntry != nullptr && unhook != nullptr);
    CHECK(platform::findEntry(core, "GetProcAddressW") == nullptr);
    if (setEntry == nullptr || nextEntry == nullptr || unhook == nullptr) {
        return;
    }
    CHECK(setEntry(2, recordingHookProc, nullptr, 0) == nullptr); // only the low-level keyboard hook

    HWND window = makeRecordingWindow();
    SetForegroundWindow(window);
    SetFocus(window);
    pump(100);
    installedHook = setEntry(hook::LowLevelKeyboard, recordingHookProc, nullptr, 0);
    CHECK(installedHook != nullptr);
    hookSeen.clear();
    received.clear();
    platform::InputRecord records[2] = {};
    for (platform::InputRecord& r : records) {
        r.type = hook::InputKeyboard;
        r.keyCode = 'B';
        r.extraInfo = 0x5A17;
    }
    records[1].flags = key::ReleaseFlags;
    CHECK(platform::injectInput(nullptr, 2, records, hook::InputRecordSize) == Injection::Sent);
    // The desktop's own record size is not the phone's.
    CHECK(platform::injectInput(nullptr, 1, records, 40) == Injection::Refused);
    pump(500);
    CHECK(hookSeen.size() == 2);
    if (hookSeen.size() == 2) {
        CHECK(hookSeen[0].message == WM_KEYDOWN && hookSeen[0].record.keyCode == 'B');
        CHECK(hookSeen[1].message == WM_KEYUP && hookSeen[1].record.keyCode == 'B');
    }
    expectSequence(injectedKeyReachesWindow, "an injected key");
    HWND away = CreateWindowExW(0, L"Static", L"Not in front", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    hookSeen.clear();
    CHECK(platform::injectInput(toWindow(away), 2, records, hook::InputRecordSize) ==
          Injection::FrontChanged);
    CHECK(platform::injectKeyEvent(toWindow(away), 'C', 0, key::PressFlags, 0x5A17) ==
          Injection::FrontChanged);
    pump(300);
    CHECK(hookSeen.empty());
    DestroyWindow(away);
    CHECK(unhook(installedHook) != 0);
    hookSeen.clear();
    platform::injectKeyEvent(nullptr, 'C', 0, key::PressFlags, 0x5A17);
    platform::injectKeyEvent(nullptr, 'C', 0, key::ReleaseFlags, 0x5A17);
    pump(300);
    CHECK(hookSeen.empty()); // removed
    DestroyWindow(window);
}

// An injection that the system refuses says so, and the keys after it are not sent out of order. Wine
// refuses hardware input; Windows refuses a locked session's and a blocked program's.
PORT_CASE(refused_injection) {
    platform::InputRecord records[2] = {};
    records[0].type = INPUT_HARDWARE;
    records[0].keyCode = 'R';
    records[1].type = hook::InputKeyboard;
    records[1].keyCode = 'R';
    records[1].flags = key::ReleaseFlags;
    CHECK(platform::injectInput(nullptr, 2, records, hook::InputRecordSize) == Injection::Refused);
}

// ---- the end of a playback hands the keys to their target

// Keys injected into the target just before the main window comes forward all reach it, round after round:
// the end of the playback waits until the target has taken them.
PORT_CASE(playback_end) {
    HWND window = makeRecordingWindow();
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, keyTargetThread, ready, 0, nullptr);
    CHECK(WaitForSingleObject(ready, 5000) == WAIT_OBJECT_0 && targetWindow != nullptr);
    constexpr int rounds = 10;
    constexpr int keysPerRound = 20;
    int lostRounds = 0;
    for (int round = 0; round < rounds; ++round) {
        SetForegroundWindow(targetWindow);
        pump(150);
        CHECK(GetForegroundWindow() == targetWindow);
        InterlockedExchange(&targetKeys, 0);
        for (int i = 0; i < keysPerRound; ++i) {
            platform::InputRecord record{};
            record.type = hook::InputKeyboard;
            record.keyCode = 'K';
            record.flags = i % 2 == 0 ? key::PressFlags : key::ReleaseFlags;
            platform::injectInput(nullptr, 1, &record, hook::InputRecordSize);
        }
        platform::playbackBracket(playback::BracketEnd);
        SetForegroundWindow(window);
        pump(300);
        LONG got = InterlockedCompareExchange(&targetKeys, 0, 0);
        if (got != keysPerRound) {
            std::printf("  round %d: %ld of %d keys reached the target\n", round, got, keysPerRound);
            ++lostRounds;
        }
    }
    CHECK(lostRounds == 0);
    PostMessageW(targetWindow, WM_CLOSE, 0, 0);
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
    CloseHandle(ready);
    DestroyWindow(window);
}

// ---- the trace in a file

// What the trace file holds, in the order of the lines' moments: the system's line, the hook going in, each
// injected key's line (its moment taken before the desktop's call, so before the hook's decision on it) and
// the hook's decision, the hook going out, and at the close how many lines were lost.
const char* const tracedInjectionLines[] = {
    "state Idle -> Playing on playback starts",
    "hook in",
    "inject 66 down 5a17 front own sent returned ",
    "hook 66 down passed injected",
    "inject 66 up 5a17 front own sent returned ",
    "hook 66 up passed injected",
    "hook out",
    "trace lost 0 lines",
};

struct TraceLine {
    std::uint64_t micros;
    std::string text;
};

std::vector<TraceLine> readTrace(const std::wstring& path) {
    std::vector<TraceLine> lines;
    std::string text = readText(path);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        std::size_t blank = line.find(' ');
        lines.push_back({std::strtoull(line.c_str(), nullptr, 10),
                         blank == std::string::npos ? "" : line.substr(blank + 1)});
    }
    return lines;
}

// KEYSTRAND_TRACE names the file: the system's trace, the hook thread's decisions and the main thread's
// injections go there, each line with its moment on the performance counter, none lost.
PORT_CASE(trace_file) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + L"keystrand-trace-case.txt";
    SetEnvironmentVariableW(L"KEYSTRAND_TRACE", path.c_str());
    CHECK(win32port::openTraceFile());
    std::uint64_t opened = win32port::traceMicros();
    platform::trace("state Idle -> Playing on playback starts");
    platform::Library core = platform::loadLibrary(hook::LibraryName);
    auto setEntry = reinterpret_cast<platform::SetHookEntry>(platform::findEntry(core, hook::SetEntryName));
    nextEntry = reinterpret_cast<platform::NextHookEntry>(platform::findEntry(core, hook::NextEntryName));
    auto unhook = reinterpret_cast<platform::UnhookEntry>(platform::findEntry(core, hook::UnhookEntryName));
    HWND window = makeRecordingWindow();
    SetForegroundWindow(window);
    SetFocus(window);
    pump(100);
    installedHook = setEntry(hook::LowLevelKeyboard, recordingHookProc, nullptr, 0);
    CHECK(installedHook != nullptr);
    for (std::uint32_t flags : {key::PressFlags, key::ReleaseFlags}) {
        platform::InputRecord record{};
        record.type = hook::InputKeyboard;
        record.keyCode = 'B';
        record.flags = flags;
        record.extraInfo = 0x5A17;
        CHECK(platform::injectInput(nullptr, 1, &record, hook::InputRecordSize) == Injection::Sent);
        pump(100);
    }
    CHECK(unhook(installedHook) != 0);
    win32port::closeTraceFile();
    SetEnvironmentVariableW(L"KEYSTRAND_TRACE", nullptr);
    DestroyWindow(window);

    std::vector<TraceLine> lines = readTrace(path);
    std::stable_sort(lines.begin(), lines.end(),
                     [](const TraceLine& a, const TraceLine& b) { return a.micros < b.micros; });
    CHECK(lines.size() == std::size(tracedInjectionLines));
    for (std::size_t i = 0; i < lines.size() && i < std::size(tracedInjectionLines); ++i) {
        const std::string& text = lines[i].text;
        if (text.rfind(tracedInjectionLines[i], 0) != 0) {
            std::printf("  line %zu: got \"%s\", expected \"%s...\"\n", i, text.c_str(),
                        tracedInjectionLines[i]);
            ++failures;
        }
        CHECK(lines[i].micros >= opened);
        // An injection's call returns after the moment it was taken.
        std::size_t returned = text.find(" returned ");
        if (returned != std::string::npos) {
            CHECK(std::strtoull(text.c_str() + returned + 10, nullptr, 10) >= lines[i].micros);
        }
    }
    DeleteFileW(path.c_str());
}

} // namespace
} // namespace port_tests
