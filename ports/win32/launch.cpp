// Launched programs: whether the program that a launch started has its window in front, asked from a
// timer and never waited on.
#include "platform/services.h"
#include "ports/win32/port.h"

#include <new>

using namespace win32port;

struct platform::LaunchWatchObject {
    OwnedHandle process; // null when the shell gave none
    DWORD processId;
    HWND frontBefore;
    DWORD ownIntegrity;
};

namespace {

// The integrity level (the relative identifier of the token's mandatory label) of a process.
bool integrityOf(HANDLE process, DWORD& level) {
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
    level = *GetSidSubAuthority(label, parts - 1U);
    return true;
}

// Windows drops injected keys aimed at a process of a higher integrity level (an elevated program)
// without a word: neither SendInput's result nor the last error tells. A process whose level cannot be
// read is taken as out of reach: from a program that is not elevated, a denied query is itself the sign
// of an elevated or protected one, and a key typed into nothing is worse than a refusal.
platform::LaunchedProgram reachOf(DWORD processId, DWORD ownIntegrity) {
    OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process) {
        // Gone since it was in front: ask again at the next tick.
        return GetLastError() == ERROR_ACCESS_DENIED ? platform::LaunchedProgram::OutOfReach
                                                     : platform::LaunchedProgram::Starting;
    }
    DWORD level = 0;
    if (!integrityOf(process.get(), level) || level > ownIntegrity) {
        return platform::LaunchedProgram::OutOfReach;
    }
    return platform::LaunchedProgram::InFront;
}

} // namespace

namespace win32port {

bool frontOutranksOwn() {
    DWORD process = processOfWindow(GetForegroundWindow());
    if (process == 0 || process == GetCurrentProcessId()) {
        return false;
    }
    DWORD ownIntegrity = 0;
    if (!integrityOf(GetCurrentProcess(), ownIntegrity)) {
        ownIntegrity = SECURITY_MANDATORY_MEDIUM_RID;
    }
    return reachOf(process, ownIntegrity) == platform::LaunchedProgram::OutOfReach;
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
    DWORD ownIntegrity = 0;
    if (!integrityOf(GetCurrentProcess(), ownIntegrity)) {
        ownIntegrity = SECURITY_MANDATORY_MEDIUM_RID;
    }
    return new (block) LaunchWatchObject{OwnedHandle(process), process != nullptr ? GetProcessId(process) : 0,
                                         toHwnd(frontBefore), ownIntegrity};
}

LaunchedProgram launchedProgramState(LaunchWatch watch) {
    HWND front = GetForegroundWindow();
    DWORD frontProcess = processOfWindow(front);
    if (watch == nullptr || front == nullptr || frontProcess == GetCurrentProcessId()) {
        return LaunchedProgram::Starting;
    }
    // A started process that has ended handed the request on (a single-instance program passing it to its
    // running copy): from then on it is known as when the shell gives no process.
    HANDLE process = watch->process.get();
    if (process != nullptr && !hasEnded(process)) {
        if (!readyForInput(process) || frontProcess != watch->processId) {
            return LaunchedProgram::Starting;
        }
    } else if (front == watch->frontBefore) {
        // No process to ask (a running program took the request, or a document went to one): any window
        // in front that is neither Keystrand's nor the one in front before the launch.
        return LaunchedProgram::Starting;
    }
    return reachOf(frontProcess, watch->ownIntegrity);
}

void endLaunchWatch(LaunchWatch watch) {
    if (watch != nullptr) {
        watch->~LaunchWatchObject();
        release(watch);
    }
}

} // namespace platform
