// A second start with a macro path while the first Keystrand is busy, and the end of an auto-play run: what
// plays, that no key stays held, whether the program closes, and that a recording is not lost.
#include "person_support.h"
#include "platform/numbers.h"
#include "ports/sim/device.h"
#include "ports/sim/storage.h"
#include "trace_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace person;

const std::wstring macroFolder = L"\\Application Data\\Keystrand\\";

void writeMacro(sim::Device& device, const std::wstring& name, const std::wstring& text) {
    device.storage().writeAll(macroFolder + name, sim::Storage::utf16Bytes(text));
}

// ---- The table.

// The first macro holds Shift from 100 to 800 ms and types F inside it.
const std::wstring firstMacro = L"#2,\\Windows\\notes.exe,100,16,0,200,70,0,250,70,2,800,16,2,";
// The one handed over: b.
const std::wstring secondMacro = L"#2,\\Windows\\notes.exe,100,66,0,150,66,2,";

void nothing(sim::Device&) {}

struct BusyCase {
    const char* name = "";
    bool firstStartedWithPath = true;
    std::uint32_t busyAtMs = 0;                     // after the first start: the first macro ends at 800
    void (*getBusy)(sim::Device& device) = nothing; // what the user does then
    std::uint32_t secondStartAfterMs = 0;           // after getting busy
    std::vector<std::uint32_t> codesPlayed = {};    // injected from the second start on
    bool closes = false;                            // one second after the second macro's last key
    void (*finish)(sim::Device& device) = nothing;  // what the user does after the second macro
    bool recordingSaved = false;
    const wchar_t* secondText = nullptr; // the macro handed over, when not the usual one
};

void PrintTo(const BusyCase& c, std::ostream* out) {
    *out << c.name;
}

// The played macro's program came to the front: Keystrand's entry brings the save dialog back.
void saveAsKept(sim::Device& device) {
    bringKeystrandToFront(device);
    device.typeText(L"Kept");
    expectSoftKey(device, "OK");
}

void answerNotice(sim::Device& device) {
    ASSERT_TRUE(device.pendingMessageBox().has_value()) << "no notice";
    device.queueAnswer(msgbox::AnswerOk);
}

class SecondStartWhileBusy : public testing::TestWithParam<BusyCase> {};

TEST_P(SecondStartWhileBusy, PlaysHoldsNoKeyClosesOnlyWhenIdleAndLosesNoRecording) {
    const BusyCase& c = GetParam();
    sim::Device device;
    writeMacro(device, L"First.mac", firstMacro);
    writeMacro(device, L"Second.mac", c.secondText != nullptr ? c.secondText : secondMacro);
    int program = device.startKeystrand(c.firstStartedWithPath ? macroFolder + L"First.mac" : L"");

    device.wait(c.busyAtMs);
    c.getBusy(device);
    device.wait(c.secondStartAfterMs);
    ASSERT_TRUE(device.isRunning(program)) << "closed while busy";
    std::int64_t secondStart = static_cast<std::int64_t>(device.now());
    device.open(macroFolder + L"Second.mac");
    device.wait(3000);
    c.finish(device);
    device.wait(3000);

    std::vector<trace::Key> played = trace::injectedFrom(device, secondStart);
    std::int64_t lastKey = played.empty() ? -1 : played.back().time;
    EXPECT_EQ(trace::codes(played), c.codesPlayed);
    EXPECT_TRUE(trace::stillHeld(device).empty())
        << "a key stays held: " << *trace::stillHeld(device).begin();
    // The program that got a press got its release too, whatever came to the front in between.
    std::set<std::uint32_t> heldInNotes = trace::stillDown(trace::notesKeys(device));
    EXPECT_TRUE(heldInNotes.empty()) << "Notes never got the release of " << *heldInNotes.begin();
    if (c.closes) {
        // A second after the last key, or after the notice that said why nothing played.
        std::int64_t closedAfter =
            std::max(lastKey, trace::lastTimeStartingWith(device, "message box answer"));
        EXPECT_FALSE(device.isRunning(program));
        EXPECT_EQ(trace::firstTime(device, "exit keystrand#1 code 0"), closedAfter + 1000);
    } else {
        EXPECT_TRUE(device.isRunning(program));
        EXPECT_EQ(trace::firstTime(device, "exit keystrand#1 code 0"), -1);
    }
    EXPECT_EQ(device.storage().exists(macroFolder + L"Kept.mac"), c.recordingSaved);
    if (c.recordingSaved) {
        ASSERT_TRUE(device.storage().readAll(macroFolder + L"Kept.mac").has_value());
        std::wstring text = trace::fileText(device, macroFolder + L"Kept.mac");
        EXPECT_NE(text.find(L",65,0,"), std::wstring::npos) << "the typed a is in the saved macro";
        EXPECT_NE(text.find(L",65,2,"), std::wstring::npos);
        EXPECT_EQ(text.find(L",66,"), std::wstring::npos) << "nothing of the played macro is in it";
    }
}

