// Playing a macro into its program: what is injected, when, and how a Play meets whatever else runs.
#include "frame_support.h"
#include "macro_builder.h"
#include "person_support.h"
#include "trace_reader.h"

#include "keyboard/launch.h"
#include "library/macro_file.h"
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "playback/playback.h"
#include "ports/sim/device.h"
#include "ports/sim/storage.h"
#include "shell/app_state.h"
#include "shell/memory.h"
#include "shell/notices.h"
#include "shell/wide_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using framesupport::mainWindowOf;
using macros::intoNotes;
using macros::Macro;

const std::wstring settingsKey = L"HKCU\\Software\\Wendmoor\\Keystrand";
const std::wstring macroFolder = L"\\Application Data\\Keystrand\\";

// A key code of 0 is the end record: the list ends there, whatever follows it.
constexpr std::uint32_t endOfList = 0;

void storeMacroFile(sim::Device& device, const std::wstring& value) {
    std::vector<std::uint8_t> bytes = sim::Storage::utf16Bytes(value);
    bytes.push_back(0);
    bytes.push_back(0);
    device.storage().setValue(settingsKey, registry::MacroFileValue, registry::StringType, bytes);
}

std::wstring storedMacroFile(sim::Device& device) {
    std::wstring text = trace::valueText(device, settingsKey, registry::MacroFileValue).value_or(L"");
    return text.substr(0, text.find(L'\0'));
}

using trace::down;
using trace::Key;
using trace::up;

// The keys injected, and those that reached Notes, with times counted from origin.
std::vector<Key> injected(const sim::Device& device, std::int64_t origin) {
    return trace::relativeTo(trace::injected(device), origin);
}

std::vector<Key> reachedNotes(const sim::Device& device, std::int64_t origin) {
    return trace::relativeTo(trace::notesKeys(device), origin);
}

std::vector<std::uint32_t> playbackArmings(const sim::Device& device) {
    std::vector<std::uint32_t> intervals;
    for (const auto& [id, interval] : device.timerArmings()) {
        if (id == timer::Playback) {
            intervals.push_back(interval);
        }
    }
    return intervals;
}

template <class Read> auto readOn(sim::Device& device, int program, Read read) {
    decltype(read()) value{};
    device.runOn(program, [&] { value = read(); });
    return value;
}

void postPlay(sim::Device& device, int program, platform::LParam how) {
    device.runOn(program,
                 [how] { platform::postMessage(appState.mainWindow, msg::Command, cmd::Play, how); });
}

// Device time at which the running playback started.
std::int64_t playbackStart(sim::Device& device, int program) {
    std::uint32_t tick = readOn(device, program, [] { return appState.playback.playbackStartTick; });
    return static_cast<std::uint32_t>(tick - device.options().tickStart);
}

std::size_t blocksInUse(sim::Device& device) {
    return device.heap().stats().blocksInUse;
}

using sequence::First;
using sequence::Posted;
using sequence::Second;

// Commands and the playback's ticks that the main window receives.
const sequence::Expected playStoredFile = {msg::Command, Posted | First | Second, cmd::Play,
                                           cmd::PlayStoredFile};
const sequence::Expected playbackTick = {msg::Timer, Posted | First, timer::Playback};
const sequence::Expected everyCommand = {msg::Command, sequence::Every};
const sequence::Expected everyPlaybackTick = {msg::Timer, sequence::Every | First, timer::Playback};
// A Play that abandons a recording: that command alone, no other command and no tick.
const sequence::Expected playAbandoningRecording[] = {everyCommand, everyPlaybackTick, playStoredFile};

// ---- What one macro injects, and the intervals armed for it, on an exact timer.

struct PlayCase {
    const char* name;
    std::wstring text;
    std::vector<Key> keys; // relative to the playback's start
    std::vector<std::uint32_t> armings;
};

void PrintTo(const PlayCase& c, std::ostream* out) {
    *out << c.name;
}

class PlayOnExactTimer : public testing::TestWithParam<PlayCase> {};

