// Where a macro's keys go, road by road: a key reaches only the program that it was aimed at. A program
// that comes late gets its keys late, with their spacing; one that never comes, one that is Keystrand under
// another name, a document that opens Keystrand, and a chain of shortcuts that never ends get none;
// Keystrand's own windows never get one; a recording never takes a playback's keys, nor the hook a playback's
// End for the user's.
#include "macro_builder.h"
#include "person_support.h"
#include "platform/ids.h"
#include "platform/numbers.h"
#include "playback/playback.h"
#include "ports/sim/device.h"
#include "ports/sim/storage.h"
#include "shell/app_state.h"
#include "trace_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace person;

const std::wstring macroFolder = L"\\Application Data\\Keystrand\\";
const std::wstring startMenu = L"\\Windows\\Start Menu\\";

using macros::Macro;

// "ab" into the program, the first key at 1 s.
Macro twoLetters(const std::wstring& target) {
    return Macro(target).at(1000).type(L"ab", {.heldMs = 100, .gapMs = 200});
}
// A to J, one every 200 ms from 100 ms, with Shift held over all of them.
Macro longKeys() {
    return Macro(L"\\Windows\\notes.exe")
        .at(50)
        .press(key::Shift)
        .after(50)
        .type(L"abcdefghij", {.heldMs = 100, .gapMs = 100})
        .after(150)
        .release(key::Shift);
}

void plant(sim::Device& device, const std::wstring& path, const std::wstring& text) {
    device.storage().writeAll(path, sim::Storage::utf16Bytes(text));
}

void plantShortcut(sim::Device& device, const std::wstring& path, const std::wstring& target) {
    plant(device, path, std::to_wstring(target.size()) + L"#" + target);
}

void plantMacro(sim::Device& device, const std::wstring& name, const Macro& macro) {
    std::wstring path = macro.writeAs(device, name);
    plantShortcut(device, startMenu + name + L".lnk", L"\"" + path + L"\"");
}

std::wstring noticeText(sim::Device& device) {
    std::optional<sim::MessageBoxRecord> box = device.pendingMessageBox();
    return box ? box->text : L"";
}

// One road: what the person does, on a phone set up for it, and what must come of it.
struct Road {
    const char* name = "";
    std::vector<sim::StartDelay> startDelays = {};
    std::vector<std::string> elevatedPrograms = {}; // run with more rights than Keystrand
    void (*walk)(sim::Device& device) = nullptr;
    std::wstring notice = {}; // the start of the notice that the road must meet and answer; empty: none
    std::wstring notesShow = {};
    int keystrandsStarted = 0; // a refused target starts no Keystrand again
    bool keystrandStaysOpen = true;
    ApplicationState stateAfter = Idle; // of a Keystrand that stays open
};

void PrintTo(const Road& road, std::ostream* out) {
    *out << road.name;
}

// ---- The roads

// Notes takes 3 s to show its window and the macro's first key is due 1 s after the launch: nothing goes
// before Notes is in front, then every key with its recorded spacing.
void slowTarget(sim::Device& device) {
    plantMacro(device, L"Slow", twoLetters(L"\\Windows\\notes.exe"));
    device.startKeystrand(L"");
    device.open(startMenu + L"Slow.lnk");
    device.wait(6000);
    std::int64_t launched = trace::lastTimeStartingWith(device, "start notes");
    std::int64_t inFront = trace::lastTimeStartingWith(device, "front notes");
    ASSERT_GE(inFront, launched + 3000);
    std::vector<trace::Key> keys = trace::injected(device);
    std::vector<macros::Step> recorded = twoLetters(L"\\Windows\\notes.exe").steps();
    ASSERT_EQ(keys.size(), recorded.size());
    EXPECT_EQ(keys.front().time, inFront) << "the first key goes as soon as Notes is in front";
    for (std::size_t i = 1; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].time - keys[0].time, recorded[i].offsetMs - recorded[0].offsetMs) << i;
    }
}

// Notes shows its window only after 20 s: the playback gives up after its wait, injects nothing, and an
// auto-play run ends a second after the notice.
void targetNeverComes(sim::Device& device) {
    plantMacro(device, L"Never", twoLetters(L"\\Windows\\notes.exe"));
    device.open(startMenu + L"Never.lnk");
    device.wait(static_cast<std::uint32_t>(playback::FrontWaitLimitMs) + 500);
}