INSTANTIATE_TEST_SUITE_P(
    AutoPlay, SecondStartWhileBusy,
    testing::Values(
        BusyCase{
            .name = "Idle", .firstStartedWithPath = false, .busyAtMs = 100, .codesPlayed = {key::B, key::B}},
        BusyCase{.name = "Picker",
                 .busyAtMs = 900,
                 .getBusy =
                     [](sim::Device& device) {
                         bringKeystrandToFront(device);
                         chooseFromMenu(device, "Record");
                     },
                 .secondStartAfterMs = 2000,
                 .codesPlayed = {key::B, key::B}},
        // Play during a recording ends it without saving, as it always did; the run stays.
        BusyCase{.name = "Recording",
                 .busyAtMs = 900,
                 .getBusy = startRecordingIntoNotes,
                 .secondStartAfterMs = 2000,
                 .codesPlayed = {},
                 .finish = answerNotice},
        BusyCase{.name = "SaveDialog",
                 .busyAtMs = 900,
                 .getBusy =
                     [](sim::Device& device) {
                         startRecordingIntoNotes(device);
                         device.pressKey(key::End);
                     },
                 .secondStartAfterMs = 2000,
                 .codesPlayed = {key::B, key::B},
                 .finish = saveAsKept,
                 .recordingSaved = true},
        BusyCase{.name = "About",
                 .busyAtMs = 900,
                 .getBusy =
                     [](sim::Device& device) {
                         bringKeystrandToFront(device);
                         chooseFromMenu(device, "About");
                     },
                 .secondStartAfterMs = 2000,
                 .codesPlayed = {key::B, key::B}},
        BusyCase{.name = "DeleteDialog",
                 .busyAtMs = 900,
                 .getBusy =
                     [](sim::Device& device) {
                         bringKeystrandToFront(device);
                         chooseFromMenu(device, "Delete");
                     },
                 .secondStartAfterMs = 2000,
                 .codesPlayed = {key::B, key::B}},
        // Shift is down when the second macro takes over: it is released first.
        BusyCase{.name = "PlayingMidKey",
                 .busyAtMs = 500,
                 .codesPlayed = {key::Shift, key::B, key::B},
                 .closes = true},
        BusyCase{.name = "AutoExitPause", .busyAtMs = 1300, .codesPlayed = {key::B, key::B}, .closes = true},
        // The handed-over macro's program cannot start: Shift is released, nothing is typed anywhere, the
        // notice says so, and the run ends a second after it.
        BusyCase{.name = "TargetCannotStart",
                 .busyAtMs = 500,
                 .codesPlayed = {key::Shift},
                 .closes = true,
                 .finish = answerNotice,
                 .secondText = L"#2,\\Windows\\missing.exe,100,66,0,150,66,2,"}),
    [](const testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.name); });

} // namespace