TEST_P(PlayOnExactTimer, InjectsTheRecordsAtTheirOffsets) {
    const PlayCase& c = GetParam();
    sim::Device device;
    storeMacroFile(device, macros::writeMacroFile(device, L"Case", c.text));
    int program = device.startKeystrand(L"");
    platform::Window main = mainWindowOf(device, program);
    std::size_t idleBlocks = blocksInUse(device);
    device.startMessageLog(main);

    postPlay(device, program, cmd::PlayStoredFile);
    std::int64_t start = playbackStart(device, program);
    device.wait(3000);

    // One tick per arming, and no other command.
    std::vector<sequence::Expected> flow{everyCommand, playStoredFile};
    flow.insert(flow.end(), c.armings.size(), playbackTick);
    framesupport::expectSequence(device.takeMessageLog(), main, flow, c.name);
    EXPECT_EQ(injected(device, start), c.keys);
    // Every key went to the program that the playback launched.
    EXPECT_EQ(reachedNotes(device, start), c.keys);
    EXPECT_EQ(playbackArmings(device), c.armings);
    EXPECT_EQ(trace::count(device, "playback bracket 0"), 1);
    EXPECT_EQ(trace::count(device, "playback bracket 1"), 1);
    EXPECT_EQ(trace::firstTime(device, "playback bracket 1") - start, c.keys.back().time);
    EXPECT_EQ(readOn(device, program, [] { return appState.state; }), Idle);
    EXPECT_EQ(blocksInUse(device), idleBlocks) << "the played list is released";
    EXPECT_TRUE(device.isRunning(program)) << "only a program started with a file closes itself";
}

INSTANTIATE_TEST_SUITE_P(
    Playback, PlayOnExactTimer,
    testing::Values(
        PlayCase{
            .name = "Events",
            .text = intoNotes().at(1200).tap(key::Up, 150).at(2010).tap(key::Action, 90).press(key::A).text(),
            // Played to its end, the playback releases the A that the macro leaves down.
            .keys = {down(1200, key::Up), up(1350, key::Up), down(2010, key::Action), up(2100, key::Action),
                     down(2100, key::A), up(2100, key::A)},
            .armings = {1200, 150, 660, 90, 0}},
        PlayCase{.name = "Strokes",
                 .text = intoNotes().at(100).tap(key::A).after(50).tap(key::B).tap(key::C).strokeText(),
                 .keys = {down(100, key::A), up(100, key::A), down(150, key::B), up(150, key::B),
                          down(150, key::C), up(150, key::C)},
                 .armings = {100, 50, 0}},
        PlayCase{
            .name = "EventKeyZeroEndsTheList",
            .text = intoNotes().at(100).press(key::A).at(200).press(endOfList).at(300).press(key::B).text(),
            .keys = {down(100, key::A), up(100, key::A)},
            .armings = {100}},
        PlayCase{
            .name = "StrokeKeyZeroEndsTheList",
            // Strokes keep a key code's low 8 bits: 512 is the end record.
            .text = intoNotes().at(100).tap(key::A).after(50).tap(512).after(70).tap(key::B).strokeText(),
            .keys = {down(100, key::A), up(100, key::A)},
            .armings = {100}},
        PlayCase{
            .name = "KeyCodesAreCutToSixteenBits",
            .text = intoNotes().at(100).press(70000).after(50).release(65536).after(50).press(key::B).text(),
            // A code that no key has is held all the same, and released at the end.
            .keys = {down(100, 70000 & 0xFFFF), up(150, 65536 & 0xFFFF), down(200, key::B), up(200, key::B),
                     up(200, 70000 & 0xFFFF)},
            .armings = {100, 50, 50}},
        // Hand-edited files: a record due before the one ahead of it goes at once.
        PlayCase{.name = "DecreasingOffsetArmsZero",
                 .text = intoNotes().at(300).press(key::A).at(100).press(key::B).at(400).press(key::C).text(),
                 .keys = {down(300, key::A), down(300, key::B), down(400, key::C), up(400, key::C),
                          up(400, key::B), up(400, key::A)},
                 .armings = {300, 0, 100}},
        PlayCase{.name = "NegativeFirstOffsetArmsZero",
                 .text = intoNotes().at(-50).press(key::A).at(100).press(key::B).text(),
                 .keys = {down(0, key::A), down(100, key::B), up(100, key::B), up(100, key::A)},
                 .armings = {0, 100}},
        // A negative delay counts as none: it never takes time from the delay after it.
        PlayCase{
            .name = "NegativeDelayCountsAsNone",
            .text =
                intoNotes().at(200).tap(key::A).after(-150).tap(key::B).after(250).tap(key::C).strokeText(),
            .keys = {down(200, key::A), up(200, key::A), down(200, key::B), up(200, key::B),
                     down(450, key::C), up(450, key::C)},
            .armings = {200, 0, 250}},
        PlayCase{.name = "NegativeFirstDelayCountsAsNone",
                 .text = intoNotes().at(-300).tap(key::A).after(100).tap(key::B).strokeText(),
                 .keys = {down(0, key::A), up(0, key::A), down(100, key::B), up(100, key::B)},
                 .armings = {0, 100}}),
    [](const testing::TestParamInfo<PlayCase>& info) { return std::string(info.param.name); });