// A copy of Keystrand under another path would take the macro back and play it again, without end.
void copyOfKeystrand(sim::Device& device) {
    std::string program = "sim-program:keystrand";
    device.storage().writeAll(L"\\Windows\\ks.exe",
                              std::vector<std::uint8_t>(program.begin(), program.end()));
    plantMacro(device, L"Copy", twoLetters(L"\\Windows\\ks.exe"));
    device.startKeystrand(L"");
    device.open(startMenu + L"Copy.lnk");
    device.wait(3000);
}

// C0.lnk opens C1.lnk ... C8.lnk opens the macro, whose target is C0.lnk.
void longShortcutChain(sim::Device& device) {
    for (int i = 0; i < 8; ++i) {
        plantShortcut(device, startMenu + L"C" + std::to_wstring(i) + L".lnk",
                      startMenu + L"C" + std::to_wstring(i + 1) + L".lnk");
    }
    plantShortcut(device, startMenu + L"C8.lnk", L"\"" + macroFolder + L"Chain.mac\"");
    twoLetters(startMenu + L"C0.lnk").writeAs(device, L"Chain");
    device.startKeystrand(L"");
    device.open(macroFolder + L"Chain.mac");
    device.wait(3000);
}

// A.lnk and B.lnk open each other.
void shortcutLoop(sim::Device& device) {
    plantShortcut(device, startMenu + L"A.lnk", startMenu + L"B.lnk");
    plantShortcut(device, startMenu + L"B.lnk", startMenu + L"A.lnk");
    twoLetters(startMenu + L"A.lnk").writeAs(device, L"Loop");
    device.startKeystrand(L"");
    device.open(macroFolder + L"Loop.mac");
    device.wait(3000);
}

// A macro whose program is a document of a type that the phone opens with Keystrand: played, it would
// start Keystrand again, which would play the document, without end. The device refuses the twelfth open,
// so that such a loop ends the road.
void documentThatOpensKeystrand(sim::Device& device) {
    ASSERT_TRUE(device.storage().associate(L".ksx", L"\\Program Files\\Keystrand\\keystrand.exe"));
    const std::wstring document = L"\\My Documents\\doc.ksx";
    twoLetters(document).writeTo(device, document);
    plantMacro(device, L"Doc", twoLetters(document));
    device.startKeystrand(L"");
    device.storage().failNth(sim::Fault::ShellExecute, 12);
    device.open(startMenu + L"Doc.lnk");
    device.wait(3000);
}

// A playback runs; the user brings Keystrand forward and records into Notes; a macro handed over then
// abandons the recording. The playback stopped when Keystrand came forward: nothing of it is typed into
// Keystrand nor recorded.
void handOverAbandonsRecordingAfterPlayback(sim::Device& device) {
    plantMacro(device, L"Long", longKeys());
    device.startKeystrand(L"");
    device.open(startMenu + L"Long.lnk");
    device.wait(550);
    startRecordingIntoNotes(device);
    device.open(startMenu + L"Greeting.lnk");
}

// Record during a playback: the playback stops with its held keys released, and nothing of it is recorded.
void recordDuringPlayback(sim::Device& device) {
    plantMacro(device, L"Long", longKeys());
    device.startKeystrand(L"");
    device.open(startMenu + L"Long.lnk");
    device.wait(550);
    std::int64_t recordFrom = static_cast<std::int64_t>(device.now());
    startRecordingIntoNotes(device); // types "a" into Notes
    device.wait(3000);
    int program = device.programs().front();
    std::vector<std::uint32_t> recorded;
    device.runOn(program, [&] {
        for (MacroEvent* e = appState.recording.macro.eventList; e != nullptr && e->keyCode != 0;
             e = e->next) {
            recorded.push_back(e->keyCode);
        }
    });
    EXPECT_EQ(recorded, (std::vector<std::uint32_t>{key::A, key::A}))
        << "only the user's a, pressed and released";
    EXPECT_TRUE(trace::injectedFrom(device, recordFrom + 1).empty()) << "the playback stopped at Record";
    device.pressKey(key::End);
    device.wait(200);
    expectSoftKey(device, "Cancel");
}

