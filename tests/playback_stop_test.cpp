// End stops a playback: at once, with every held key released, wherever the playback is and whatever runs
// beside it. Only the user's End counts.
#include "person_support.h"
#include "platform/numbers.h"
#include "ports/sim/device.h"
#include "ports/sim/storage.h"
#include "shell/app_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace person;

const std::wstring macroFolder = L"\\Application Data\\Keystrand\\";

struct Event {
    std::int64_t offsetMs;
    std::uint32_t code;
    bool down;
};

// Shift held from 50 ms to 2150 ms; A to J typed under it, one every 200 ms from 100 ms; with an End of the
// macro's own at 560 ms when asked.
std::vector<Event> longMacro(bool withInjectedEnd) {
    std::vector<Event> events{{50, 16, true}};
    for (std::uint32_t i = 0; i < 10; ++i) {
        events.push_back({100 + 200 * i, 65 + i, true});
        events.push_back({200 + 200 * i, 65 + i, false});
        if (withInjectedEnd && i == 2) {
            events.push_back({560, key::End, true});
            events.push_back({570, key::End, false});
        }
    }
    events.push_back({2150, 16, false});
    return events;
}

std::wstring macroText(const std::vector<Event>& events) {
    std::wstring text = L"#2,\\Windows\\notes.exe,";
    for (const Event& e : events) {
        text += std::to_wstring(e.offsetMs) + L"," + std::to_wstring(e.code) + (e.down ? L",0," : L",2,");
    }
    return text;
}

std::vector<std::uint32_t> codesFrom(const std::vector<Event>& events, std::int64_t fromMs) {
    std::vector<std::uint32_t> codes;
    for (const Event& e : events) {
        if (e.offsetMs >= fromMs) {
            codes.push_back(e.code);
        }
    }
    return codes;
}

int traced(const sim::Device& device, const std::string& event) {
    return static_cast<int>(std::count_if(device.trace().begin(), device.trace().end(),
                                          [&](const std::string& line) { return line.ends_with(event); }));
}

constexpr std::int64_t played = -1; // codesAfterEnd: the macro's own records from End on, as if no End came

struct StopCase {
    const char* name;
    bool autoPlay;        // started with the macro's path; else handed to a running Keystrand
    bool injectedEnd;     // the macro holds an End of its own
    bool hookInstallable; // the phone lets a hook in
    void (*before)(sim::Device& device);
    ApplicationState stateBeforeEnd;
    bool userPressesEnd;
    std::uint32_t endAtMs; // after the playback's start
    std::vector<std::uint32_t> codesAfterEnd;
    std::int64_t codesFrom;  // or played: the macro's own records from this offset on
    bool endReachesThePhone; // the phone acts on End (it goes home)
    int hooksInstalled;
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

void nothing(sim::Device&) {}

void cancelPickerMidway(sim::Device& device) {
    device.wait(200);
    bringKeystrandToFront(device);
    chooseFromMenu(device, "Record");
    expectSoftKey(device, "Cancel");
}

void recordMidway(sim::Device& device) {
    device.wait(200);
    startRecordingIntoNotes(device);
}

class EndKey : public testing::TestWithParam<StopCase> {};

TEST_P(EndKey, StopsThePlaybackAtOnceAndLeavesNoKeyHeld) {
    const StopCase& c = GetParam();
    sim::DeviceOptions options;
    options.hookInstallable = c.hookInstallable;
    sim::Device device(options);
    std::vector<Event> events = longMacro(c.injectedEnd);
    device.storage().writeAll(macroFolder + L"Long.mac", sim::Storage::utf16Bytes(macroText(events)));
    int program = 0;
    if (c.autoPlay) {
        program = device.startKeystrand(macroFolder + L"Long.mac");
    } else {
        program = device.startKeystrand(L"");
        device.open(macroFolder + L"Long.mac");
    }
    std::int64_t start = traceTime(device, "playback bracket 0");
    ASSERT_GE(start, 0);

    c.before(device);
    device.wait(static_cast<std::uint32_t>(
        std::max<std::int64_t>(0, start + c.endAtMs - static_cast<std::int64_t>(device.now()))));
    std::int32_t state = Idle;
    device.runOn(program, [&] { state = appState.state; });
    EXPECT_EQ(state, c.stateBeforeEnd);
    std::int64_t endPressed = static_cast<std::int64_t>(device.now());
    int homesBefore = traced(device, " home");
    if (c.userPressesEnd) {
        device.keyDown(key::End);
        device.wait(80);
        device.keyUp(key::End);
    }
    device.wait(4000);

    std::vector<std::uint32_t> codes;
    for (const Injected& key : injectedFrom(device, endPressed)) {
        codes.push_back(key.code);
        if (!c.endReachesThePhone) {
            EXPECT_EQ(key.time, endPressed) << "only the held keys' releases, at once";
        }
    }
    EXPECT_EQ(codes, c.codesFrom == played ? c.codesAfterEnd : codesFrom(events, c.codesFrom));
    EXPECT_TRUE(stillHeld(device).empty()) << "a key stays held: " << *stillHeld(device).begin();
    EXPECT_EQ(traced(device, " home") > homesBefore, c.endReachesThePhone);
    EXPECT_EQ(traced(device, " playback bracket 1"), 1);
    EXPECT_EQ(traced(device, "hook installed by keystrand#1"), c.hooksInstalled) << "installed once";
    EXPECT_EQ(traced(device, " hook removed"), c.hooksInstalled);
    if (!c.hookInstallable) {
        EXPECT_EQ(traced(device, " hook not installed by keystrand#1"), 1) << "the trace says so";
    }
    if (c.autoPlay) {
        std::int64_t ended = c.endReachesThePhone ? injectedFrom(device, 0).back().time : endPressed;
        EXPECT_EQ(traceTime(device, "exit keystrand#1 code 0"), ended + 1000);
    } else {
        ASSERT_TRUE(device.isRunning(program));
        device.runOn(program, [&] { state = appState.state; });
        EXPECT_EQ(state, Idle);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Playback, EndKey,
    testing::Values(
        StopCase{"AtTheFirstKey", true, false, true, nothing, Playing, true, 60, {16}, played, false, 1},
        StopCase{
            "MidKeyWithKeysHeld", true, false, true, nothing, Playing, true, 550, {67, 16}, played, false, 1},
        // The playback is over and the hook gone: End is the phone's again.
        StopCase{"InTheAutoExitPause", true, false, true, nothing, Idle, true, 2600, {}, played, true, 1},
        StopCase{"InjectedByTheMacroItself", false, true, true, nothing, Playing, false, 0, {}, 0, true, 1},
        StopCase{"HookCannotBeInstalled", false, false, false, nothing, Playing, true, 550, {}, 600, true, 0},
        // Keystrand's coming forward for Record stopped the playback already: End only ends the recording.
        StopCase{"RecordingStartedMidway",
                 false,
                 false,
                 true,
                 recordMidway,
                 Recording,
                 true,
                 550,
                 {},
                 played,
                 false,
                 2},
        // Keystrand's coming forward stopped the playback and took its hook: End is the phone's.
        StopCase{"PickerCancelledMidway",
                 false,
                 false,
                 true,
                 cancelPickerMidway,
                 Idle,
                 true,
                 550,
                 {},
                 played,
                 true,
                 1}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

} // namespace