TEST(Playback, KeepsItsScheduleAcrossAWrappingTickCount) {
    sim::DeviceOptions options;
    options.tickStart = 0xFFFFFFFFu - 150; // wraps between the first and the second key
    sim::Device device(options);
    Macro threePresses = intoNotes().at(100).press(key::A).after(100).press(key::B).after(100).press(key::C);
    storeMacroFile(device, threePresses.writeAs(device, L"Wrap"));
    int program = device.startKeystrand(L"");

    postPlay(device, program, cmd::PlayStoredFile);
    std::int64_t start = playbackStart(device, program);
    device.wait(1000);

    EXPECT_EQ(injected(device, start),
              (std::vector<Key>{down(100, key::A), down(200, key::B), down(300, key::C), up(300, key::C),
                                up(300, key::B), up(300, key::A)}));
    EXPECT_EQ(playbackArmings(device), (std::vector<std::uint32_t>{100, 100, 100}));
}

// ---- The end of a run started with a macro file.

TEST(AutoPlay, ClosesTheProgramOneSecondAfterTheLastKey) {
    sim::Device device;
    int program = device.startKeystrand(intoNotes().at(100).tap(key::H, 150).writeAs(device, L"Tune"));
    platform::Window main = mainWindowOf(device, program);
    std::int64_t start = playbackStart(device, program);

    device.wait(static_cast<std::uint32_t>(start + 250 + 999 - static_cast<std::int64_t>(device.now())));
    EXPECT_TRUE(device.isRunning(program));
    ASSERT_FALSE(device.foregroundSwitches().empty());
    EXPECT_EQ(device.foregroundSwitches().back(), reinterpret_cast<std::uintptr_t>(main) | 1);
    device.wait(1);

    EXPECT_FALSE(device.isRunning(program));
    EXPECT_EQ(device.exitCode(program), 0);
    EXPECT_EQ(trace::firstTime(device, "exit keystrand#1 code 0") - start, 250 + 1000);
    EXPECT_EQ(injected(device, start), (std::vector<Key>{down(100, key::H), up(250, key::H)}));
    EXPECT_EQ(device.heap().stats().blocksInUse, 0u);
}

// A Play that finds no key to play, with no earlier macro to play again: a notice, Idle, and an auto-play
// run ends one second after the notice.
struct NothingToPlayCase {
    const char* name;
    std::optional<std::wstring> text; // the file's text; none: no file at all
    const wchar_t* notice = L"This macro holds no keys.";
};

void PrintTo(const NothingToPlayCase& c, std::ostream* out) {
    *out << c.name;
}

class NothingToPlay : public testing::TestWithParam<NothingToPlayCase> {};