// A macro that holds End, and the user's End during it: the macro's End release is its own and passes on,
// the user's End stops the playback, and the next End goes home.
void macroHoldsEnd(sim::Device& device) {
    Macro(L"\\Windows\\notes.exe").at(300).tap(key::End, 1700).writeAs(device, L"HoldEnd");
    device.startKeystrand(L"");
    device.open(macroFolder + L"HoldEnd.mac");
    device.wait(800);
    device.keyDown(key::End);
    device.wait(50);
    device.keyUp(key::End);
    device.wait(2000);
    int homes = trace::count(device, "home");
    device.pressKey(key::End);
    device.wait(200);
    EXPECT_EQ(trace::count(device, "home"), homes + 1) << "the next End is the phone's";
    device.runOn(device.programs().front(), [&] { EXPECT_FALSE(appState.hook.stopKeyDown); });
}

// Play Greeting, then hand over a macro whose program is missing: the notice, and no hook left behind.
void refusedHandOverDuringPlayback(sim::Device& device) {
    plantMacro(device, L"Missing", twoLetters(L"\\Windows\\gone.exe"));
    device.startKeystrand(L"");
    device.open(startMenu + L"Greeting.lnk");
    device.wait(200);
    device.open(startMenu + L"Missing.lnk");
}

// The events of the trace since the mark, in order, without their times.
std::vector<std::string> eventsSince(const sim::Device& device, trace::Mark from) {
    std::vector<std::string> events;
    for (const trace::Line& line : trace::lines(device, from)) {
        events.push_back(line.event);
    }
    return events;
}

std::size_t firstIndexOf(const std::vector<std::string>& events, std::string_view event) {
    return static_cast<std::size_t>(std::find(events.begin(), events.end(), event) - events.begin());
}

// Long plays with Shift held when Greeting is handed over: the first playback ends as End ends it, its
// Shift released and its end bracket given, before Greeting's program is started.
void handOverWhileShiftHeld(sim::Device& device) {
    plantMacro(device, L"Long", longKeys());
    device.startKeystrand(L"");
    device.open(startMenu + L"Long.lnk");
    device.wait(550);
    trace::Mark handedOver = trace::mark(device);
    device.open(startMenu + L"Greeting.lnk");
    device.wait(3000);
    std::vector<std::string> events = eventsSince(device, handedOver);
    std::size_t released = firstIndexOf(events, "inject 16 up");
    std::size_t ended = firstIndexOf(events, "playback bracket 1");
    std::size_t launched = std::min(firstIndexOf(events, "front notes"), firstIndexOf(events, "start notes"));
    std::size_t next = firstIndexOf(events, "playback bracket 0");
    EXPECT_LT(released, ended) << "Shift released within the first playback";
    EXPECT_LT(ended, launched) << "the first playback ended before the next launch";
    EXPECT_LT(launched, next);
}

// Shift still down when End ends a recording: the saved macro releases it at End's moment, so its playback
// leaves nothing down and the user's next x comes out small.
void recordingEndsWithShiftHeld(sim::Device& device) {
    device.startKeystrand(L"");
    startRecordingIntoNotes(device);
    device.keyDown(key::Shift);
    device.pressKey('X');
    device.wait(300);
    device.pressKey(key::End);
    device.keyUp(key::Shift);
    device.wait(200);
    device.typeText(L"held");
    expectSoftKey(device, "OK");
    device.wait(200);
    std::wstring saved = trace::fileText(device, macroFolder + L"held.mac");
    EXPECT_TRUE(saved.ends_with(L",88,2,400,16,2,")) << std::string(saved.begin(), saved.end());
    device.open(macroFolder + L"held.mac");
    device.wait(3000);
    device.typeText(L"x");
}

// Greeting opened, then Calculator before its first key; Notes only comes 10 s later: nothing is typed
// into it, the playback stops with the notice that its program left the front, and the user's x is alone.
void anotherProgramBeforeTheFirstKey(sim::Device& device) {
    device.wait(100);
    device.open(macroFolder + L"Greeting.mac");
    device.wait(200);
    device.open(startMenu + L"Calculator.lnk");
    device.wait(10000);
    device.open(startMenu + L"Notes.lnk");
    device.typeText(L"x");
}

void pickerOn(sim::Device& device, const std::wstring& entry) {
    device.startKeystrand(L"");
    chooseFromMenu(device, "Record");
    selectEntry(device, entry);
    expectSoftKey(device, "OK");
}

