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
    BOOL granted = SetForegroundWindow(window);
    // The foreground lock refuses a process that did not get the last input: the taskbar button flashes
    // and the keyboard stays where it was. The window in front afterwards tells, for a window of this
    // thread at once; another thread's window makes itself active only when that thread takes its
    // messages, and until then the call's own answer is all there is.
    HWND front = GetForegroundWindow();
    if (front != nullptr && (front == window || GetAncestor(front, GA_ROOTOWNER) == window ||
                             GetAncestor(window, GA_ROOT) == front)) {
        return true;
    }
    return granted != FALSE && GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId();
}

} // namespace win32port
