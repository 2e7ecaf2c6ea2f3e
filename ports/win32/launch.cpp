// Launched programs: whether the program that a launch started has its window in front, asked from a
// timer and never waited on.
//
// The target is a process, once found. The first window accepted as the launched program's pins its
// process; from then on only that process's windows are the target, and a target whose process has ended
// has left the front. A window is accepted only once it has stayed in front for a settle time: a splash
// screen that gives way to the main window (WaitForInputIdle answers at the first idle of any thread), or
// a program that hands the request to another, change the front once more right after the start.
//
// While the launched process runs, a window of another process counts only when the user has done nothing
// since the launch: a launcher hands over to its child, a terminal shows the console program it was asked
// to start. Input since then means the user went elsewhere, and keys must never go to a program the user
// brought forward. A launched process that runs with more rights than Keystrand is out of reach at once,
// before its window shows: it would take no injected key, and its keys reach no hook of Keystrand's.
#include "platform/services.h"
#include "ports/win32/port.h"

#include <algorithm>
#include <new>

using namespace win32port;

struct platform::LaunchWatchObject {
    OwnedHandle process; // null when the shell gave none
    DWORD processId;
    HWND frontBefore;
    DWORD ownIntegrity;
    // The target's process once a window of it was accepted (0 until then), kept open to see it end, and
    // whether it takes injected keys, which does not change while it runs.
    DWORD pinnedProcess;
    HANDLE pinned; // closed when the watch ends
    platform::LaunchedProgram pinnedReach;
    HWND lastFront;        // the window in front when last looked at
    DWORD frontSince;      // since when it has been in front, as far as the looks tell
    DWORD launchTick;      // when the watch began, right after the launch
    bool launchedOutranks; // the launched process runs with more rights than Keystrand, or unreadable ones
};

namespace {

// How long a window must have stayed in front before it counts as the launched program's.
constexpr DWORD frontSettleMs = 300;
// The watches that wait for their program. A thread timer of the main thread looks at the front while any
// waits, so that a window that came forward before the playback's first look counts from when it came.
// (Windows' foreground event would tell the moment exactly, but Wine sends none, and the timer is
// short-lived: a watch stops being looked after once its target is found.)
constexpr int watchCapacity = 8;
constexpr UINT frontLookMs = 25;
platform::LaunchWatchObject* watching[watchCapacity]{};
UINT_PTR frontTimer = 0;

void noteFront(platform::LaunchWatchObject& watch, HWND front, DWORD now) {
    if (front != watch.lastFront) {
        watch.lastFront = front;
        watch.frontSince = now;
    }
}

void CALLBACK lookAtFront(HWND, UINT, UINT_PTR, DWORD) {
    HWND front = GetForegroundWindow();
    DWORD now = GetTickCount();
    for (platform::LaunchWatchObject* watch : watching) {
        if (watch != nullptr && watch->pinnedProcess == 0) {
            noteFront(*watch, front, now);
        }
    }
}

void startWatching(platform::LaunchWatchObject* watch) {
    auto free = std::find(std::begin(watching), std::end(watching), nullptr);
    if (free == std::end(watching)) {
        return; // known from the playback's own looks only
    }
    *free = watch;
    if (frontTimer == 0) {
        frontTimer = SetTimer(nullptr, 0, frontLookMs, lookAtFront);
    }
}

void stopWatching(const platform::LaunchWatchObject* watch) {
    std::replace(std::begin(watching), std::end(watching), const_cast<platform::LaunchWatchObject*>(watch),
                 static_cast<platform::LaunchWatchObject*>(nullptr));
    bool anyLeft = std::any_of(std::begin(watching), std::end(watching),
                               [](const platform::LaunchWatchObject* w) { return w != nullptr; });
    if (!anyLeft && frontTimer != 0) {
        KillTimer(nullptr, frontTimer);
        frontTimer = 0;
    }
}

// Input in the first moments after the launch is the release of the key or the button that asked for it.
constexpr DWORD launchInputGraceMs = 250;

// The integrity level (the relative identifier of the token's mandatory label) of a process.
bool tokenIntegrity(HANDLE process, DWORD* level) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) {
        return false;
    }
    OwnedHandle ownedToken(token);
    alignas(TOKEN_MANDATORY_LABEL) BYTE buffer[sizeof(TOKEN_MANDATORY_LABEL) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenIntegrityLevel, buffer, sizeof buffer, &size)) {
        return false;
    }
    PSID label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer)->Label.Sid;
    UCHAR parts = *GetSidSubAuthorityCount(label);
    if (parts == 0) {
        return false;
    }
    *level = *GetSidSubAuthority(label, parts - 1U);
    return true;
}

win32port::IntegrityQuery integrityQuery = tokenIntegrity;

bool integrityOf(HANDLE process, DWORD& level) {
    return integrityQuery(process, &level);
}

// Windows drops injected keys aimed at a process of a higher integrity level (an elevated program)
// without a word: neither SendInput's result nor the last error tells. A process whose level cannot be
// read is taken as out of reach: from a program that is not elevated, a denied query is itself the sign
// of an elevated or protected one, and a key typed into nothing is worse than a refusal.
platform::LaunchedProgram reachOfProcess(HANDLE process, DWORD ownIntegrity) {
    DWORD level = 0;
    if (!integrityOf(process, level) || level > ownIntegrity) {
        return platform::LaunchedProgram::OutOfReach;
    }
    return platform::LaunchedProgram::InFront;
}

platform::LaunchedProgram reachOf(DWORD processId, DWORD ownIntegrity) {
    OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process) {
        // Gone since it was in front: ask again at the next tick.
        return GetLastError() == ERROR_ACCESS_DENIED ? platform::LaunchedProgram::OutOfReach
                                                     : platform::LaunchedProgram::Starting;
    }
    return reachOfProcess(process.get(), ownIntegrity);
}

