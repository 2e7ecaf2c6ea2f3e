// The playback's timer, its resolution and the tick count.
#include "tests/e2e/port_tests.h"

#include "ports/win32/precise_timer.h"

namespace port_tests {
namespace {

using platform::TimerPrecision;

struct TimerRow {
    const char* what;
    OnTick onTick;
    void (*act)(platform::Window window, platform::Window other);
    DWORD pumpMs;
    int fewestTicks; // timer messages the window receives during the pump
    int mostTicks;
    bool raisedAfter; // the timer resolution is still raised after the pump
};

// An expiry that fired before the kill or re-arm that follows, its message still waiting in the queue.
void letExpiryWait(platform::Window window) {
    CHECK(platform::setTimer(window, timer::Playback, 0, TimerPrecision::Exact));
    Sleep(60);
    CHECK((HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) != 0);
}

const TimerRow timerRows[] = {
    {"a tick killed by its handler comes once", OnTick::kill,
     [](platform::Window w, platform::Window) {
         CHECK(platform::setTimer(w, timer::Playback, 20, TimerPrecision::Exact));
     },
     200, 1, 1, false},
    {"killed before its expiry: never delivered", OnTick::nothing,
     [](platform::Window w, platform::Window) {
         CHECK(platform::setTimer(w, timer::Playback, 40, TimerPrecision::Exact));
         CHECK(platform::killTimer(w, timer::Playback));
         CHECK(!platform::killTimer(w, timer::Playback)); // nothing left to kill
     },
     200, 0, 0, false},
    {"a re-arm replaces the earlier arming", OnTick::kill,
     [](platform::Window w, platform::Window) {
         CHECK(platform::setTimer(w, timer::Playback, 300, TimerPrecision::Exact));
         CHECK(platform::setTimer(w, timer::Playback, 20, TimerPrecision::Exact));
     },
     500, 1, 1, false},
    {"an expiry posted before the kill is dropped", OnTick::nothing,
     [](platform::Window w, platform::Window) {
         letExpiryWait(w);
         CHECK(platform::killTimer(w, timer::Playback));
     },
     200, 0, 0, false},
    {"an expiry posted before a re-arm is dropped; the new arming is still due", OnTick::nothing,
     [](platform::Window w, platform::Window) {
         letExpiryWait(w);
         CHECK(platform::setTimer(w, timer::Playback, 2000, TimerPrecision::Exact));
     },
     200, 0, 0, true},
    {"not killed, it repeats", OnTick::nothing,
     [](platform::Window w, platform::Window) {
         CHECK(platform::setTimer(w, timer::Playback, 25, TimerPrecision::Exact));
     },
     300, 3, 12, true},
    {"a handler that re-arms keeps the resolution", OnTick::rearm,
     [](platform::Window w, platform::Window) {
         CHECK(platform::setTimer(w, timer::Playback, 10, TimerPrecision::Exact));
     },
     200, 1, 1, true},
    {"the kill of one of two keeps the resolution", OnTick::nothing,
     [](platform::Window w, platform::Window other) {
         CHECK(platform::setTimer(w, timer::Playback, 2000, TimerPrecision::Exact));
         CHECK(platform::setTimer(other, timer::Playback, 2000, TimerPrecision::Exact));
         CHECK(platform::killTimer(w, timer::Playback));
     },
     0, 0, 0, true},
};

// Each row starts with no timer armed and the system's resolution given back, and ends so once every timer
// is killed.
PORT_CASE(timer) {
    platform::Window window = toWindow(makeRecordingWindow());
    platform::Window other = toWindow(makeRecordingWindow());
    for (const TimerRow& row : timerRows) {
        std::printf("  %s\n", row.what);
        pump(50);
        received.clear();
        onTick = row.onTick;
        CHECK(!win32port::timerResolutionRaised());
        row.act(window, other);
        pump(row.pumpMs);
        int ticks = 0;
        for (const sequence::Seen& r : received) {
            CHECK(r.message == WM_TIMER && r.first == timer::Playback && r.second == 0);
            ticks += r.message == WM_TIMER ? 1 : 0;
        }
        if (ticks < row.fewestTicks || ticks > row.mostTicks) {
            std::printf("  %d ticks, expected %d to %d\n", ticks, row.fewestTicks, row.mostTicks);
            ++failures;
        }
        CHECK(win32port::timerResolutionRaised() == row.raisedAfter);
        platform::killTimer(window, timer::Playback);
        platform::killTimer(other, timer::Playback);
        CHECK(!win32port::timerResolutionRaised());
    }
    onTick = OnTick::nothing;

    // A window's timers end with it, and so does the raised resolution.
    CHECK(platform::setTimer(other, timer::Playback, 2000, TimerPrecision::Exact));
    CHECK(win32port::timerResolutionRaised());
    platform::destroyWindow(other);
    CHECK(!win32port::timerResolutionRaised());
    // A coarse timer, as the status icon's, stays on the desktop's and leaves the resolution alone; an exact
    // one armed again coarse gives the resolution back.
    CHECK(platform::setTimer(window, timer::StatusIcon, timer::StatusIconPeriodMs, TimerPrecision::Coarse));
    CHECK(!win32port::timerResolutionRaised());
    CHECK(platform::killTimer(window, timer::StatusIcon));
    CHECK(platform::setTimer(window, timer::Playback, 2000, TimerPrecision::Exact));
    CHECK(platform::setTimer(window, timer::Playback, 2000, TimerPrecision::Coarse));
    CHECK(!win32port::timerResolutionRaised());
    CHECK(platform::killTimer(window, timer::Playback));
    platform::destroyWindow(window);
}

// The tick count: the performance counter in milliseconds, 32 bits that wrap, moving in steps of one.
PORT_CASE(tick_count) {
    struct Row {
        std::uint64_t count;
        std::uint64_t perSecond;
        std::uint32_t ms;
    };
    constexpr std::uint64_t tenMHz = 10'000'000;
    constexpr std::uint64_t threeGHz = 3'000'000'000;
    const Row rows[] = {
        {0, tenMHz, 0},
        {1234, 1000, 1234},
        {5 * tenMHz + 12'345, tenMHz, 5001},
        {(std::uint64_t{1} << 32) * 10'000 + 70'000, tenMHz, 7},           // past 2^32 ms: wraps
        {threeGHz * 86'400 * 365, threeGHz, 1'471'228'928},                // a year at 3 GHz: no overflow
        {threeGHz * 86'400 * 365 + threeGHz / 2, threeGHz, 1'471'229'428}, // half a second more
    };
    for (const Row& row : rows) {
        std::uint32_t ms = win32port::countToMilliseconds(row.count, row.perSecond);
        if (ms != row.ms) {
            std::printf("  %llu at %llu/s gave %u ms, expected %u\n",
                        static_cast<unsigned long long>(row.count),
                        static_cast<unsigned long long>(row.perSecond), ms, row.ms);
            ++failures;
        }
    }
    // Watched for 100 ms, the count moves by single milliseconds whenever this thread runs (the desktop's
    // tick count of 15.6 ms steps never does), however the machine shares its cores.
    std::uint32_t first = platform::tickCount();
    std::uint32_t last = first;
    int singleSteps = 0;
    while (last - first < 100) {
        std::uint32_t now = platform::tickCount();
        singleSteps += now - last == 1 ? 1 : 0;
        last = now;
    }
    if (singleSteps < 10) {
        std::printf("  %d steps of one millisecond in 100 ms\n", singleSteps);
        ++failures;
    }
    // It keeps the pace of the desktop's clock: both read within one millisecond of this thread's time.
    auto readBoth = [](std::uint32_t& tick, DWORD& desktop) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            tick = platform::tickCount();
            desktop = GetTickCount();
            if (platform::tickCount() - tick <= 1) {
                return;
            }
        }
    };
    std::uint32_t tickBefore = 0;
    std::uint32_t tickAfter = 0;
    DWORD desktopBefore = 0;
    DWORD desktopAfter = 0;
    readBoth(tickBefore, desktopBefore);
    Sleep(300);
    readBoth(tickAfter, desktopAfter);
    auto drift = static_cast<std::int32_t>((tickAfter - tickBefore) - (desktopAfter - desktopBefore));
    if (drift <= -20 || drift >= 20) {
        std::printf("  %d ms apart from the desktop's clock after 300 ms\n", drift);
        ++failures;
    }
}

// The opt-out of Windows 11's timer-resolution throttling: made with the first raise of the resolution where
// the call is there, its absence and its refusal harmless.
PORT_CASE(timer_throttling) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    bool callThere = GetProcAddress(kernel, "SetProcessInformation") != nullptr;
    std::printf("  SetProcessInformation is %s\n", callThere ? "there" : "missing");
    using win32port::TimerThrottlingOptOut;
    struct Row {
        const char* what;
        HMODULE module;
        const char* entry;
        bool expectCall; // Made or Refused, rather than Missing
    };
    const Row rows[] = {
        {.what = "the system's own call",
         .module = kernel,
         .entry = "SetProcessInformation",
         .expectCall = callThere},
        {.what = "a system without the call",
         .module = kernel,
         .entry = "SetProcessInformationNone",
         .expectCall = false},
        {.what = "no module", .module = nullptr, .entry = "SetProcessInformation", .expectCall = false},
    };
    for (const Row& row : rows) {
        TimerThrottlingOptOut got = win32port::optOutOfTimerThrottling(row.module, row.entry);
        bool called = got == TimerThrottlingOptOut::Made || got == TimerThrottlingOptOut::Refused;
        if (called != row.expectCall || got == TimerThrottlingOptOut::NotTried) {
            std::printf("  %s: outcome %d\n", row.what, static_cast<int>(got));
            ++failures;
        }
    }
    // The playback's timer asks once, when it raises the resolution, and ticks whatever the answer.
    platform::Window window = toWindow(makeRecordingWindow());
    pump(50);
    received.clear();
    onTick = OnTick::kill;
    CHECK(platform::setTimer(window, timer::Playback, 20, TimerPrecision::Exact));
    TimerThrottlingOptOut made = win32port::timerThrottlingOptOut();
    std::printf("  with the first raise: outcome %d\n", static_cast<int>(made));
    CHECK(made != TimerThrottlingOptOut::NotTried);
    CHECK((made != TimerThrottlingOptOut::Missing) == callThere);
    pump(200);
    CHECK(received.size() == 1 && received[0].message == WM_TIMER);
    onTick = OnTick::nothing;
    // Where the system took it, it says so when asked back.
    using GetInformation = BOOL(WINAPI*)(HANDLE, int, void*, DWORD);
    auto get = reinterpret_cast<GetInformation>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "GetProcessInformation")));
    ULONG state[3] = {1, 0, 0};
    if (made == TimerThrottlingOptOut::Made && get != nullptr &&
        get(GetCurrentProcess(), 4, state, sizeof state)) {
        CHECK((state[1] & 0x4) != 0 && (state[2] & 0x4) == 0);
    }
    platform::destroyWindow(window);
}

} // namespace
} // namespace port_tests
