// The host's interruptions of a playback: the machine going to sleep and the session being locked. After a
// wake every overdue timer fires at once, and a locked session takes no keys: the port tells the window's
// procedure as a command of its own, before the message itself.
#include "ports/win32/port.h"

#include <wtsapi32.h>

namespace win32port {

bool isHostInterruption(UINT message, WPARAM first) {
    return (message == WM_POWERBROADCAST && first == PBT_APMSUSPEND) ||
           (message == WM_WTSSESSION_CHANGE && first == WTS_SESSION_LOCK);
}

void watchSession(HWND window) {
    // Without it the lock goes unnoticed: the suspend still comes, and nothing else depends on it.
    WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION);
}

void unwatchSession(HWND window) {
    WTSUnRegisterSessionNotification(window);
}

} // namespace win32port
