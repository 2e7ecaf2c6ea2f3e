// What the state icon says once a second: which state, which macro plays and how soon its first key comes,
// and which key stops it, in the phone's language; and the state itself, which only its table moves.
#include "app_state_printer.h"
#include "person_support.h"
#include "platform/ids.h"
#include "platform/numbers.h"
#include "ports/sim/device.h"
#include "ports/sim/storage.h"
#include "shell/app_state.h"
#include "trace_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace person;

const std::wstring macroFolder = L"\\Application Data\\Keystrand\\";

// Slow types "ab" into Notes, its first key at 3.5 s after the launch, B held until 5.8 s.
void plantSlow(sim::Device& device) {
    device.storage().writeAll(
        macroFolder + L"Slow.mac",
        sim::Storage::utf16Bytes(L"#2,\\Windows\\notes.exe,3500,65,0,3600,65,2,3700,66,0,"
                                 L"5800,66,2,"));
}

void idle(sim::Device&) {}

void pickerOpen(sim::Device& device) {
    chooseFromMenu(device, "Record");
}

void recording(sim::Device& device) {
    startRecordingIntoNotes(device);
}

// The same, as a person reads the Chinese screen.
void recordingInChinese(sim::Device& device) {
    bringKeystrandToFront(device);
    EXPECT_TRUE(chooseMenuItem(device, "菜单", "录制")) << device.screen();
    selectEntry(device, L"Notes.lnk");
    expectSoftKey(device, "确定");
}

// Played from the menu; the status icon's next tick comes 1 s later, the first key 2.5 s after it.
void firstKeyAway(sim::Device& device) {
    plantSlow(device);
    playFromMenu(device, L"Slow.mac");
    device.wait(1000);
}

void firstKeyGone(sim::Device& device) {
    firstKeyAway(device);
    device.wait(2700);
}

void playedToItsEnd(sim::Device& device) {
    firstKeyAway(device);
    device.wait(5000);
}

// Notes takes 6 s to show its window, and Slow's first key is due at 3.5 s.
void waitsForItsProgram(sim::Device& device) {
    firstKeyAway(device);
    device.wait(3000);
}

struct TipCase {
    const char* name = "";
    void (*walk)(sim::Device& device) = idle;
    std::uint16_t language = 0x0409;
    std::uint32_t notesStartMs = 0; // how long Notes takes to show its window
    std::wstring tip = {};
};

void PrintTo(const TipCase& c, std::ostream* out) {
    *out << c.name;
}

class StateTip : public testing::TestWithParam<TipCase> {};

TEST_P(StateTip, SaysWhatKeystrandDoesAndWhichKeyStopsIt) {
    const TipCase& c = GetParam();
    sim::DeviceOptions options;
    options.language = c.language;
    options.startDelays = {{"notes", c.notesStartMs}};
    sim::Device device(options);
    device.startKeystrand(L"");
    device.wait(1000);
    c.walk(device);
    device.wait(1000 - device.now() % 1000); // the next tick of the status icon
    EXPECT_EQ(device.stateTip(), c.tip);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    StateIcon, StateTip,
    testing::Values(
        TipCase{.name = "Idle", .tip = L"Keystrand: idle"},
        TipCase{.name = "PickerOpen", .walk = pickerOpen, .tip = L"Keystrand: choosing a program"},
        TipCase{.name = "Recording", .walk = recording, .tip = L"Keystrand: recording. End ends it."},
        TipCase{.name = "FirstKeyAway", .walk = firstKeyAway,
                .tip = L"Playing Slow: first key in 2 s. End stops."},
        TipCase{.name = "WaitsForItsProgram", .walk = waitsForItsProgram, .notesStartMs = 6000,
                .tip = L"Playing Slow: waiting for its program. End stops."},
        TipCase{.name = "FirstKeyGone", .walk = firstKeyGone, .tip = L"Keystrand: playing Slow. End stops."},
        TipCase{.name = "PlayedToItsEnd", .walk = playedToItsEnd, .tip = L"Keystrand: idle"},
        TipCase{.name = "RecordingInChinese", .walk = recordingInChinese, .language = 0x0804,
                .tip = L"Keystrand：正在录制。按 结束键 结束。"}),
    [](const testing::TestParamInfo<TipCase>& info) { return std::string(info.param.name); });
// clang-format on

// A change that the state's table does not hold is a fault that the trace shows, and the state stays.
TEST(StateTable, RefusesAChangeItDoesNotHold) {
    sim::Device device;
    int program = device.startKeystrand(L"");
    trace::Mark before = trace::mark(device);
    ApplicationState after = Playing;
    device.runOn(program, [&] { after = enterState(StateEvent::RecordingEnded); });
    EXPECT_EQ(after, Idle);
    EXPECT_EQ(trace::count(device, "keystrand#1 state fault: Idle takes no recording ended", before), 1);
    device.runOn(program, [&] { after = enterState(StateEvent::PlaybackStarts); });
    EXPECT_EQ(after, Playing);
    EXPECT_EQ(trace::count(device, "keystrand#1 state Idle -> Playing on playback starts", before), 1);
    device.runOn(program, [&] { enterState(StateEvent::PlaybackEnded); });
}

} // namespace
