// Foreground switches as Windows grants them: a switch is asked for, then checked, never assumed.
#include "ports/win32/port.h"

namespace win32port {

DWORD processOfWindow(HWND window) {
    DWORD process = 0;
    if (window != nullptr) {
        GetWindowThreadProcessId(window, &process);
    }
    return process;
}

bool ownProcessInFront() {
    HWND front = GetForegroundWindow();
    return front != nullptr && processOfWindow(front) == GetCurrentProcessId();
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
    // button flashes and the keyboard stays where it was. A window of this thread is active by the time the
    // call returns, so the window in front tells too; another thread's window makes itself active only when
    // that thread takes its messages, and until then the call's answer is all there is.
    if (!SetForegroundWindow(window)) {
        return false;
    }
    if (GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) {
        return true;
    }
    HWND front = GetForegroundWindow();
    return front != nullptr && (front == window || GetAncestor(front, GA_ROOTOWNER) == window ||
                                GetAncestor(window, GA_ROOT) == front);
}

} // namespace win32port
