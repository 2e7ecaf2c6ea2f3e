// Recording keys into a program: what the hook captures, what it passes on, and how a recording ends.
#include "capture_support.h"
#include "frame_support.h"
#include "macro_builder.h"
#include "trace_reader.h"

#include "keyboard/hook.h"
#include "library/macro_file.h"
#include "shell/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using capture_support::Event;
using capture_support::Phone;
using macros::Macro;

constexpr std::uint32_t sysKeyDown = 260; // a key message the hook does not capture
constexpr platform::Result nextHookResult = 7;

// The release of the soft key that confirmed the picker comes after the hook is in: the first event.
const Event endRecord{0, 0, 0};

// What the hook handed on to the next hook, as the platform would see it.
struct PassedOn {
    int code;
    platform::WParam message;
    std::uint32_t keyCode;
    bool operator==(const PassedOn&) const = default;
};
std::ostream& operator<<(std::ostream& out, const PassedOn& p) {
    return out << "{code " << p.code << " message " << p.message << " key " << p.keyCode << "}";
}
thread_local std::vector<PassedOn> passedOn;

platform::Result spyNextHook(platform::Hook, int code, platform::WParam message, platform::LParam record) {
    passedOn.push_back({code, message, reinterpret_cast<const platform::KeyRecord*>(record)->keyCode});
    return nextHookResult;
}

using sequence::First;
using sequence::Posted;
using sequence::Second;
using sequence::Sent;

const sequence::Expected everyCommand = {msg::Command, sequence::Every};
// Releasing End: the finish command, posted, says that keys were captured.
const sequence::Expected endReleasedWithKeys[] = {
    everyCommand,
    {msg::Command, Posted | First | Second, cmd::RecordingFinished, 1},
};
// End released twice: the second finish command has nothing to save.
const sequence::Expected endReleasedTwice[] = {
    everyCommand,
    {msg::Command, Posted | First | Second, cmd::RecordingFinished, 1},
    {msg::Command, Posted | First | Second, cmd::RecordingFinished, 0},
};
// The cooperating program is told by send of the recording's start and end.
const sequence::Expected cooperatingToldStartAndEnd[] = {
    everyCommand,
    {msg::Command, Sent | First, cmd::RecordingStarts},
    {msg::Command, Sent | First, cmd::RecordingEnds},
};

// Keys typed into Notes while recording reach it unchanged and are captured with their time since the
// launch; End reaches nobody and opens the save dialog; Cancel gives everything back.
TEST(Capture, KeysReachTheTargetAndAreCapturedWithTheirOffsets) {
    Phone phone;
    std::size_t before = phone.bytesInUse();
    phone.startRecordingIntoNotes();
    EXPECT_EQ(phone.state(), Recording);
    EXPECT_FALSE(phone.device.describe(phone.mainWindow()).visible);
    std::uint64_t launched = phone.device.now();

    phone.device.wait(400);
    phone.device.keyDown(key::H);
    phone.device.wait(120);
    phone.device.keyUp(key::H);
    phone.device.wait(30);
    phone.device.pressKey(key::I);
    EXPECT_EQ(phone.recordedList(), (std::vector<Event>{{key::H, key::PressFlags, 400},
                                                        {key::H, key::ReleaseFlags, 520},
                                                        {key::I, key::PressFlags, 550},
                                                        {key::I, key::ReleaseFlags, 550},
                                                        endRecord}));
    auto t = [&](std::uint64_t after) { return static_cast<std::int64_t>(launched + after); };
    EXPECT_EQ(trace::notesKeys(phone.device),
              (std::vector<trace::Key>{trace::down(t(400), key::H), trace::up(t(520), key::H),
                                       trace::down(t(550), key::I), trace::up(t(550), key::I)}));
    EXPECT_EQ(phone.device.notesText(), L"hi");

    platform::Window main = phone.mainWindow();
    phone.device.startMessageLog(main);
    phone.device.pressKey(key::End);
    framesupport::expectSequence(phone.device.takeMessageLog(), main, endReleasedWithKeys, "End released");
    EXPECT_EQ(trace::notesKeys(phone.device).size(), 4u) << "End reached Notes";
    EXPECT_EQ(phone.state(), Idle);
    ASSERT_NE(phone.saveDialog(), nullptr);
    EXPECT_EQ(phone.device.foregroundWindow(), phone.saveDialog());

    phone.cancel();
    EXPECT_EQ(phone.saveDialog(), nullptr);
    EXPECT_TRUE(phone.recordedList().empty());
    EXPECT_EQ(phone.device.foregroundWindow(), main);
    EXPECT_TRUE(phone.device.describe(main).visible);
    EXPECT_EQ(phone.bytesInUse(), before);
    EXPECT_FALSE(phone.device.storage().exists(capture_support::macroFolder + L"\\.mac"));
}