void pickerOnFolderEntry(sim::Device& device) {
    pickerOn(device, L"Tools");
}

void pickerOnMissingProgram(sim::Device& device) {
    plantShortcut(device, startMenu + L"Gone.lnk", L"\\Windows\\gone.exe");
    pickerOn(device, L"Gone.lnk");
}

// Opened from its shortcut, Greeting plays; the user opens Keystrand's own entry during it: the run stops
// and the program stays.
void userTakesOverAutoPlay(sim::Device& device) {
    plantMacro(device, L"Long", longKeys());
    device.open(startMenu + L"Long.lnk");
    device.wait(550);
    bringKeystrandToFront(device);
    device.wait(4000);
}

// Play from the menu during an auto-play run, before its pause: Keystrand's coming forward stopped the
// first, the second plays, and the program stays after it.
void menuPlayDuringAutoPlay(sim::Device& device) {
    device.open(startMenu + L"Greeting.lnk");
    device.wait(100);
    bringKeystrandToFront(device);
    playFromMenu(device, L"Reply.mac");
    device.wait(4000);
}

// Slow is played from the menu and Notes takes 3 s to come; the user opens About meanwhile, and closes it
// after Notes came over it: the playback stopped when About opened, and nothing is typed into Notes.
void aboutBeforeTheFirstKey(sim::Device& device) {
    plantMacro(device, L"Slow", twoLetters(L"\\Windows\\notes.exe"));
    device.startKeystrand(L"");
    playFromMenu(device, L"Slow.mac");
    device.wait(500);
    chooseFromMenu(device, "About");
    device.wait(4000);
    bringKeystrandToFront(device);
    expectSoftKey(device, "Done");
    device.wait(2000);
}

// Notes runs with more rights than Keystrand: the picker refuses it before any key is recorded, and a
// macro into it plays nothing.
void pickerOnProgramThatOutranks(sim::Device& device) {
    pickerOn(device, L"Notes.lnk");
}

void playIntoProgramThatOutranks(sim::Device& device) {
    device.startKeystrand(L"");
    device.open(startMenu + L"Greeting.lnk");
    device.wait(1000);
}

const std::wstring notInFront = L"The program did not come to the front, so nothing was played: ";
const std::wstring opensKeystrand = L"This macro's program opens Keystrand or a macro. Nothing was played.";
const std::wstring didNotStart = L"The macro's program could not be started, so nothing was played: ";
const std::wstring pickedDidNotStart = L"The program could not be started, so nothing is recorded: ";
const std::wstring leftFront = L"The macro's program left the front, so the playback stopped.";
const std::wstring playEndedRecording = L"Play ended the recording. Nothing was saved.";
const std::wstring pickedOutranks = L"This program runs with more rights than Keystrand, which could see none of "
                                    L"its keys, so nothing is recorded.";
const std::wstring playedOutranks = L"The macro's program runs with more rights than Keystrand";

class WhereKeysGo : public testing::TestWithParam<Road> {};

