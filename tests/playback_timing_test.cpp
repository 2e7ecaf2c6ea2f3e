// Playback timing on a device whose timers fire only on multiples of a quantum, and a little late: every
// key stays near its recorded time however long the macro, where re-arming each tick with the recorded
// difference lets every late tick push all the keys after it.
#include "macro_builder.h"
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/device.h"
#include "ports/sim/storage.h"
#include "shell/app_state.h"
#include "trace_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

using macros::Macro;
using macros::Step;

// Someone typing: each key held 40 to 120 ms, the next pressed 40 to 400 ms after the release.
Macro humanTyping(int keys, std::uint32_t seed) {
    std::uint32_t state = seed;
    auto below = [&state](std::uint32_t span) {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::int32_t>((state >> 8) % span);
    };
    Macro macro(L"\\Windows\\notes.exe");
    macro.at(300);
    for (int i = 0; i < keys; ++i) {
        auto code = static_cast<std::uint32_t>(key::A + below(26));
        std::int32_t heldMs = 40 + below(81);
        std::int32_t gapMs = 40 + below(361);
        macro.tap(code, heldMs).after(gapMs);
    }
    return macro;
}

// The times of the keys injected since the mark.
std::vector<std::int64_t> injectionTimes(const sim::Device& device, trace::Mark from) {
    std::vector<std::int64_t> times;
    for (const trace::Key& k : trace::injected(device, from)) {
        times.push_back(k.time);
    }
    return times;
}

struct Lateness {
    std::int64_t least = 0;
    std::int64_t most = 0;
    std::int64_t atEnd = 0;
};

Lateness latenessOf(const std::vector<std::int64_t>& times, const std::vector<Step>& events,
                    std::int64_t start) {
    Lateness late{INT64_MAX, INT64_MIN, 0};
    for (std::size_t i = 0; i < times.size(); ++i) {
        std::int64_t by = times[i] - (start + events[i].offsetMs);
        late.least = std::min(late.least, by);
        late.most = std::max(late.most, by);
        late.atEnd = by;
    }
    return late;
}

void storeMacroFile(sim::Device& device, const std::wstring& value) {
    std::vector<std::uint8_t> bytes = sim::Storage::utf16Bytes(value);
    bytes.push_back(0);
    bytes.push_back(0);
    device.storage().setValue(L"HKCU\\Software\\Wendmoor\\Keystrand", registry::MacroFileValue,
                              registry::StringType, bytes);
}

// Plays the macro with Keystrand; gives the device time at which the playback started.
std::int64_t playWithKeystrand(sim::Device& device, int program, const Macro& macro) {
    storeMacroFile(device, macro.writeAs(device, L"Typing"));
    device.runOn(program, [] {
        platform::postMessage(appState.mainWindow, msg::Command, cmd::Play, cmd::PlayStoredFile);
    });
    std::uint32_t tick = 0;
    device.runOn(program, [&] { tick = appState.playback.playbackStartTick; });
    std::int64_t start = static_cast<std::uint32_t>(tick - device.options().tickStart);
    device.wait(static_cast<std::uint32_t>(macro.steps().back().offsetMs + 2000));
    return start;
}

// The reference: one record per tick, each armed with the recorded difference to the one before, counted
// from whenever the tick ran.
struct NaivePlayer {
    const std::vector<Step>* events = nullptr;
    std::size_t next = 0;
};
NaivePlayer naive;
constexpr std::uintptr_t naiveTimer = 1;

platform::Result naiveProc(platform::Window window, std::uint32_t message, platform::WParam first,
                           platform::LParam second) {
    if (message != msg::Timer) {
        return platform::defaultWindowProc(window, message, first, second);
    }
    platform::killTimer(window, naiveTimer);
    const std::vector<Step>& events = *naive.events;
    platform::InputRecord record{};
    record.type = hook::InputKeyboard;
    record.keyCode = static_cast<std::uint16_t>(events[naive.next].code);
    record.flags = events[naive.next].flags();
    platform::injectInput(nullptr, 1, &record, hook::InputRecordSize);
    ++naive.next;
    if (naive.next < events.size()) {
        platform::setTimer(
            window, naiveTimer,
            static_cast<std::uint32_t>(events[naive.next].offsetMs - events[naive.next - 1].offsetMs),
            platform::TimerPrecision::Coarse);
    }
    return 0;
}

std::int64_t playNaively(sim::Device& device, int program, const std::vector<Step>& events) {
    naive = NaivePlayer{&events, 0};
    std::int64_t start = 0;
    device.runOn(program, [&] {
        platform::WindowClass windowClass{};
        windowClass.procedure = naiveProc;
        windowClass.instance = appState.instance;
        windowClass.className = L"NaivePlayer";
        platform::registerClass(&windowClass);
        platform::Window window = platform::createWindow(0, L"NaivePlayer", L"", 0, 0, 0, 0, 0, nullptr, 0,
                                                         appState.instance, nullptr);
        start = static_cast<std::uint32_t>(platform::tickCount() - device.options().tickStart);
        platform::setTimer(window, naiveTimer, static_cast<std::uint32_t>(events.front().offsetMs),
                           platform::TimerPrecision::Coarse);
    });
    device.wait(static_cast<std::uint32_t>(events.back().offsetMs * 2 + 2000));
    return start;
}