TEST_P(NothingToPlay, SaysSoGoesBackToIdleAndEndsTheAutoPlayRun) {
    const NothingToPlayCase& c = GetParam();
    sim::Device device;
    if (c.text) {
        macros::writeMacroFile(device, L"Empty", *c.text);
    }
    int program = device.startKeystrand(macroFolder + L"Empty.mac");
    std::optional<sim::MessageBoxRecord> box = device.pendingMessageBox();
    ASSERT_TRUE(box.has_value()) << "no notice";
    EXPECT_EQ(box->text, c.notice);
    EXPECT_EQ(readOn(device, program, [] { return appState.state; }), Idle);
    device.wait(5000);
    EXPECT_TRUE(device.isRunning(program)) << "the notice waits for its answer";
    std::int64_t answered = static_cast<std::int64_t>(device.now());
    device.queueAnswer(msgbox::AnswerOk);
    device.wait(999);
    EXPECT_TRUE(device.isRunning(program));
    device.wait(1);

    EXPECT_FALSE(device.isRunning(program));
    EXPECT_EQ(trace::firstTime(device, "exit keystrand#1 code 0"), answered + 1000);
    EXPECT_TRUE(injected(device, 0).empty());
    EXPECT_TRUE(playbackArmings(device).empty());
    EXPECT_EQ(trace::count(device, "playback bracket 0"), 0);
    EXPECT_EQ(trace::count(device, "start notes"), 0) << "nothing is launched";
    EXPECT_EQ(device.heap().stats().blocksInUse, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Playback, NothingToPlay,
    testing::Values(
        NothingToPlayCase{
            .name = "NoFile",
            .text = std::nullopt,
            .notice = L"This macro could not be read: \\Application Data\\Keystrand\\Empty.mac"},
        NothingToPlayCase{.name = "EmptyFile", .text = L""},
        NothingToPlayCase{.name = "HeaderAlone", .text = L"#2,"},
        NothingToPlayCase{.name = "CommasOnly", .text = L",,,,"},
        NothingToPlayCase{.name = "TargetWithoutEvents", .text = intoNotes().text()},
        NothingToPlayCase{.name = "FirstEventIsTheEndRecord",
                          .text = intoNotes().at(500).press(endOfList).text()},
        NothingToPlayCase{.name = "TargetWithoutStrokes", .text = intoNotes().strokeText()},
        // 256's low 8 bits are 0.
        NothingToPlayCase{.name = "FirstStrokeIsTheEndRecord",
                          .text = intoNotes().at(300).tap(256).strokeText()}),
    [](const testing::TestParamInfo<NothingToPlayCase>& info) { return std::string(info.param.name); });

// ---- Play while a recording or the picker runs.

int hookCalls = 0;

platform::Result countingHook(int, platform::WParam, platform::LParam) {
    ++hookCalls;
    return 0;
}

// A recording as the Record command leaves it: main window hidden, hook in, a list under way.
void setUpRecording(platform::Window cooperating) {
    platform::showWindow(appState.mainWindow, show::Hide);
    appState.state = Recording;
    appState.recording.captureStopped = false;
    appState.recording.keysCaptured = true;
    appState.recording.cooperatingWindow = cooperating;
    appState.hook.hookHandle = appState.hook.setHookEntry(hook::LowLevelKeyboard, countingHook, nullptr, 0);
    appState.recording.macro.targetPath = duplicateText(L"\\Windows\\notes.exe");
    MacroEvent* first = newRecord<MacroEvent>();
    first->keyCode = key::A;
    first->next = newRecord<MacroEvent>();
    appState.recording.macro.eventList = first;
    appState.recording.recordCursor = first->next;
}

TEST(PlayDuringRecording, AbandonsTheRecordingAndPlaysNothing) {
    sim::Device device;
    storeMacroFile(device, intoNotes().at(100).press(key::H).writeAs(device, L"Tune"));
    int program = device.startKeystrand(L"");
    platform::Window main = mainWindowOf(device, program);
    platform::Window cooperating = device.startCooperatingProgram();
    std::size_t idleBlocks = blocksInUse(device);
    device.runOn(program, [&] { setUpRecording(cooperating); });
    hookCalls = 0;
    device.pressKey(key::Up);
    ASSERT_EQ(hookCalls, 2) << "the test's hook sees keys while the recording runs";
    std::wstring notice = readOn(device, program, [] {
        loadText(text::PlayEndedRecording);
        return std::wstring(appState.textBuffer);
    });

    device.startMessageLog(main);
    device.queueAnswer(msgbox::AnswerOk);
    postPlay(device, program, cmd::PlayStoredFile);
    device.wait(2000);

    framesupport::expectSequence(device.takeMessageLog(), main, playAbandoningRecording,
                                 "Play during a recording");
    device.pressKey(key::Down);
    EXPECT_EQ(hookCalls, 2) << "the hook is gone";
    EXPECT_EQ(device.cooperatingCommands(), std::vector<std::uint32_t>{cmd::RecordingEnds});
    ASSERT_EQ(device.messageBoxes().size(), 1u);
    const sim::MessageBoxRecord& box = device.messageBoxes().front();
    EXPECT_EQ(box.owner, main);
    EXPECT_EQ(box.text, notice);
    EXPECT_FALSE(notice.empty());
    EXPECT_EQ(box.caption, L"Keystrand");
    EXPECT_EQ(box.style, msgbox::StopForeground);
    EXPECT_EQ(device.foregroundWindow(), main);
    EXPECT_TRUE(device.describe(main).visible);
    EXPECT_EQ(readOn(device, program, [] { return appState.state; }), Idle);
    EXPECT_TRUE(readOn(device, program, [] { return appState.recording.captureStopped; }));
    EXPECT_EQ(readOn(device, program, [] { return appState.hook.hookHandle; }), nullptr);
    EXPECT_TRUE(injected(device, 0).empty());
    EXPECT_TRUE(playbackArmings(device).empty());
    EXPECT_EQ(trace::count(device, "playback bracket 0"), 0);
    EXPECT_EQ(trace::countStartingWith(device, "file written"), 0);
    EXPECT_EQ(blocksInUse(device), idleBlocks) << "the abandoned recording is released";
}

TEST(PlayDuringPicker, EndsThePickingAndPlays) {
    sim::Device device;
    storeMacroFile(device, intoNotes().at(100).press(key::H).writeAs(device, L"Tune"));
    int program = device.startKeystrand(L"");
    platform::Window cooperating = device.startCooperatingProgram();
    // The picker has begun a fresh list; an earlier recording left the cooperating window behind.
    MacroEvent* pickersList = readOn(device, program, [&] {
        appState.state = ChoosingTarget;
        appState.recording.cooperatingWindow = cooperating;
        appState.recording.macro.eventList = newRecord<MacroEvent>();
        return appState.recording.macro.eventList;
    });

    postPlay(device, program, cmd::PlayStoredFile);
    EXPECT_EQ(readOn(device, program, [] { return appState.state; }), Playing);
    std::int64_t start = playbackStart(device, program);
    device.wait(1000);

    EXPECT_EQ(device.cooperatingCommands(), std::vector<std::uint32_t>{cmd::RecordingEnds});
    EXPECT_TRUE(device.messageBoxes().empty());
    EXPECT_EQ(injected(device, start), (std::vector<Key>{down(100, key::H), up(100, key::H)}));
    EXPECT_EQ(readOn(device, program, [] { return appState.state; }), Idle);
    EXPECT_EQ(readOn(device, program, [] { return appState.recording.macro.eventList; }), pickersList);
}

// ---- Two activities, two lists.

TEST(Playback, NeverTouchesTheRecordingsListNorItsState) {
    sim::Device device;
    storeMacroFile(device, intoNotes().at(100).tap(key::H, 300).writeAs(device, L"Tune"));
    int program = device.startKeystrand(L"");
    // A finished recording that waits for its save dialog, with the very same target and keys.
    MacroEvent* recorded = readOn(device, program, [] {
        appState.recording.macro.targetPath = duplicateText(L"\\Windows\\notes.exe");
        MacroEvent* first = newRecord<MacroEvent>();
        first->keyCode = key::H;
        first->offsetMs = 100;
        first->next = newRecord<MacroEvent>();
        appState.recording.macro.eventList = first;
        return first;
    });

    postPlay(device, program, cmd::PlayStoredFile);
    device.wait(200);
    // A recording starts while the playback runs.
    device.runOn(program, [] { appState.state = Recording; });
    device.wait(1000);

    EXPECT_EQ(injected(device, 0).size(), 2u);
    EXPECT_EQ(readOn(device, program, [] { return appState.state; }), Recording);
    EXPECT_EQ(readOn(device, program, [] { return appState.recording.macro.eventList; }), recorded);
    EXPECT_EQ(readOn(device, program, [] { return appState.recording.macro.eventList->keyCode; }), key::H);
    EXPECT_EQ(readOn(device, program, [] { return appState.recording.macro.eventList->next->keyCode; }), 0u);
    EXPECT_EQ(readOn(device, program, [] { return std::wstring(appState.recording.macro.targetPath); }),
              L"\\Windows\\notes.exe");
}

// ---- Play during a playback.

struct SecondPlayCase {
    const char* name;
    const wchar_t* secondMacroFile; // stored before the second Play; null: no setting at all
    platform::LParam how;
    std::uint32_t answerDialogWith; // soft key for the choose dialog, 0 when none runs
    std::vector<std::uint32_t> codes;
    ApplicationState finalState;
};

void PrintTo(const SecondPlayCase& c, std::ostream* out) {
    *out << c.name;
}

class SecondPlay : public testing::TestWithParam<SecondPlayCase> {};

TEST_P(SecondPlay, ReplacesOrKeepsTheRunningPlayback) {
    const SecondPlayCase& c = GetParam();
    sim::Device device;
    // Ten presses of A, 100 ms apart, and no release.
    Macro first = intoNotes();
    for (int i = 0; i < 10; ++i) {
        first.after(100).press(key::A);
    }
    first.writeAs(device, L"First");
    intoNotes().at(50).tap(key::B, 50).writeAs(device, L"Second");
    storeMacroFile(device, macroFolder + L"First.mac");
    int program = device.startKeystrand(L"");
    std::size_t idleBlocks = blocksInUse(device);

    postPlay(device, program, cmd::PlayStoredFile);
    device.wait(350);
    if (c.secondMacroFile != nullptr) {
        storeMacroFile(device, c.secondMacroFile);
    } else {
        device.storage().removeKey(settingsKey);
    }
    postPlay(device, program, c.how);
    if (c.answerDialogWith != 0) {
        device.pressKey(c.answerDialogWith);
    }
    device.wait(2000);

    std::vector<std::uint32_t> codes;
    for (const Key& key : injected(device, 0)) {
        codes.push_back(key.code);
    }
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(readOn(device, program, [] { return appState.state; }), c.finalState);
    EXPECT_EQ(blocksInUse(device), idleBlocks) << "no list is left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Playback, SecondPlay,
    testing::Values(SecondPlayCase{.name = "AnotherMacroTakesOver",
                                   .secondMacroFile = L"\\Application Data\\Keystrand\\Second.mac",
                                   .how = cmd::PlayStoredFile,
                                   .answerDialogWith = 0,
                                   // The fourth A releases the A held down.
                                   .codes = {key::A, key::A, key::A, key::A, key::B, key::B},
                                   .finalState = Idle},
                    // Nothing loads: the list already there starts again from its head, after
                    // the A that it holds down is released.
                    SecondPlayCase{.name = "AnUnreadableOneRestartsIt",
                                   .secondMacroFile = L"\\Application Data\\Keystrand\\Missing.mac",
                                   .how = cmd::PlayStoredFile,
                                   .answerDialogWith = 0,
                                   .codes = std::vector<std::uint32_t>(15, key::A),
                                   .finalState = Idle},
                    SecondPlayCase{.name = "NoSettingRestartsIt",
                                   .secondMacroFile = nullptr,
                                   .how = cmd::PlayStoredFile,
                                   .answerDialogWith = 0,
                                   .codes = std::vector<std::uint32_t>(15, key::A),
                                   .finalState = Idle},
                    SecondPlayCase{.name = "ACancelledChoiceLetsItRun",
                                   .secondMacroFile = L"Second.mac",
                                   .how = 0,
                                   .answerDialogWith = key::SoftRight,
                                   // Ten presses of A, and its release at the end.
                                   .codes = std::vector<std::uint32_t>(11, key::A),
                                   .finalState = Idle}),
    [](const testing::TestParamInfo<SecondPlayCase>& info) { return std::string(info.param.name); });

// ---- A playback that stops before its end lets go of every key it holds.

struct EarlyStopCase {
    const char* name;
    void (*stop)(sim::Device& device, int program);
    std::vector<std::uint32_t> codesAfterTheStop; // the releases, then whatever plays next
};

void PrintTo(const EarlyStopCase& c, std::ostream* out) {
    *out << c.name;
}

class EarlyStop : public testing::TestWithParam<EarlyStopCase> {};

TEST_P(EarlyStop, ReleasesTheHeldKeysLastPressedFirst) {
    const EarlyStopCase& c = GetParam();
    sim::Device device;
    // Shift, then A, then Ctrl held down together; A let go before the stop.
    intoNotes()
        .at(100)
        .press(key::Shift)
        .after(50)
        .press(key::A)
        .after(50)
        .press(key::Control)
        .after(50)
        .release(key::A)
        .at(900)
        .release(key::Control)
        .after(50)
        .release(key::Shift)
        .writeAs(device, L"Held");
    intoNotes().at(50).tap(key::B, 10).writeAs(device, L"Next");
    storeMacroFile(device, macroFolder + L"Held.mac");
    int program = device.startKeystrand(L"");
    postPlay(device, program, cmd::PlayStoredFile);
    std::int64_t start = playbackStart(device, program);
    device.wait(static_cast<std::uint32_t>(start + 400 - static_cast<std::int64_t>(device.now())));
    std::size_t before = injected(device, 0).size();
    ASSERT_EQ(before, 4u);

    std::int64_t stoppedAt = static_cast<std::int64_t>(device.now());
    c.stop(device, program);
    device.wait(2000);

    std::vector<std::uint32_t> codes;
    std::vector<Key> keys = injected(device, 0);
    for (std::size_t i = before; i < keys.size(); ++i) {
        codes.push_back(keys[i].code);
    }
    EXPECT_EQ(codes, c.codesAfterTheStop);
    ASSERT_GE(keys.size(), before + 2);
    for (std::size_t i = before; i < before + 2; ++i) {
        EXPECT_FALSE(keys[i].down) << keys[i];
        EXPECT_EQ(keys[i].time, stoppedAt) << "released at once, " << keys[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Playback, EarlyStop,
    testing::Values(EarlyStopCase{.name = "AnotherPlayTakesOver",
                                  .stop =
                                      [](sim::Device& device, int program) {
                                          storeMacroFile(device, macroFolder + L"Next.mac");
                                          postPlay(device, program, cmd::PlayStoredFile);
                                      },
                                  .codesAfterTheStop = {key::Control, key::Shift, key::B, key::B}},
                    EarlyStopCase{.name = "TheProgramCloses",
                                  .stop =
                                      [](sim::Device& device, int program) {
                                          device.runOn(program, [] {
                                              platform::postMessage(appState.mainWindow, msg::Command,
                                                                    cmd::Exit, 0);
                                          });
                                      },
                                  .codesAfterTheStop = {key::Control, key::Shift}}),
    [](const testing::TestParamInfo<EarlyStopCase>& info) { return std::string(info.param.name); });

// ---- Play from the menu.

TEST(MenuPlay, PlaysTheChosenNameFromTheMacroFolder) {
    sim::Device device;
    int program = device.startKeystrand(L"");
    device.runOn(program, [] {
        platform::deleteFile(L"\\Application Data\\Keystrand\\Greeting.mac");
        platform::deleteFile(L"\\Application Data\\Keystrand\\Reply.mac");
    });
    intoNotes().at(100).press(key::M).writeAs(device, L"Menu");
    storeMacroFile(device, L"Stale.mac");

    postPlay(device, program, 0);
    person::expectSoftKey(device, "OK");
    std::int64_t start = playbackStart(device, program);
    device.wait(1000);

    EXPECT_EQ(storedMacroFile(device), L"Menu.mac");
    EXPECT_EQ(injected(device, start), (std::vector<Key>{down(100, key::M), up(100, key::M)}));
    EXPECT_EQ(readOn(device, program, [] { return appState.state; }), Idle);
}

TEST(MenuPlay, CancelPlaysNothingAndKeepsTheState) {
    sim::Device device;
    int program = device.startKeystrand(L"");
    storeMacroFile(device, L"Greeting.mac");

    postPlay(device, program, 0);
    person::expectSoftKey(device, "Cancel");
    device.wait(2000);

    EXPECT_TRUE(injected(device, 0).empty());
    EXPECT_TRUE(playbackArmings(device).empty());
    EXPECT_EQ(readOn(device, program, [] { return appState.state; }), Idle);
}

// ---- Play from a shortcut: the shell starts Keystrand with the macro's path.

struct ShortcutCase {
    const char* name;
    bool keystrandRunning;
};

void PrintTo(const ShortcutCase& c, std::ostream* out) {
    *out << c.name;
}

class PlayFromShortcut : public testing::TestWithParam<ShortcutCase> {};

TEST_P(PlayFromShortcut, PlaysInTheOneKeystrandThatStays) {
    sim::Device device;
    int running = GetParam().keystrandRunning ? device.startKeystrand(L"") : 0;

    device.open(L"\\Windows\\Start Menu\\Greeting.lnk");
    device.wait(3000);

    EXPECT_EQ(device.notesText(), L"hi");
    EXPECT_EQ(storedMacroFile(device), L"\\Application Data\\Keystrand\\Greeting.mac");
    if (running != 0) {
        // The new start handed over and ended; the running one played and stays.
        EXPECT_EQ(trace::count(device, "exit keystrand#2 code 0"), 1);
        EXPECT_TRUE(device.isRunning(running));
        device.runOn(running, [] { platform::postMessage(appState.mainWindow, msg::Command, cmd::Exit, 0); });
        EXPECT_EQ(trace::count(device, "exit keystrand#1 code 0"), 1);
    } else {
        // Last key (I released) at 780 ms after the start of the playback, then one second.
        EXPECT_EQ(trace::count(device, "exit keystrand#1 code 0"), 1);
        std::int64_t lastKey = injected(device, 0).back().time;
        EXPECT_EQ(trace::firstTime(device, "exit keystrand#1 code 0"), lastKey + 1000);
    }
    EXPECT_EQ(trace::countStartingWith(device, "ended keystrand"), 0);
}

INSTANTIATE_TEST_SUITE_P(Playback, PlayFromShortcut,
                         testing::Values(ShortcutCase{.name = "NoneRunning", .keystrandRunning = false},
                                         ShortcutCase{.name = "OneRunning", .keystrandRunning = true}),
                         [](const testing::TestParamInfo<ShortcutCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- Launch.

struct LaunchCase {
    const wchar_t* path;
    const char* traced; // the device's trace line for it, or null for none at all
};

TEST(LaunchProgram, OpensProgramsAndShortcutsAndNothingForAnEmptyPath) {
    const LaunchCase cases[] = {
        {.path = L"\\Windows\\Start Menu\\Notes.lnk", .traced = "start notes"},
        {.path = L"\\Windows\\calc.exe", .traced = "start calc"},
        {.path = L"", .traced = nullptr},
    };
    for (const LaunchCase& c : cases) {
        sim::Device device;
        int program = device.startKeystrand(L"");
        trace::Mark before = trace::mark(device);
        device.runOn(program, [&] { launchProgram(c.path); });
        std::vector<trace::Line> added = trace::lines(device, before);
        if (c.traced == nullptr) {
            EXPECT_TRUE(added.empty()) << added.front().event;
        } else {
            EXPECT_EQ(trace::count(device, c.traced), 1) << c.traced;
        }
        EXPECT_TRUE(device.messageBoxes().empty());
    }
}

} // namespace