TEST_P(WhereKeysGo, OnlyToTheProgramAimedAt) {
    const Road& road = GetParam();
    sim::DeviceOptions options;
    options.startDelays = road.startDelays;
    options.elevatedPrograms = road.elevatedPrograms;
    sim::Device device(options);
    device.wait(1000);
    road.walk(device);
    if (road.notice.empty()) {
        EXPECT_EQ(noticeText(device), L"");
    } else {
        EXPECT_TRUE(noticeText(device).starts_with(road.notice))
            << "notice: " << std::string(noticeText(device).begin(), noticeText(device).end());
        device.queueAnswer(msgbox::AnswerOk);
        device.wait(3000);
    }
    EXPECT_EQ(device.notesText(), road.notesShow);
    EXPECT_EQ(static_cast<int>(device.programs().size()), road.keystrandsStarted);
    bool open = device.isRunning(device.programs().front());
    EXPECT_EQ(open, road.keystrandStaysOpen);

    // Whatever the road: no key stays down, none went to Keystrand's own windows, and no hook is left in
    // once nothing needs it.
    EXPECT_TRUE(trace::stillHeld(device).empty())
        << "a key stays held: " << *trace::stillHeld(device).begin();
    for (const trace::Delivered& k : trace::delivered(device)) {
        EXPECT_LT(k.frontProgram, 0) << "key " << k.key << " went to Keystrand";
    }
    if (open) {
        device.runOn(device.programs().front(), [&] { EXPECT_EQ(appState.state, road.stateAfter); });
        EXPECT_EQ(trace::countStartingWith(device, "hook installed"), trace::count(device, "hook removed"));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Playback, WhereKeysGo,
    testing::Values(
        Road{.name = "SlowTarget", .startDelays = {{"notes", 3000}}, .walk = slowTarget,
             .notesShow = L"ab", .keystrandsStarted = 2},
        Road{.name = "TargetNeverComes", .startDelays = {{"notes", 20000}}, .walk = targetNeverComes,
             .notice = notInFront, .keystrandsStarted = 1, .keystrandStaysOpen = false},
        Road{.name = "CopyOfKeystrand", .walk = copyOfKeystrand, .notice = opensKeystrand, .keystrandsStarted = 2},
        Road{.name = "NineLinkChain", .walk = longShortcutChain, .notice = opensKeystrand, .keystrandsStarted = 2},
        Road{.name = "ShortcutLoop", .walk = shortcutLoop, .notice = opensKeystrand, .keystrandsStarted = 2},
        Road{.name = "DocumentThatOpensKeystrand", .walk = documentThatOpensKeystrand, .notice = opensKeystrand,
             .keystrandsStarted = 2},
        Road{.name = "HandOverAbandonsRecordingAfterPlayback", .walk = handOverAbandonsRecordingAfterPlayback,
             .notice = playEndedRecording, .notesShow = L"ABCa", .keystrandsStarted = 4},
        Road{.name = "RecordDuringPlayback", .walk = recordDuringPlayback, .notesShow = L"ABCa",
             .keystrandsStarted = 3},
        Road{.name = "MacroHoldsEnd", .walk = macroHoldsEnd, .keystrandsStarted = 2},
        Road{.name = "RecordingEndsWithShiftHeld", .walk = recordingEndsWithShiftHeld, .notesShow = L"aXaXx",
             .keystrandsStarted = 3},
        Road{.name = "AnotherProgramBeforeTheFirstKey", .walk = anotherProgramBeforeTheFirstKey,
             .notice = leftFront, .notesShow = L"x", .keystrandsStarted = 1, .keystrandStaysOpen = false},
        Road{.name = "HandOverWhileShiftHeld", .walk = handOverWhileShiftHeld, .notesShow = L"ABChi",
             .keystrandsStarted = 3},
        Road{.name = "RefusedHandOverDuringPlayback", .walk = refusedHandOverDuringPlayback,
             .notice = didNotStart, .keystrandsStarted = 3},
        // The notice answered, the picker stays open for another choice.
        Road{.name = "PickerOnFolderEntry", .walk = pickerOnFolderEntry, .notice = pickedDidNotStart,
             .keystrandsStarted = 1, .stateAfter = ChoosingTarget},
        Road{.name = "PickerOnMissingProgram", .walk = pickerOnMissingProgram, .notice = pickedDidNotStart,
             .keystrandsStarted = 1, .stateAfter = ChoosingTarget},
        Road{.name = "UserTakesOverAutoPlay", .walk = userTakesOverAutoPlay, .notesShow = L"ABC",
             .keystrandsStarted = 2},
        // Keystrand's coming forward stopped Greeting before its first key; Reply plays.
        Road{.name = "MenuPlayDuringAutoPlay", .walk = menuPlayDuringAutoPlay, .notesShow = L"ok",
             .keystrandsStarted = 2},
        Road{.name = "AboutBeforeTheFirstKey", .startDelays = {{"notes", 3000}}, .walk = aboutBeforeTheFirstKey,
             .keystrandsStarted = 2},
        Road{.name = "PickerOnProgramThatOutranks", .elevatedPrograms = {"notes"},
             .walk = pickerOnProgramThatOutranks, .notice = pickedOutranks, .keystrandsStarted = 1,
             .stateAfter = ChoosingTarget},
        Road{.name = "PlayIntoProgramThatOutranks", .elevatedPrograms = {"notes"},
             .walk = playIntoProgramThatOutranks, .notice = playedOutranks, .keystrandsStarted = 2}),
    [](const testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