// Fed straight to the hook procedure while a recording runs: hook codes and key messages it must not
// capture, End held and released, keys after the release, and a second release before the finish command.
TEST(Capture, HookCapturesOnlyKeyMessagesAndSwallowsOnlyEnd) {
    Phone phone;
    phone.startRecordingIntoNotes();
    platform::Window main = phone.mainWindow();
    struct Step {
        int code;
        platform::WParam message;
        std::uint32_t keyCode;
        platform::Result result;
        bool passedOn;
    };
    const Step steps[] = {
        // Not the action code.
        {.code = 1, .message = msg::KeyDown, .keyCode = key::A, .result = nextHookResult, .passedOn = true},
        // Not key-down or key-up.
        {.code = hook::Action,
         .message = sysKeyDown,
         .keyCode = key::A,
         .result = nextHookResult,
         .passedOn = true},
        // Captured.
        {.code = hook::Action,
         .message = msg::KeyDown,
         .keyCode = key::B,
         .result = nextHookResult,
         .passedOn = true},
        {.code = hook::Action,
         .message = msg::KeyUp,
         .keyCode = key::B,
         .result = nextHookResult,
         .passedOn = true},
        // End held down: swallowed, nothing captured.
        {.code = hook::Action, .message = msg::KeyDown, .keyCode = key::End, .result = 1, .passedOn = false},
        {.code = hook::Action, .message = msg::KeyDown, .keyCode = key::End, .result = 1, .passedOn = false},
        // Not the action code: even End goes on.
        {.code = 3, .message = msg::KeyUp, .keyCode = key::End, .result = nextHookResult, .passedOn = true},
        // The release ends the recording.
        {.code = hook::Action, .message = msg::KeyUp, .keyCode = key::End, .result = 1, .passedOn = false},
        // After End, before the finish command.
        {.code = hook::Action,
         .message = msg::KeyDown,
         .keyCode = key::C,
         .result = nextHookResult,
         .passedOn = true},
        // A second release before the finish command.
        {.code = hook::Action, .message = msg::KeyUp, .keyCode = key::End, .result = 1, .passedOn = false},
    };
    std::vector<Event> listAfter;
    ApplicationState stateAfter = Recording;
    phone.device.startMessageLog(main);
    ASSERT_TRUE(phone.on([&] {
        passedOn.clear();
        platform::NextHookEntry real = appState.hook.nextHookEntry;
        appState.hook.nextHookEntry = spyNextHook;
        for (const Step& s : steps) {
            SCOPED_TRACE(testing::Message() << "key " << s.keyCode << " message " << s.message);
            std::size_t passedBefore = passedOn.size();
            platform::KeyRecord record{s.keyCode, 30, 0x80, platform::tickCount(), 0xE5};
            EXPECT_EQ(keyboardHookProc(s.code, s.message, reinterpret_cast<platform::LParam>(&record)),
                      s.result);
            if (s.passedOn) {
                ASSERT_EQ(passedOn.size(), passedBefore + 1);
                EXPECT_EQ(passedOn.back(), (PassedOn{s.code, s.message, s.keyCode}));
            } else {
                EXPECT_EQ(passedOn.size(), passedBefore);
            }
        }
        appState.hook.nextHookEntry = real;
        for (MacroEvent* e = appState.recording.macro.eventList; e != nullptr; e = e->next) {
            listAfter.push_back({e->keyCode, e->flags, e->offsetMs, e->scanCode, e->extraInfo});
        }
        stateAfter = appState.state;
    }));
    // Scan code, extra information and the key's moment are kept; the record's own flags are not.
    EXPECT_EQ(listAfter, (std::vector<Event>{{key::B, key::PressFlags, 0, 30, 0xE5},
                                             {key::B, key::ReleaseFlags, 0, 30, 0xE5},
                                             endRecord}));
    EXPECT_EQ(stateAfter, Idle);
    // Two finish commands: the first with keys to save, the second with none.
    framesupport::expectSequence(phone.device.takeMessageLog(), main, endReleasedTwice, "End released twice");
    // The second one, handled inside the save dialog's loop, must leave the recording to the save.
    ASSERT_NE(phone.saveDialog(), nullptr);
    EXPECT_EQ(phone.recordedList().size(), 3u);
    phone.saveAs(L"Twice");
    EXPECT_EQ(trace::fileText(phone.device, capture_support::macroFolder + L"\\Twice.mac"),
              L"#2,\\Windows\\Start Menu\\Notes.lnk,0,66,0,0,66,2,");
    EXPECT_TRUE(phone.device.describe(main).visible);
}

