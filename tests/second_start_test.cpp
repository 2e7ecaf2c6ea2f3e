// A second start with a macro path while the first Keystrand is busy, and the end of an auto-play run: what
// plays, that no key stays held, whether the program closes, and that a recording is not lost.
#include "person_support.h"
#include "platform/numbers.h"
#include "ports/sim/device.h"
#include "ports/sim/storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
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

struct BusyCase {
    const char* name;
    bool firstStartedWithPath;
    std::uint32_t busyAtMs;                 // after the first start: the first macro ends at 800
    void (*getBusy)(sim::Device& device);   // what the user does then
    std::uint32_t secondStartAfterMs;       // after getting busy
    std::vector<std::uint32_t> codesPlayed; // injected from the second start on
    bool closes;                            // one second after the second macro's last key
    void (*finish)(sim::Device& device);    // what the user does after the second macro
    bool recordingSaved;
    const wchar_t* secondText = nullptr; // the macro handed over, when not the usual one
};

void PrintTo(const BusyCase& c, std::ostream* out) {
    *out << c.name;
}

void nothing(sim::Device&) {}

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

    std::vector<std::uint32_t> codes;
    std::int64_t lastKey = -1;
    for (const Injected& key : injectedFrom(device, secondStart)) {
        codes.push_back(key.code);
        lastKey = key.time;
    }
    EXPECT_EQ(codes, c.codesPlayed);
    EXPECT_TRUE(stillHeld(device).empty()) << "a key stays held: " << *stillHeld(device).begin();
    // The program that got a press got its release too, whatever came to the front in between.
    std::set<std::string> heldInNotes;
    for (const std::string& line : device.notesKeys()) {
        std::istringstream in(line);
        std::string time, code, direction;
        in >> time >> code >> direction;
        if (direction == "down") {
            heldInNotes.insert(code);
        } else {
            heldInNotes.erase(code);
        }
    }
    EXPECT_TRUE(heldInNotes.empty()) << "Notes never got the release of " << *heldInNotes.begin();
    if (c.closes) {
        // A second after the last key, or after the notice that said why nothing played.
        std::int64_t closedAfter = std::max(lastKey, lastTraceTime(device, "message box answer"));
        EXPECT_FALSE(device.isRunning(program));
        EXPECT_EQ(traceTime(device, "exit keystrand#1 code 0"), closedAfter + 1000);
    } else {
        EXPECT_TRUE(device.isRunning(program));
        EXPECT_EQ(traceTime(device, "exit keystrand#1 code 0"), -1);
    }
    EXPECT_EQ(device.storage().exists(macroFolder + L"Kept.mac"), c.recordingSaved);
    if (c.recordingSaved) {
        auto bytes = device.storage().readAll(macroFolder + L"Kept.mac");
        ASSERT_TRUE(bytes.has_value());
        std::wstring text;
        for (std::size_t i = 0; i + 1 < bytes->size(); i += 2) {
            text.push_back(static_cast<wchar_t>((*bytes)[i] | ((*bytes)[i + 1] << 8)));
        }
        EXPECT_NE(text.find(L",65,0,"), std::wstring::npos) << "the typed a is in the saved macro";
        EXPECT_NE(text.find(L",65,2,"), std::wstring::npos);
        EXPECT_EQ(text.find(L",66,"), std::wstring::npos) << "nothing of the played macro is in it";
    }
}

INSTANTIATE_TEST_SUITE_P(
    AutoPlay, SecondStartWhileBusy,
    testing::Values(
        BusyCase{"Idle", false, 100, nothing, 0, {66, 66}, false, nothing, false},
        BusyCase{"Picker",
                 true,
                 900,
                 [](sim::Device& device) {
                     bringKeystrandToFront(device);
                     chooseFromMenu(device, "Record");
                 },
                 2000,
                 {66, 66},
                 false,
                 nothing,
                 false},
        // Play during a recording ends it without saving, as it always did; the run stays.
        BusyCase{"Recording", true, 900, startRecordingIntoNotes, 2000, {}, false, answerNotice, false},
        BusyCase{"SaveDialog",
                 true,
                 900,
                 [](sim::Device& device) {
                     startRecordingIntoNotes(device);
                     device.pressKey(key::End);
                 },
                 2000,
                 {66, 66},
                 false,
                 saveAsKept,
                 true},
        BusyCase{"About",
                 true,
                 900,
                 [](sim::Device& device) {
                     bringKeystrandToFront(device);
                     chooseFromMenu(device, "About");
                 },
                 2000,
                 {66, 66},
                 false,
                 nothing,
                 false},
        BusyCase{"DeleteDialog",
                 true,
                 900,
                 [](sim::Device& device) {
                     bringKeystrandToFront(device);
                     chooseFromMenu(device, "Delete");
                 },
                 2000,
                 {66, 66},
                 false,
                 nothing,
                 false},
        // Shift is down when the second macro takes over: it is released first.
        BusyCase{"PlayingMidKey", true, 500, nothing, 0, {16, 66, 66}, true, nothing, false},
        BusyCase{"AutoExitPause", true, 1300, nothing, 0, {66, 66}, true, nothing, false},
        // The handed-over macro's program cannot start: Shift is released, nothing is typed anywhere, the
        // notice says so, and the run ends a second after it.
        BusyCase{"TargetCannotStart",
                 true,
                 500,
                 nothing,
                 0,
                 {16},
                 true,
                 answerNotice,
                 false,
                 L"#2,\\Windows\\missing.exe,100,66,0,150,66,2,"}),
    [](const testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.name); });

} // namespace
