// The precise timer engine: timer-queue timers at a raised system resolution, delivered as the window's
// own timer message.
#include "ports/win32/precise_timer.h"

#include "ports/win32/trace_file.h"

#include <mmsystem.h>

namespace {

using namespace win32port;

constexpr int preciseTimerCapacity = 4;

struct PreciseTimer {
    HWND window;
    UINT_PTR id;
    UINT intervalMs;
    HANDLE queued; // null when the timer is not armed
    // Posted with each expiry: an expiry posted before a kill or a re-arm carries an older number and is
    // dropped on arrival, as a killed desktop timer sends nothing more.
    DWORD generation;
};
PreciseTimer preciseTimers[preciseTimerCapacity] = {};
DWORD lastGeneration = 0;
bool resolutionRaised = false;
int deliveries = 0; // timer messages being handled right now

PreciseTimer* findPreciseTimer(HWND window, UINT_PTR id) {
    for (PreciseTimer& t : preciseTimers) {
        if (t.queued != nullptr && t.window == window && t.id == id) {
            return &t;
        }
    }
    return nullptr;
}

VOID CALLBACK onPreciseExpiry(PVOID parameter, BOOLEAN) {
    // The record does not change while its queue timer lives: a kill waits for this call to end first.
    const auto* t = static_cast<const PreciseTimer*>(parameter);
    PostMessageW(t->window, preciseTimerExpiry, t->id, static_cast<LPARAM>(t->generation));
}

void disarm(PreciseTimer& t) {
    if (t.queued != nullptr) {
        DeleteTimerQueueTimer(nullptr, t.queued, INVALID_HANDLE_VALUE); // waits for a running expiry
        t.queued = nullptr;
    }
    t.generation = ++lastGeneration;
}

// The raised resolution is given back once no such timer is armed; while a tick is handled, the kill and
// re-arm of the next key keep it.
void giveBackResolution() {
    if (!resolutionRaised || deliveries > 0) {
        return;
    }
    for (const PreciseTimer& t : preciseTimers) {
        if (t.queued != nullptr) {
            return;
        }
    }
    timeEndPeriod(1);
    resolutionRaised = false;
}

// Windows 11 stops honouring a raised resolution for a process whose windows are all covered, the usual
// case behind a maximised target, unless the process opts out. Older systems lack the call or the class.
TimerThrottlingOptOut optOut = TimerThrottlingOptOut::NotTried;

bool arm(PreciseTimer& t, HWND window, UINT_PTR id, UINT intervalMs) {
    disarm(t);
    if (!resolutionRaised) {
        resolutionRaised = timeBeginPeriod(1) == TIMERR_NOERROR;
        if (optOut == TimerThrottlingOptOut::NotTried) {
            optOut = optOutOfTimerThrottling(GetModuleHandleW(L"kernel32.dll"), "SetProcessInformation");
        }
    }
    t.window = window;
    t.id = id;
    t.intervalMs = intervalMs;
    if (!CreateTimerQueueTimer(&t.queued, nullptr, onPreciseExpiry, &t, intervalMs, 0,
                               WT_EXECUTEINTIMERTHREAD | WT_EXECUTEONLYONCE)) {
        t.queued = nullptr;
        giveBackResolution();
        return false;
    }
    return true;
}

} // namespace

namespace win32port {

bool setPreciseTimer(HWND window, UINT_PTR id, UINT intervalMs) {
    PreciseTimer* t = findPreciseTimer(window, id);
    for (int i = 0; t == nullptr && i < preciseTimerCapacity; ++i) {
        if (preciseTimers[i].queued == nullptr) {
            t = &preciseTimers[i];
        }
    }
    return t != nullptr && arm(*t, window, id, intervalMs);
}

bool killPreciseTimer(HWND window, UINT_PTR id) {
    PreciseTimer* t = findPreciseTimer(window, id);
    if (t == nullptr) {
        return false;
    }
    disarm(*t);
    giveBackResolution();
    return true;
}

void killPreciseTimers(HWND window) {
    for (PreciseTimer& t : preciseTimers) {
        if (t.queued != nullptr && t.window == window) {
            disarm(t);
        }
    }
    giveBackResolution();
}

LRESULT deliverPreciseExpiry(platform::WindowProc procedure, HWND window, UINT_PTR id, LPARAM generation) {
    PreciseTimer* t = findPreciseTimer(window, id);
    if (t == nullptr || t->generation != static_cast<DWORD>(generation)) {
        return 0; // killed or re-armed since
    }
    // In the trace: the tick holds the system from here until it lets go for its key's injection, and a
    // key that comes meanwhile is decided late.
    if (tracing()) {
        char line[32];
        wsprintfA(line, "timer %lu", static_cast<unsigned long>(id));
        traceLine(line);
    }
    ++deliveries;
    procedure(toWindow(window), WM_TIMER, id, 0);
    --deliveries;
    // Like the desktop's, the timer comes again after its interval until it is killed or re-armed.
    if (t->queued != nullptr && t->generation == static_cast<DWORD>(generation)) {
        arm(*t, window, id, t->intervalMs > 0 ? t->intervalMs : 1);
    }
    giveBackResolution();
    return 0;
}

bool timerResolutionRaised() {
    return resolutionRaised;
}

TimerThrottlingOptOut optOutOfTimerThrottling(HMODULE kernel, const char* entryName) {
    // The class and the structure as the system's headers give them; mingw-w64's may lack them.
    constexpr int processPowerThrottling = 4;
    struct ThrottlingState {
        ULONG version;
        ULONG controlMask;
        ULONG stateMask;
    };
    constexpr ULONG currentVersion = 1;
    constexpr ULONG ignoreTimerResolution = 0x4;
    using SetInformation = BOOL(WINAPI*)(HANDLE, int, void*, DWORD);
    auto set =
        kernel != nullptr
            ? reinterpret_cast<SetInformation>(reinterpret_cast<void*>(GetProcAddress(kernel, entryName)))
            : nullptr;
    if (set == nullptr) {
        return TimerThrottlingOptOut::Missing;
    }
    // Taking control of the bit with the bit clear: the resolution asked for is always honoured.
    ThrottlingState state{currentVersion, ignoreTimerResolution, 0};
    return set(GetCurrentProcess(), processPowerThrottling, &state, sizeof state)
               ? TimerThrottlingOptOut::Made
               : TimerThrottlingOptOut::Refused;
}

TimerThrottlingOptOut timerThrottlingOptOut() {
    return optOut;
}

} // namespace win32port