// End alone: nothing captured, no save dialog, back to the main window.
TEST(Capture, EndAloneEndsTheRecordingWithoutAskingForAName) {
    Phone phone;
    std::size_t before = phone.bytesInUse();
    phone.startRecordingIntoNotes();
    ASSERT_EQ(phone.state(), Recording);
    phone.device.keyDown(key::End);
    phone.device.wait(500);
    phone.device.keyDown(key::End);
    EXPECT_EQ(phone.state(), Recording) << "only the release ends a recording";
    phone.device.keyUp(key::End);
    EXPECT_EQ(phone.state(), Idle);
    EXPECT_EQ(phone.saveDialog(), nullptr);
    EXPECT_TRUE(phone.device.messageBoxes().empty());
    EXPECT_EQ(phone.device.foregroundWindow(), phone.mainWindow());
    EXPECT_TRUE(phone.device.describe(phone.mainWindow()).visible);
    EXPECT_TRUE(phone.recordedList().empty());
    EXPECT_EQ(phone.bytesInUse(), before);
    // Neither End nor the release of the soft key that started the recording reached Notes.
    EXPECT_TRUE(trace::notesKeys(phone.device).empty());
}

struct OffsetCase {
    const char* name;
    std::uint32_t tickStart; // the phone runs 1000 ms before Keystrand starts
    std::int32_t first;      // offsets of keys pressed 300 and 4300 ms after the launch
    std::int32_t second;
};

void PrintTo(const OffsetCase& c, std::ostream* out) {
    *out << c.name;
}

class Offsets : public testing::TestWithParam<OffsetCase> {};

// Offsets count from the launch modulo 2^32; a start tick of 0 means no start was taken.
TEST_P(Offsets, CountFromTheLaunch) {
    const OffsetCase& c = GetParam();
    sim::DeviceOptions options;
    options.tickStart = c.tickStart;
    Phone phone(options);
    phone.startRecordingIntoNotes();
    phone.device.wait(300);
    phone.device.keyDown(key::H);
    phone.device.wait(4000);
    phone.device.keyUp(key::H);
    std::vector<Event> list = phone.recordedList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], (Event{key::H, key::PressFlags, c.first}));
    EXPECT_EQ(list[1], (Event{key::H, key::ReleaseFlags, c.second}));
    EXPECT_EQ(list[2], endRecord);
}

INSTANTIATE_TEST_SUITE_P(
    Capture, Offsets,
    testing::Values(
        OffsetCase{.name = "Plain", .tickStart = 5000, .first = 300, .second = 4300},
        // the launch at 2^32 - 2000: the count wraps between the keys
        OffsetCase{.name = "Wrapping", .tickStart = 0xFFFFFFFFu - 2999u, .first = 300, .second = 4300},
        OffsetCase{.name = "StartTickZero", .tickStart = 0xFFFFFFFFu - 999u, .first = 0, .second = 0}),
    [](const testing::TestParamInfo<OffsetCase>& info) { return info.param.name; });

// The cooperating program hears of the start and the end, by send; without it nothing is sent.
TEST(Capture, CooperatingWindowIsToldOfTheStartAndTheEnd) {
    Phone phone;
    platform::Window cooperating = phone.device.startCooperatingProgram();
    phone.device.startMessageLog(cooperating);
    phone.startRecordingIntoNotes();
    platform::Window found = nullptr;
    phone.on([&] { found = appState.recording.cooperatingWindow; });
    EXPECT_EQ(found, cooperating);
    phone.device.pressKey(key::End);
    EXPECT_EQ(phone.saveDialog(), nullptr) << "nothing was captured to save";
    framesupport::expectSequence(phone.device.takeMessageLog(), cooperating, cooperatingToldStartAndEnd,
                                 "recording into Notes");
    EXPECT_EQ(phone.device.cooperatingCommands(),
              (std::vector<std::uint32_t>{cmd::RecordingStarts, cmd::RecordingEnds}));
}