struct TimingCase {
    std::uint32_t quantumMs;
    std::uint32_t latenessMs;
    int keys;
};

void PrintTo(const TimingCase& c, std::ostream* out) {
    *out << c.keys << " keys, quantum " << c.quantumMs << " ms, lateness " << c.latenessMs << " ms";
}

class TypingOnACoarseTimer : public testing::TestWithParam<TimingCase> {};

TEST_P(TypingOnACoarseTimer, KeepsEveryKeyWithinAQuantumWhereTheNaiveSchemeDrifts) {
    const TimingCase& c = GetParam();
    sim::DeviceOptions options;
    options.timerQuantumMs = c.quantumMs;
    options.timerLatenessMs = c.latenessMs;
    sim::Device device(options);
    int program = device.startKeystrand(L"");
    Macro typing = humanTyping(c.keys, 0x4B53u + static_cast<std::uint32_t>(c.keys));
    const std::vector<Step>& events = typing.steps();
    std::int64_t ceiling = c.quantumMs - 1 + c.latenessMs; // a timer due at t fires by then

    trace::Mark oursFrom = trace::mark(device);
    std::int64_t oursStart = playWithKeystrand(device, program, typing);
    std::vector<std::int64_t> ours = injectionTimes(device, oursFrom);
    std::int64_t oursEnd = trace::firstTime(device, "playback bracket 1", oursFrom);

    trace::Mark naiveFrom = trace::mark(device);
    std::int64_t naiveStart = playNaively(device, program, events);
    std::vector<std::int64_t> naiveTimes = injectionTimes(device, naiveFrom);

    ASSERT_EQ(ours.size(), events.size());
    ASSERT_EQ(naiveTimes.size(), events.size());
    Lateness oursLate = latenessOf(ours, events, oursStart);
    Lateness naiveLate = latenessOf(naiveTimes, events, naiveStart);
    std::printf("%d keys over %.1f s, timer quantum %u ms, lateness %u ms: ours %lld..%lld ms late, last key "
                "%lld ms late; naive last key %lld ms late\n",
                c.keys, events.back().offsetMs / 1000.0, c.quantumMs, c.latenessMs,
                static_cast<long long>(oursLate.least), static_cast<long long>(oursLate.most),
                static_cast<long long>(oursLate.atEnd), static_cast<long long>(naiveLate.atEnd));

    EXPECT_GE(oursLate.least, 0) << "no key before its time";
    EXPECT_LE(oursLate.most, ceiling);
    EXPECT_LE(oursEnd - (oursStart + events.back().offsetMs), ceiling)
        << "the playback ends with its last key";
    // Every naive tick adds at least the timer's lateness to all the keys after it.
    EXPECT_GE(naiveLate.atEnd, static_cast<std::int64_t>(events.size()) * c.latenessMs);
    EXPECT_GT(naiveLate.atEnd, ceiling);
}

INSTANTIATE_TEST_SUITE_P(Playback, TypingOnACoarseTimer,
                         testing::Values(TimingCase{.quantumMs = 10, .latenessMs = 1, .keys = 25},
                                         TimingCase{.quantumMs = 10, .latenessMs = 1, .keys = 300},
                                         TimingCase{.quantumMs = 10, .latenessMs = 1, .keys = 1200},
                                         TimingCase{.quantumMs = 10, .latenessMs = 4, .keys = 300}),
                         [](const testing::TestParamInfo<TimingCase>& info) {
                             return "Quantum" + std::to_string(info.param.quantumMs) + "Late" +
                                    std::to_string(info.param.latenessMs) + "Keys" +
                                    std::to_string(info.param.keys);
                         });

TEST(Playback, CatchesUpAfterABurstAtTheNextPause) {
    sim::DeviceOptions options;
    options.timerQuantumMs = 10;
    options.timerLatenessMs = 1;
    sim::Device device(options);
    int program = device.startKeystrand(L"");
    // Six events 2 ms apart: one per tick, so they cannot keep their spacing.
    Macro burst = Macro(L"\\Windows\\notes.exe")
                      .at(1000)
                      .type(L"abc", {.heldMs = 2, .gapMs = 2})
                      .at(1300)
                      .tap(key::D, 300);
    const std::vector<Step>& events = burst.steps();

    std::int64_t start = playWithKeystrand(device, program, burst);
    std::vector<std::int64_t> times = injectionTimes(device, {});

    ASSERT_EQ(times.size(), events.size());
    std::vector<std::int64_t> late;
    for (std::size_t i = 0; i < times.size(); ++i) {
        late.push_back(times[i] - (start + events[i].offsetMs));
    }
    std::printf("burst of six 2 ms gaps on a 10 ms timer: %lld ms late at its end, %lld and %lld ms after "
                "the pause\n",
                static_cast<long long>(late[5]), static_cast<long long>(late[6]),
                static_cast<long long>(late[7]));
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_GT(late[5], 10) << "the burst outran the timer";
    EXPECT_GE(late[6], 0);
    EXPECT_LE(late[6], 10);
    EXPECT_GE(late[7], 0);
    EXPECT_LE(late[7], 10);
}

} // namespace
