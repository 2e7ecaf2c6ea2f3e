// The timers that keep to the millisecond: a timer-queue timer whose expiry the window's class thunk turns
// into the timer message, as the phone's timers come in steps of one millisecond and the desktop's in steps
// of 10 to 15.6 ms.
#pragma once

#include "platform/types.h"
#include "ports/win32/port.h"

namespace win32port {

// Posted to the window at each expiry; its class thunk hands it to deliverPreciseExpiry.
inline constexpr UINT preciseTimerExpiry = WM_APP + 0x71;

// As the desktop's SetTimer and KillTimer, for a timer that asked to keep to the millisecond. A kill of a
// timer that runs elsewhere gives false.
bool setPreciseTimer(HWND window, UINT_PTR id, UINT intervalMs);
bool killPreciseTimer(HWND window, UINT_PTR id);
// As the desktop's timers do, a window's timers end with it.
void killPreciseTimers(HWND window);
// One expiry that reached the window: the timer message to its procedure, unless killed or re-armed since.
LRESULT deliverPreciseExpiry(platform::WindowProc procedure, HWND window, UINT_PTR id, LPARAM generation);

// What became of the process's opt-out of timer-resolution throttling, asked once with the first raise of
// the resolution: whatever the answer, the timers run on.
enum class TimerThrottlingOptOut {
    NotTried,
    Made,
    Refused, // the call is there and said no (an older Windows without the class)
    Missing, // no such call (before Windows 8, or Wine)
};
TimerThrottlingOptOut timerThrottlingOptOut();
// True while a precise timer holds the system's timer resolution at one millisecond.
bool timerResolutionRaised();
// The opt-out through the named entry of the given module, looked up by name.
TimerThrottlingOptOut optOutOfTimerThrottling(HMODULE kernel, const char* entryName);

} // namespace win32port