TEST(Capture, WithoutACooperatingProgramNothingIsSent) {
    Phone phone;
    phone.startRecordingIntoNotes();
    platform::Window found = reinterpret_cast<platform::Window>(1);
    phone.on([&] { found = appState.recording.cooperatingWindow; });
    EXPECT_EQ(found, nullptr);
    phone.device.pressKey(key::End);
    EXPECT_EQ(phone.saveDialog(), nullptr) << "nothing was captured to save";
    EXPECT_TRUE(phone.device.cooperatingCommands().empty());
    EXPECT_EQ(phone.state(), Idle);
}

// No hook, no way to end the recording: say so and go back to where the user was.
TEST(Capture, AHookThatCannotBeInstalledEndsTheRecordingAtOnce) {
    sim::DeviceOptions options;
    options.hookInstallable = false;
    Phone phone(options);
    phone.device.startCooperatingProgram();
    std::size_t before = phone.bytesInUse();
    phone.device.queueAnswer(msgbox::AnswerOk);
    phone.startRecordingIntoNotes();
    platform::Window main = phone.mainWindow();
    ASSERT_EQ(phone.device.messageBoxes().size(), 1u);
    const sim::MessageBoxRecord& box = phone.device.messageBoxes()[0];
    EXPECT_EQ(box.text, L"The keyboard cannot be watched. Nothing is recorded.");
    EXPECT_EQ(box.caption, L"Keystrand");
    EXPECT_EQ(box.owner, main);
    EXPECT_EQ(box.style, msgbox::StopForeground) << "Notes is in front";
    EXPECT_EQ(phone.device.cooperatingCommands(),
              (std::vector<std::uint32_t>{cmd::RecordingStarts, cmd::RecordingEnds}));
    EXPECT_EQ(phone.state(), Idle);
    EXPECT_TRUE(phone.device.describe(main).visible);
    EXPECT_EQ(phone.device.foregroundWindow(), main);
    EXPECT_EQ(phone.bytesInUse(), before);
    bool noTarget = false;
    phone.on([&] {
        noTarget = appState.recording.macro.targetPath == nullptr && appState.hook.hookHandle == nullptr;
    });
    EXPECT_TRUE(noTarget);
    // Keys go on to Notes as ever, and End does nothing more.
    phone.device.pressKey(key::End);
    EXPECT_EQ(phone.device.messageBoxes().size(), 1u);
    EXPECT_EQ(phone.saveDialog(), nullptr);
}

// Out of memory for the next record: the key still reaches Notes, capture stops, and what was captured
// before is what the save writes.
TEST(Capture, RunningOutOfMemoryStopsTheCaptureAndKeepsWhatWasCaptured) {
    Phone phone;
    phone.startRecordingIntoNotes();
    phone.device.wait(200);
    phone.device.pressKey(key::H);
    phone.device.storage().failNth(sim::Fault::Allocation, 1);
    phone.device.wait(100);
    phone.device.pressKey(key::I);
    phone.device.storage().failNth(sim::Fault::Allocation, 0);
    phone.device.pressKey(key::H);
    EXPECT_EQ(phone.device.notesText(), L"hih");
    EXPECT_EQ(
        phone.recordedList(),
        (std::vector<Event>{{key::H, key::PressFlags, 200}, {key::H, key::ReleaseFlags, 200}, endRecord}));
    phone.device.pressKey(key::End);
    ASSERT_NE(phone.saveDialog(), nullptr);
    phone.saveAs(L"Short");
    EXPECT_EQ(trace::fileText(phone.device, capture_support::macroFolder + L"\\Short.mac"),
              L"#2,\\Windows\\Start Menu\\Notes.lnk,200,72,0,200,72,2,");
}

