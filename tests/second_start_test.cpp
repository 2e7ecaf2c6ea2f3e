// A second start with a macro path while the first Keystrand is busy, and the end of an auto-play run: what
// plays, that no key stays held, whether the program closes, and that a recording is not lost.
#include "macro_builder.h"
#include "person_support.h"
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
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
using macros::intoNotes;
using macros::Macro;

const std::wstring macroFolder = L"\\Application Data\\Keystrand\\";

// ---- The table.

// The first macro holds Shift from 100 to 800 ms and types F inside it.
const Macro firstMacro =
    intoNotes().at(100).press(key::Shift).after(100).type(L"f", {.heldMs = 50}).at(800).release(key::Shift);
// The one handed over: b.
Macro typesB(const std::wstring& program) {
    return Macro(program).at(100).type(L"b", {.heldMs = 50});
}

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
    const wchar_t* secondProgram = L"\\Windows\\notes.exe"; // where the macro handed over types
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
    firstMacro.writeAs(device, L"First");
    typesB(c.secondProgram).writeAs(device, L"Second");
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
                 .secondProgram = L"\\Windows\\missing.exe"}),
    [](const testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// ---- Two hand-overs close together: each Play plays the macro that its start named, in order.

// a into Notes and b into Calculator, each first key 300 ms after its launch.
const Macro aIntoNotes = intoNotes().at(300).type(L"a", {.heldMs = 50});
const Macro bIntoCalculator = Macro(L"\\Windows\\calc.exe").at(300).type(L"b", {.heldMs = 50});

// The running Keystrand shows a notice: the macro chosen from its menu has lost its program.
void noticeOpen(sim::Device& device) {
    Macro(L"\\Windows\\gone.exe").at(100).press(key::H).writeAs(device, L"Gone");
    playFromMenu(device, L"Gone.mac");
    ASSERT_TRUE(device.pendingMessageBox().has_value());
}

struct TwoStartsCase {
    const char* name = "";
    void (*before)(sim::Device& device) = nothing; // what the running Keystrand shows
    // Keystrand's main thread is held this long when the first start comes, as a slow call into the
    // system holds it on a PC.
    std::uint32_t busyMs = 0;
    std::uint32_t apartMs = 0; // from the first start to the second
};

void PrintTo(const TwoStartsCase& c, std::ostream* out) {
    *out << c.name;
}

class TwoHandOvers : public testing::TestWithParam<TwoStartsCase> {};

TEST_P(TwoHandOvers, EachPlaysTheMacroItNamedInOrder) {
    const TwoStartsCase& c = GetParam();
    sim::Device device;
    aIntoNotes.writeAs(device, L"A");
    bIntoCalculator.writeAs(device, L"B");
    int program = device.startKeystrand(L"");
    c.before(device);
    trace::Mark traceMark = trace::mark(device);
    std::int64_t firstStart = static_cast<std::int64_t>(device.now());
    if (c.busyMs > 0) {
        device.runOn(program, [&] { platform::sleep(c.busyMs); });
    }
    device.open(macroFolder + L"A.mac");
    device.wait(c.apartMs);
    device.open(macroFolder + L"B.mac");
    device.wait(3000);
    if (device.pendingMessageBox()) {
        device.queueAnswer(msgbox::AnswerOk);
        device.wait(100);
    }

    // A's program starts for A's Play, then B's for B's, and B, which took A's place, types its keys.
    std::vector<std::string> started;
    for (const trace::Line& line : trace::lines(device, traceMark)) {
        if (line.event.starts_with("start ") && !line.event.starts_with("start keystrand")) {
            started.push_back(line.event);
        }
    }
    EXPECT_EQ(started, (std::vector<std::string>{"start notes", "start calc"}));
    EXPECT_EQ(trace::codes(trace::injectedFrom(device, firstStart)),
              (std::vector<std::uint32_t>{key::B, key::B}));
    EXPECT_EQ(device.notesText(), L"");
    // Each start hands over and ends as soon as the running Keystrand has its path: a notice open there
    // holds neither.
    for (int later : {2, 3}) {
        std::string name = "keystrand#" + std::to_string(later);
        std::int64_t startedAt = -1;
        for (const trace::Line& line : trace::lines(device, traceMark)) {
            if (startedAt < 0 && line.event.starts_with("start " + name)) {
                startedAt = line.time;
            }
        }
        std::int64_t endedAt = trace::firstTime(device, "exit " + name + " code 0");
        ASSERT_GE(startedAt, 0) << name;
        EXPECT_GE(endedAt, startedAt) << name;
        EXPECT_LE(endedAt - startedAt, static_cast<std::int64_t>(c.busyMs)) << name;
    }
    EXPECT_TRUE(device.isRunning(program));
}

INSTANTIATE_TEST_SUITE_P(
    HandOver, TwoHandOvers,
    testing::Values(TwoStartsCase{.name = "SameTick"},
                    TwoStartsCase{.name = "FourteenMsApart", .apartMs = 14},
                    TwoStartsCase{.name = "SameTickWhileKeystrandIsBusy", .busyMs = 30},
                    TwoStartsCase{.name = "FourteenMsApartWhileKeystrandIsBusy", .busyMs = 30, .apartMs = 14},
                    TwoStartsCase{.name = "WhileANoticeIsOpen", .before = noticeOpen, .apartMs = 14}),
    [](const testing::TestParamInfo<TwoStartsCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// ---- A shortcut on the command line is followed to its macro; one that leads to none is refused, named,
// and the macro to play is left as it was.

const std::wstring settingsKey = L"HKCU\\Software\\Wendmoor\\Keystrand";
const std::wstring startMenu = L"\\Windows\\Start Menu\\";
const std::wstring unreadable = L"This macro could not be read: ";

std::wstring storedMacroFile(sim::Device& device) {
    std::wstring text = trace::valueText(device, settingsKey, registry::MacroFileValue).value_or(L"<none>");
    if (!text.empty() && text.back() == 0) {
        text.pop_back();
    }
    return text;
}

struct ShortcutLineCase {
    const char* name = "";
    std::vector<std::pair<std::wstring, std::wstring>> shortcuts = {}; // planted: path, target
    bool keystrandRunning = false; // the command line reaches a second start
    std::wstring commandLine = {};
    std::wstring notesShow = {};
    std::wstring notice = {}; // empty: none
    std::wstring macroFileAfter = {};
};

void PrintTo(const ShortcutLineCase& c, std::ostream* out) {
    *out << c.name;
}

class ShortcutOnTheCommandLine : public testing::TestWithParam<ShortcutLineCase> {};

TEST_P(ShortcutOnTheCommandLine, PlaysTheMacroItLeadsToOrSaysItCouldNotBeRead) {
    const ShortcutLineCase& c = GetParam();
    sim::Device device;
    for (const auto& [path, target] : c.shortcuts) {
        device.storage().writeAll(path,
                                  sim::Storage::utf16Bytes(std::to_wstring(target.size()) + L"#" + target));
    }
    std::vector<std::uint8_t> reply = sim::Storage::utf16Bytes(macroFolder + L"Reply.mac");
    reply.insert(reply.end(), {0, 0});
    device.storage().setValue(settingsKey, registry::MacroFileValue, registry::StringType, reply);
    if (c.keystrandRunning) {
        device.startKeystrand(L"");
    }
    device.startKeystrand(c.commandLine);
    device.wait(2000);
    if (c.notice.empty()) {
        EXPECT_FALSE(device.pendingMessageBox().has_value()) << "a notice where none was due";
    } else {
        ASSERT_TRUE(device.pendingMessageBox().has_value());
        EXPECT_EQ(device.pendingMessageBox()->text, c.notice);
        device.queueAnswer(msgbox::AnswerOk);
        device.wait(2000);
    }
    EXPECT_EQ(device.notesText(), c.notesShow);
    EXPECT_EQ(storedMacroFile(device), c.macroFileAfter);
}

const std::wstring greeting = L"\\Application Data\\Keystrand\\Greeting.mac";
const std::wstring replyMacro = L"\\Application Data\\Keystrand\\Reply.mac";

INSTANTIATE_TEST_SUITE_P(
    Startup, ShortcutOnTheCommandLine,
    testing::Values(ShortcutLineCase{.name = "AMacrosShortcut",
                                     .commandLine = startMenu + L"Greeting.lnk",
                                     .notesShow = L"hi",
                                     .macroFileAfter = greeting},
                    ShortcutLineCase{.name = "AMacrosShortcutInQuotes",
                                     .commandLine = L"\"" + startMenu + L"Greeting.lnk\"",
                                     .notesShow = L"hi",
                                     .macroFileAfter = greeting},
                    ShortcutLineCase{.name = "AShortcutToAMacrosShortcut",
                                     .shortcuts = {{startMenu + L"Via.lnk", startMenu + L"Greeting.lnk"}},
                                     .commandLine = startMenu + L"Via.lnk",
                                     .notesShow = L"hi",
                                     .macroFileAfter = greeting},
                    ShortcutLineCase{.name = "AMacrosShortcutHandedOver",
                                     .keystrandRunning = true,
                                     .commandLine = startMenu + L"Greeting.lnk",
                                     .notesShow = L"hi",
                                     .macroFileAfter = greeting},
                    ShortcutLineCase{.name = "AMissingShortcut",
                                     .commandLine = startMenu + L"Gone.lnk",
                                     .notice = unreadable + startMenu + L"Gone.lnk",
                                     .macroFileAfter = replyMacro},
                    ShortcutLineCase{.name = "AMissingShortcutHandedOver",
                                     .keystrandRunning = true,
                                     .commandLine = startMenu + L"Gone.lnk",
                                     .notice = unreadable + startMenu + L"Gone.lnk",
                                     .macroFileAfter = replyMacro},
                    ShortcutLineCase{.name = "ALoopOfShortcuts",
                                     .shortcuts = {{startMenu + L"A.lnk", startMenu + L"B.lnk"},
                                                   {startMenu + L"B.lnk", startMenu + L"A.lnk"}},
                                     .commandLine = startMenu + L"A.lnk",
                                     .notice = unreadable + startMenu + L"A.lnk",
                                     .macroFileAfter = replyMacro}),
    [](const testing::TestParamInfo<ShortcutLineCase>& info) { return std::string(info.param.name); });

// A phone whose settings key has gone (a cleaned registry): Keystrand's start makes it again, so that the
// macro chosen from the menu is stored and plays.
TEST(SettingsKey, AStartMakesItWhenMissing) {
    sim::Device device;
    ASSERT_TRUE(device.storage().removeKey(settingsKey));
    device.startKeystrand(L"");
    EXPECT_TRUE(device.storage().keyExists(settingsKey));
    playFromMenu(device, L"Greeting.mac");
    device.wait(2000);
    EXPECT_TRUE(device.messageBoxes().empty())
        << "notice: " << testing::PrintToString(device.messageBoxes().front().text);
    EXPECT_EQ(device.notesText(), L"hi");
}

} // namespace
