// Launched programs: whether the launched program's window is in front.
#include "tests/e2e/port_tests.h"

namespace port_tests {
namespace {

const char* stateName(platform::LaunchedProgram state) {
    switch (state) {
    case platform::LaunchedProgram::Starting: return "Starting";
    case platform::LaunchedProgram::InFront: return "InFront";
    case platform::LaunchedProgram::OutOfReach: return "OutOfReach";
    case platform::LaunchedProgram::Settling: return "Settling";
    }
    return "?";
}

void expectState(platform::LaunchWatch watch, platform::LaunchedProgram expected, const char* what) {
    platform::LaunchedProgram state = platform::launchedProgramState(watch);
    if (state != expected) {
        std::printf("  %s: %s, expected %s\n", what, stateName(state), stateName(expected));
        ++failures;
    }
}

using platform::LaunchedProgram;

// Which window is brought in front, how long it stays there before the watch is asked, and what it says.
struct FrontStep {
    const char* what;
    HWND* front;
    DWORD stayMs;
    LaunchedProgram expected;
};

// A window counts as the launched program's only once it has stayed in front this long (the port's
// settle time, 300 ms, with room for the looks' own steps).
constexpr DWORD settled = 450;

void expectSteps(platform::LaunchWatch watch, std::span<const FrontStep> steps) {
    for (const FrontStep& step : steps) {
        CHECK(bringForward(*step.front));
        pump(step.stayMs);
        expectState(watch, step.expected, step.what);
    }
}

// The target is a process, once found: the first window accepted pins its process, and a window counts
// only once it has stayed in front for the settle time.
PORT_CASE(launch_watch) {
    wchar_t logPath[MAX_PATH];
    GetTempPathW(MAX_PATH, logPath);
    lstrcatW(logPath, L"port_tests_keylogger.log");
    SetEnvironmentVariableW(L"KEYLOGGER_LOG", logPath);
    static HWND ours = nullptr;
    static HWND before = nullptr;
    static HWND launched = nullptr;
    static HWND other = nullptr;
    // With a title bar: under Wine without a window manager, a window without one cannot take the focus
    // back from another program.
    ours = CreateWindowExW(0, L"Static", L"Own window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    platform::ExecuteRecord first = startLogger(nullptr);
    before = waitForWindowOf(first.process);
    CHECK(before != nullptr);
    CHECK(bringForward(before));

    // A program slow to show its window: Starting until its window has been in front for the settle time.
    DWORD launchedAt = GetTickCount();
    platform::ExecuteRecord slow = startLogger(L"--show-after 1500");
    platform::LaunchWatch watch = platform::watchLaunch(&slow, toWindow(before));
    platform::ExecuteRecord handedOn = slow;
    handedOn.process = nullptr;
    platform::LaunchWatch withoutProcess = platform::watchLaunch(&handedOn, toWindow(before));
    CHECK(watch != nullptr && withoutProcess != nullptr);
    expectState(watch, LaunchedProgram::Starting, "right after the launch");
    LaunchedProgram state = LaunchedProgram::Starting;
    while ((state == LaunchedProgram::Starting || state == LaunchedProgram::Settling) &&
           GetTickCount() - launchedAt < 10000) {
        pump(20);
        state = platform::launchedProgramState(watch);
    }
    DWORD late = GetTickCount() - launchedAt;
    launched = windowOfProcess(GetProcessId(slow.process));
    CHECK(state == LaunchedProgram::InFront);
    CHECK(launched != nullptr && IsWindowVisible(launched) && GetForegroundWindow() == launched);
    if (late < 1500 + 300) {
        std::printf("  in front %lu ms after the launch, before its window could show and settle\n", late);
        ++failures;
    }
    platform::ExecuteRecord second = startLogger(nullptr);
    other = waitForWindowOf(second.process);
    CHECK(other != nullptr);

    std::printf("  the watch with the process, pinned to it\n");
    const FrontStep pinned[] = {
        {"Keystrand's own window", &ours, 0, LaunchedProgram::Starting},
        {"the window in front before the launch", &before, settled, LaunchedProgram::Starting},
        {"the launched program's window", &launched, 0, LaunchedProgram::InFront},
        {"another program's window, settled", &other, settled, LaunchedProgram::Starting},
        {"the launched program's window again", &launched, 0, LaunchedProgram::InFront},
    };
    expectSteps(watch, pinned);

    // No process to ask (a running program took the request): the first window that settles in front and
    // is neither Keystrand's nor the one before the launch is the target, and only its process from then on.
    std::printf("  the watch without a process\n");
    const FrontStep handedOnSteps[] = {
        {"the window before the launch", &before, settled, LaunchedProgram::Starting},
        {"a new window, just come", &other, 0, LaunchedProgram::Settling},
        {"the same window, settled", &other, settled, LaunchedProgram::InFront},
        {"another program's window, settled", &launched, settled, LaunchedProgram::Starting},
        {"the first accepted window again", &other, 0, LaunchedProgram::InFront},
    };
    expectSteps(withoutProcess, handedOnSteps);

    // A target whose process has ended has left the front, whatever comes in front after it.
    closeLogger(slow.process);
    const FrontStep ended[] = {
        {"ended, another program's window settled", &other, settled, LaunchedProgram::Starting},
        {"ended, the window before the launch", &before, settled, LaunchedProgram::Starting},
    };
    expectSteps(watch, ended);

    // While the launched process runs, another program's window that comes to the front counts only when
    // the user has done nothing since the launch (a launcher handing over to its child); after the user's
    // input (past the release of what asked for the launch) it is the user's doing and never the target.
    const FrontStep afterInput[] = {
        {"another program's window, settled", &other, settled, LaunchedProgram::Starting},
        {"the window before the launch", &before, settled, LaunchedProgram::Starting},
    };
    const FrontStep withoutInput[] = {
        {"another program's window, just come", &other, 0, LaunchedProgram::Settling},
        {"the same window, settled: the launcher's child", &other, settled, LaunchedProgram::InFront},
        {"the window before the launch", &before, settled, LaunchedProgram::Starting},
        {"the launcher's child again", &other, 0, LaunchedProgram::InFront},
    };
    struct HandOver {
        const char* name;
        bool userActs;
        std::span<const FrontStep> steps;
    };
    const HandOver handOvers[] = {
        {.name = "the user acted since the launch", .userActs = true, .steps = afterInput},
        {.name = "nothing since the launch", .userActs = false, .steps = withoutInput},
    };
    for (const HandOver& handOver : handOvers) {
        std::printf("  a launcher that runs on: %s\n", handOver.name);
        platform::ExecuteRecord launcher = startLogger(L"--show-after 60000");
        CHECK(bringForward(before));
        platform::LaunchWatch viaLauncher = platform::watchLaunch(&launcher, toWindow(before));
        CHECK(viaLauncher != nullptr);
        if (handOver.userActs) {
            pump(400);
            moveMouse();
        }
        expectSteps(viaLauncher, handOver.steps);
        platform::endLaunchWatch(viaLauncher);
        closeLogger(launcher.process);
        CloseHandle(launcher.process);
    }

    platform::endLaunchWatch(watch);
    platform::endLaunchWatch(withoutProcess);
    closeLogger(second.process);
    closeLogger(first.process);
    CloseHandle(second.process);
    CloseHandle(first.process);
    DestroyWindow(ours);
    DeleteFileW(logPath);
}

// ---- a launched program with more rights than Keystrand

// The levels as a row gives them, for the levels that Wine does not have (it runs every program at one):
// this program's is medium, the launched program's the row's.
DWORD launchedLevel = 0;
bool launchedLevelReadable = false;

bool givenIntegrity(HANDLE process, DWORD* level) {
    if (GetProcessId(process) == GetCurrentProcessId()) {
        *level = SECURITY_MANDATORY_MEDIUM_RID;
        return true;
    }
    *level = launchedLevel;
    return launchedLevelReadable;
}

// A launched program that runs with more rights than Keystrand, or whose rights cannot be read, is out of
// reach at once, before its window shows: the picker refuses it right after the launch. One of Keystrand's
// own level waits for its window as any.
PORT_CASE(launch_out_of_reach) {
    struct Row {
        const char* name;
        bool givenLevels; // else the levels of the processes' tokens
        DWORD level;
        bool readable;
        LaunchedProgram expected;
    };
    const Row rows[] = {
        {.name = "an elevated program",
         .givenLevels = true,
         .level = SECURITY_MANDATORY_HIGH_RID,
         .readable = true,
         .expected = LaunchedProgram::OutOfReach},
        {.name = "a program whose level cannot be read",
         .givenLevels = true,
         .level = 0,
         .readable = false,
         .expected = LaunchedProgram::OutOfReach},
        {.name = "a program of Keystrand's level",
         .givenLevels = true,
         .level = SECURITY_MANDATORY_MEDIUM_RID,
         .readable = true,
         .expected = LaunchedProgram::Starting},
        {.name = "the levels that the tokens give",
         .givenLevels = false,
         .level = 0,
         .readable = true,
         .expected = LaunchedProgram::Starting},
    };
    for (const Row& row : rows) {
        launchedLevel = row.level;
        launchedLevelReadable = row.readable;
        win32port::replaceIntegrityQuery(row.givenLevels ? givenIntegrity : nullptr);
        platform::ExecuteRecord launched = startLogger(L"--show-after 60000");
        platform::LaunchWatch watch = platform::watchLaunch(&launched, platform::foregroundWindow());
        CHECK(watch != nullptr);
        expectState(watch, row.expected, row.name);
        pump(settled);
        expectState(watch, row.expected, row.name);
        platform::endLaunchWatch(watch);
        win32port::replaceIntegrityQuery(nullptr);
        closeLogger(launched.process);
        CloseHandle(launched.process);
    }
}

} // namespace
} // namespace port_tests