// Play while recording abandons the recording: nothing is saved, nothing is played, nothing is kept.
TEST(Capture, PlayDuringARecordingAbandonsIt) {
    Phone phone;
    std::wstring other =
        Macro(L"\\Windows\\calc.exe").at(100).type(L"a", {.heldMs = 50}).writeAs(phone.device, L"Other");
    phone.device.startCooperatingProgram();
    std::size_t before = phone.bytesInUse();
    phone.startRecordingIntoNotes();
    phone.device.pressKey(key::H);
    phone.device.queueAnswer(msgbox::AnswerOk);
    phone.device.open(other);
    phone.device.wait(1000);
    EXPECT_EQ(phone.state(), Idle);
    ASSERT_EQ(phone.device.messageBoxes().size(), 1u);
    EXPECT_EQ(phone.device.messageBoxes()[0].text, L"Play ended the recording. Nothing was saved.");
    EXPECT_EQ(phone.device.cooperatingCommands(),
              (std::vector<std::uint32_t>{cmd::RecordingStarts, cmd::RecordingEnds}));
    EXPECT_EQ(phone.saveDialog(), nullptr);
    EXPECT_TRUE(phone.recordedList().empty());
    EXPECT_EQ(phone.bytesInUse(), before);
    EXPECT_EQ(phone.device.foregroundWindow(), phone.mainWindow());
    // The hook is gone: End reaches Notes now, and a key is no longer recorded.
    phone.device.pressKey(key::End);
    EXPECT_EQ(phone.saveDialog(), nullptr);
    EXPECT_EQ(trace::notesKeys(phone.device).size(), 2u); // H down and up
}

} // namespace

namespace sim {
// Found by the parameter's own namespace, as the test names print it.
static void PrintTo(HookCall call, std::ostream* out) {
    *out << (call == HookCall::AtNextFetch ? "at the next fetch" : "nested in an injection");
}
} // namespace sim

namespace {

class RecordDuringPlayback : public testing::TestWithParam<sim::HookCall> {};

// Record while a playback runs: the playback stops first, so none of its keys lands in the program being
// recorded nor in the recording, and its list goes.
TEST_P(RecordDuringPlayback, KeepsTheTwoListsApart) {
    sim::DeviceOptions options;
    options.hookCall = GetParam();
    Phone phone(options);
    // A at 100 ms, then B 5 s later: the recording starts in between.
    std::wstring late =
        macros::intoNotes().at(100).tap(key::A, 20).at(5100).tap(key::B, 50).writeAs(phone.device, L"Late");
    phone.device.storage().setValue(L"HKCU\\Software\\Wendmoor\\Keystrand", registry::MacroFileValue,
                                    registry::StringType, sim::Storage::utf16Bytes(late + L'\0'));
    std::size_t before = phone.bytesInUse();
    platform::Window main = phone.mainWindow();
    phone.on([&] { platform::postMessage(main, msg::Command, cmd::Play, cmd::PlayStoredFile); });
    std::uint64_t played = phone.device.now();
    phone.device.wait(1000);
    ASSERT_EQ(phone.device.notesText(), L"a");
    phone.on([&] { platform::postMessage(main, msg::Command, cmd::Record, 0); });
    phone.selectListEntry(L"Notes.lnk");
    phone.ok();
    ASSERT_EQ(phone.state(), Recording);
    std::uint64_t launched = phone.device.now();
    phone.device.wait(static_cast<std::uint32_t>(played + 6000 - launched));
    EXPECT_EQ(phone.device.notesText(), L"a") << "B, due after Record, was never played";
    EXPECT_EQ(phone.state(), Recording);
    bool playbackReleased = false;
    phone.on([&] { playbackReleased = appState.playback.macro.eventList == nullptr; });
    EXPECT_TRUE(playbackReleased);
    phone.device.pressKey(key::H);
    std::int32_t typed = static_cast<std::int32_t>(phone.device.now() - launched);
    EXPECT_EQ(phone.recordedList(),
              (std::vector<Event>{
                  {key::H, key::PressFlags, typed}, {key::H, key::ReleaseFlags, typed}, endRecord}));
    phone.device.pressKey(key::End);
    ASSERT_NE(phone.saveDialog(), nullptr);
    phone.cancel();
    EXPECT_EQ(phone.bytesInUse(), before);
}

INSTANTIATE_TEST_SUITE_P(Capture, RecordDuringPlayback,
                         testing::Values(sim::HookCall::AtNextFetch, sim::HookCall::NestedInInjection),
                         [](const testing::TestParamInfo<sim::HookCall>& info) {
                             return info.param == sim::HookCall::AtNextFetch ? std::string("AtNextFetch")
                                                                             : std::string("Nested");
                         });

} // namespace
