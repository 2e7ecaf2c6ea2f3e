// End stops a playback: at once, with every held key released, wherever the playback is and whatever runs
// beside it. Only the user's End counts.
#include "macro_builder.h"
#include "person_support.h"
#include "platform/numbers.h"
#include "ports/sim/device.h"
#include "ports/sim/storage.h"
#include "shell/app_state.h"
#include "trace_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace person;

const std::wstring macroFolder = L"\\Application Data\\Keystrand\\";

using macros::Macro;

// Shift held from 50 ms to 2150 ms; A to J typed under it, one every 200 ms from 100 ms; with an End of the
// macro's own at 560 ms when asked, written after C's release as a hand-edited file may hold it.
Macro longMacro(bool withInjectedEnd) {
    const macros::Pace pace{.heldMs = 100, .gapMs = 100};
    Macro macro(L"\\Windows\\notes.exe");
    macro.at(50).press(key::Shift).after(50).type(L"abc", pace);
    if (withInjectedEnd) {
        macro.at(560).tap(key::End, 10);
    }
    return macro.at(700).type(L"defghij", pace).after(150).release(key::Shift);
}

std::vector<std::uint32_t> codesFrom(const Macro& macro, std::int64_t fromMs) {
    std::vector<std::uint32_t> codes;
    for (const macros::Step& step : macro.steps()) {
        if (step.offsetMs >= fromMs) {
            codes.push_back(step.code);
        }
    }
    return codes;
}

constexpr std::int64_t played = -1; // codesAfterEnd: the macro's own records from End on, as if no End came

void nothing(sim::Device&) {}

struct StopCase {
    const char* name = "";
    bool autoPlay = false;       // started with the macro's path; else handed to a running Keystrand
    bool injectedEnd = false;    // the macro holds an End of its own
    bool hookInstallable = true; // the phone lets a hook in
    void (*before)(sim::Device& device) = nothing;
    ApplicationState stateBeforeEnd = Playing;
    bool userPressesEnd = true;
    std::uint32_t endAtMs = 550; // after the playback's start
    std::vector<std::uint32_t> codesAfterEnd = {};
    std::int64_t codesFrom = played; // the macro's own records from this offset on; played: codesAfterEnd
    bool endReachesThePhone = false; // the phone acts on End (it goes home)
    int hooksInstalled = 1;
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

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
    Macro macro = longMacro(c.injectedEnd);
    macro.writeAs(device, L"Long");
    int program = 0;
    if (c.autoPlay) {
        program = device.startKeystrand(macroFolder + L"Long.mac");
    } else {
        program = device.startKeystrand(L"");
        device.open(macroFolder + L"Long.mac");
    }
    std::int64_t start = trace::firstTime(device, "playback bracket 0");
    ASSERT_GE(start, 0);

    c.before(device);
    device.wait(static_cast<std::uint32_t>(
        std::max<std::int64_t>(0, start + c.endAtMs - static_cast<std::int64_t>(device.now()))));
    ApplicationState state = Idle;
    device.runOn(program, [&] { state = appState.state; });
    EXPECT_EQ(state, c.stateBeforeEnd);
    std::int64_t endPressed = static_cast<std::int64_t>(device.now());
    int homesBefore = trace::count(device, "home");
    if (c.userPressesEnd) {
        device.keyDown(key::End);
        device.wait(80);
        device.keyUp(key::End);
    }
    device.wait(4000);

    std::vector<std::uint32_t> codes;
    for (const trace::Key& key : trace::injectedFrom(device, endPressed)) {
        codes.push_back(key.code);
        if (!c.endReachesThePhone) {
            EXPECT_EQ(key.time, endPressed) << "only the held keys' releases, at once";
        }
    }
    EXPECT_EQ(codes, c.codesFrom == played ? c.codesAfterEnd : codesFrom(macro, c.codesFrom));
    EXPECT_TRUE(trace::stillHeld(device).empty())
        << "a key stays held: " << *trace::stillHeld(device).begin();
    EXPECT_EQ(trace::count(device, "home") > homesBefore, c.endReachesThePhone);
    EXPECT_EQ(trace::count(device, "playback bracket 1"), 1);
    EXPECT_EQ(trace::count(device, "hook installed by keystrand#1"), c.hooksInstalled) << "installed once";
    EXPECT_EQ(trace::count(device, "hook removed"), c.hooksInstalled);
    if (!c.hookInstallable) {
        EXPECT_EQ(trace::count(device, "hook not installed by keystrand#1"), 1) << "the trace says so";
    }
    if (c.autoPlay) {
        std::int64_t ended = c.endReachesThePhone ? trace::injected(device).back().time : endPressed;
        EXPECT_EQ(trace::firstTime(device, "exit keystrand#1 code 0"), ended + 1000);
    } else {
        ASSERT_TRUE(device.isRunning(program));
        device.runOn(program, [&] { state = appState.state; });
        EXPECT_EQ(state, Idle);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Playback, EndKey,
    testing::Values(
        StopCase{.name = "AtTheFirstKey", .autoPlay = true, .endAtMs = 60, .codesAfterEnd = {key::Shift}},
        StopCase{.name = "MidKeyWithKeysHeld", .autoPlay = true, .codesAfterEnd = {key::C, key::Shift}},
        // The playback is over and the hook gone: End is the phone's again.
        StopCase{.name = "InTheAutoExitPause",
                 .autoPlay = true,
                 .stateBeforeEnd = Idle,
                 .endAtMs = 2600,
                 .endReachesThePhone = true},
        StopCase{.name = "InjectedByTheMacroItself",
                 .injectedEnd = true,
                 .userPressesEnd = false,
                 .endAtMs = 0,
                 .codesFrom = 0,
                 .endReachesThePhone = true},
        StopCase{.name = "HookCannotBeInstalled",
                 .hookInstallable = false,
                 .codesFrom = 600,
                 .endReachesThePhone = true,
                 .hooksInstalled = 0},
        // Keystrand's coming forward for Record stopped the playback already: End only ends the recording.
        StopCase{.name = "RecordingStartedMidway",
                 .before = recordMidway,
                 .stateBeforeEnd = Recording,
                 .hooksInstalled = 2},
        // Keystrand's coming forward stopped the playback and took its hook: End is the phone's.
        StopCase{.name = "PickerCancelledMidway",
                 .before = cancelPickerMidway,
                 .stateBeforeEnd = Idle,
                 .endReachesThePhone = true}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

} // namespace
