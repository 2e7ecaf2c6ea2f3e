// Foreground switches as Windows grants them: a switch is asked for, then checked, never assumed.
#include "ports/win32/hook_thread.h"
#include "ports/win32/port.h"
#include "ports/win32/trace_file.h"

namespace win32port {

DWORD processOfWindow(HWND window) {
    DWORD process = 0;
    if (window != nullptr) {
        GetWindowThreadProcessId(window, &process);
    }
    return process;
}

namespace {

// How long a switch to another thread's window waits for that thread to make it active, and how often it
// looks. A thread that has not answered by then is busy or hung: the switch counts as refused.
constexpr DWORD activationWaitMs = 500;
constexpr DWORD activationPollMs = 5;

// The window, one it owns, or the dialog above it is the one in front.
bool isInFront(HWND window) {
    HWND front = GetForegroundWindow();
    return front != nullptr && (front == window || GetAncestor(front, GA_ROOTOWNER) == window ||
                                GetAncestor(window, GA_ROOT) == front);
}

} // namespace

bool ownProcessInFront() {
    HWND front = GetForegroundWindow();
    return front != nullptr && processOfWindow(front) == GetCurrentProcessId();
}

void allowForegroundTo(HWND window) {
    DWORD owner = processOfWindow(window);
    if (owner != 0 && owner != GetCurrentProcessId()) {
        traceLine(AllowSetForegroundWindow(owner) ? "foreground allowed to another program"
                                                  : "foreground not allowed to another program");
    }
}

bool bringToFront(HWND window) {
    DWORD owner = processOfWindow(window);
    if (owner == 0) {
        return false;
    }
    // A window of another process (the running Keystrand that a second start hands over to) may take the
    // foreground only when a process that may set it allows it; this one may, having just been started by
    // the user. Allowing fails harmlessly when this process may not set the foreground either.
    if (owner != GetCurrentProcessId()) {
        AllowSetForegroundWindow(owner);
    }
    // The foreground lock refuses a process that did not get the last input: the call says no, the taskbar
    // button flashes and the keyboard stays where it was.
    bool own = owner == GetCurrentProcessId();
    // In the trace: a switch away from the program that a playback types into leaves its keys nowhere to go
    // until the window taken to the front is active.
    traceLine(own ? "foreground asked for own window" : "foreground asked for another program's window");
    if (!SetForegroundWindow(window)) {
        traceLine("foreground refused");
        return false;
    }
    // A window of this thread is active by the time the call returns; another thread of this program may
    // need the system that this thread holds, so the answer is all there is. Another program's window
    // makes itself active only when its thread takes its messages, and until then a key sent now finds no
    // window to go to (Wine drops it): the answer waits, a short while at most, for it to be in front.
    if (own) {
        return GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId() || isInFront(window);
    }
    // The hook may run the system meanwhile: the caller finds what it decided when the answer comes.
    SystemReleased released;
    for (DWORD waited = 0; !isInFront(window); waited += activationPollMs) {
        if (waited >= activationWaitMs) {
            traceLine("foreground not taken in time");
            return false;
        }
        Sleep(activationPollMs);
    }
    traceLine("foreground taken");
    return true;
}

} // namespace win32port