DWORD ownIntegrityLevel() {
    DWORD level = 0;
    return integrityOf(GetCurrentProcess(), level) ? level : SECURITY_MANDATORY_MEDIUM_RID;
}

} // namespace

namespace win32port {

bool frontOutranksOwn() {
    DWORD process = processOfWindow(GetForegroundWindow());
    if (process == 0 || process == GetCurrentProcessId()) {
        return false;
    }
    return reachOf(process, ownIntegrityLevel()) == platform::LaunchedProgram::OutOfReach;
}

IntegrityQuery replaceIntegrityQuery(IntegrityQuery query) {
    IntegrityQuery replaced = integrityQuery;
    integrityQuery = query != nullptr ? query : tokenIntegrity;
    return replaced;
}

} // namespace win32port

namespace {

// The launched process waits for input (has made its first window and runs its message loop). A console
// program, or one with no window at all, has no such wait: it counts as ready.
bool readyForInput(HANDLE process) {
    return WaitForInputIdle(process, 0) != WAIT_TIMEOUT;
}

bool hasEnded(HANDLE process) {
    return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

// Every look costs a few calls to the window system at each key: the target's process is opened once.
void pin(platform::LaunchWatchObject& watch, DWORD processId) {
    watch.pinnedProcess = processId;
    watch.pinned = OpenProcess(SYNCHRONIZE, FALSE, processId);
    watch.pinnedReach = reachOf(processId, watch.ownIntegrity);
}

// A process that could not be opened to wait on (another user's, a protected one) is taken as running.
bool pinnedRuns(const platform::LaunchWatchObject& watch) {
    return watch.pinned == nullptr || !hasEnded(watch.pinned);
}

// The user has typed, clicked or moved the mouse since the launch (the desktop's last input moment).
bool userActedSince(const platform::LaunchWatchObject& watch) {
    LASTINPUTINFO info{};
    info.cbSize = sizeof(info);
    if (!GetLastInputInfo(&info)) {
        return true; // not known: the answer that never types into the wrong program
    }
    return static_cast<LONG>(info.dwTime - (watch.launchTick + launchInputGraceMs)) > 0;
}

// Whether the window in front may be the launched program's, before any was accepted. While the launched
// process runs, its own windows; another program's window only while the user has done nothing since the
// launch (a launcher's child, a terminal's window for a console program): after the user's input it is
// the user's doing, and keys must never go to a program the user brought forward.
bool mayBeTarget(const platform::LaunchWatchObject& watch, HWND front, DWORD frontProcess) {
    HANDLE process = watch.process.get();
    if (process != nullptr && !hasEnded(process)) {
        if (frontProcess == watch.processId) {
            return readyForInput(process);
        }
        return front != watch.frontBefore && !userActedSince(watch);
    }
    // No process to ask (a running program took the request, a document went to one, a launcher handed
    // over to its child and ended): any window in front that is neither Keystrand's nor the one in front
    // before the launch.
    return front != watch.frontBefore;
}

} // namespace

namespace platform {

LaunchWatch watchLaunch(const ExecuteRecord* record, Window frontBefore) {
    HANDLE process = record != nullptr ? static_cast<HANDLE>(record->process) : nullptr;
    void* block = allocate(sizeof(LaunchWatchObject));
    if (block == nullptr) {
        if (process != nullptr) {
            CloseHandle(process); // the watch would have owned it
        }
        return nullptr;
    }
    DWORD ownIntegrity = ownIntegrityLevel();
    // Its rights are known from the start, and do not change while it runs; one that has ended already
    // handed the request on (its level says nothing of the program that shows).
    bool outranks = process != nullptr && !hasEnded(process) &&
                    reachOfProcess(process, ownIntegrity) == LaunchedProgram::OutOfReach;
    DWORD now = GetTickCount();
    auto* watch = new (block) LaunchWatchObject{OwnedHandle(process),
                                                process != nullptr ? GetProcessId(process) : 0,
                                                toHwnd(frontBefore),
                                                ownIntegrity,
                                                0,
                                                nullptr,
                                                LaunchedProgram::Starting,
                                                GetForegroundWindow(),
                                                now,
                                                now,
                                                outranks};
    startWatching(watch);
    return watch;
}

LaunchedProgram launchedProgramState(LaunchWatch watch) {
    if (watch == nullptr) {
        return LaunchedProgram::Starting;
    }
    if (watch->launchedOutranks) {
        return LaunchedProgram::OutOfReach;
    }
    HWND front = GetForegroundWindow();
    DWORD now = GetTickCount();
    DWORD frontProcess = processOfWindow(front);
    if (watch->pinnedProcess != 0) {
        // Only the target's own windows; once its process has ended it has left the front for good.
        if (frontProcess != watch->pinnedProcess || !pinnedRuns(*watch)) {
            return LaunchedProgram::Starting;
        }
        return watch->pinnedReach;
    }
    noteFront(*watch, front, now);
    if (front == nullptr || frontProcess == GetCurrentProcessId() ||
        !mayBeTarget(*watch, front, frontProcess)) {
        return LaunchedProgram::Starting;
    }
    if (now - watch->frontSince < frontSettleMs) {
        return LaunchedProgram::Settling;
    }
    pin(*watch, frontProcess);
    stopWatching(watch);
    return watch->pinnedReach;
}

void endLaunchWatch(LaunchWatch watch) {
    if (watch != nullptr) {
        stopWatching(watch);
        if (watch->pinned != nullptr) {
            CloseHandle(watch->pinned);
        }
        watch->~LaunchWatchObject();
        release(watch);
    }
}

} // namespace platform
