// A recording ends whatever keys are held: at End's release, at End's press where End is the recording's
// hot key, or when the session locks. Every key still down gets its release at that moment in the saved
// macro, End itself is never in it, and typed characters that carry no key are left out and told of once.
#include "person_support.h"
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/device.h"
#include "shell/app_state.h"
#include "trace_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace person;

const std::wstring macroFolder = L"\\Application Data\\Keystrand\\";

enum class Ending { EndKey, SessionLock };

struct EndCase {
    const char* name = "";
    bool endIsHotKey = false;             // the phone lets End be a hot key, as a PC does
    std::vector<std::uint32_t> held = {}; // pressed in this order before the end, released after it
    Ending ending = Ending::EndKey;
    bool typesCharacters = false; // a touch keyboard's character among the keys
};

void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}

struct Saved {
    std::int32_t offsetMs;
    std::uint32_t code;
    std::uint32_t flags;
};

// The records of a saved format-2 macro.
std::vector<Saved> savedRecords(const std::wstring& text) {
    std::vector<std::wstring> fields;
    std::wstringstream in(text);
    for (std::wstring field; std::getline(in, field, L',');) {
        if (!field.empty()) {
            fields.push_back(field);
        }
    }
    std::vector<Saved> records;
    for (std::size_t i = 2; i + 2 < fields.size(); i += 3) {
        records.push_back({std::stoi(fields[i]), static_cast<std::uint32_t>(std::stoul(fields[i + 1])),
                           static_cast<std::uint32_t>(std::stoul(fields[i + 2]))});
    }
    return records;
}

class RecordingEnd : public testing::TestWithParam<EndCase> {};

TEST_P(RecordingEnd, ReleasesWhatIsStillDownAtItsMoment) {
    const EndCase& c = GetParam();
    sim::DeviceOptions options;
    options.endKeyRegistrable = c.endIsHotKey;
    sim::Device device(options);
    int program = device.startKeystrand(L"");
    device.wait(1000);
    startRecordingIntoNotes(device);
    if (c.typesCharacters) {
        device.pressKey(key::Packet);
    }
    for (std::uint32_t code : c.held) {
        device.keyDown(code);
    }
    std::int64_t xPressedAt = static_cast<std::int64_t>(device.now());
    device.pressKey('X');
    device.wait(300);
    int homes = trace::count(device, "home");
    std::int64_t endedAt = static_cast<std::int64_t>(device.now());
    if (c.ending == Ending::EndKey) {
        device.keyDown(key::End);
        device.wait(50);
        if (!c.endIsHotKey) {
            endedAt = static_cast<std::int64_t>(device.now()); // the release ends it
        }
        device.keyUp(key::End);
    } else {
        device.runOn(program, [] {
            platform::postMessage(appState.mainWindow, msg::Command, cmd::HostInterrupted, 0);
        });
    }
    for (auto code = c.held.rbegin(); code != c.held.rend(); ++code) {
        device.keyUp(*code);
    }
    device.wait(200);
    EXPECT_EQ(trace::count(device, "home"), homes) << "End reached the phone's shell";
    if (c.typesCharacters) {
        ASSERT_TRUE(device.pendingMessageBox().has_value());
        EXPECT_EQ(device.pendingMessageBox()->text,
                  L"Some typed characters could not be recorded; the other keys were kept.");
        device.queueAnswer(msgbox::AnswerOk);
        device.wait(100);
    }
    device.typeText(L"rec");
    expectSoftKey(device, "OK");
    device.wait(100);

    std::vector<Saved> saved = savedRecords(trace::fileText(device, macroFolder + L"rec.mac"));
    // a pressed and released, the held keys' presses, X pressed and released, then the held keys' releases.
    ASSERT_EQ(saved.size(), 4 + 2 * c.held.size());
    const Saved& xPress = saved[2 + c.held.size()];
    ASSERT_EQ(xPress.code, static_cast<std::uint32_t>('X'));
    // The last pressed is released first, each at the end's moment.
    for (std::size_t i = 0; i < c.held.size(); ++i) {
        const Saved& release = saved[saved.size() - 1 - i];
        EXPECT_EQ(release.code, c.held[i]);
        EXPECT_EQ(release.flags, key::ReleaseFlags);
        EXPECT_EQ(release.offsetMs - xPress.offsetMs, endedAt - xPressedAt) << "not at the end's moment";
    }
    for (const Saved& record : saved) {
        EXPECT_NE(record.code, key::End);
        EXPECT_NE(record.code, key::Packet);
    }
    EXPECT_FALSE(device.pendingMessageBox().has_value());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Recording, RecordingEnd,
    testing::Values(
        EndCase{.name = "ShiftHeldAtEndsRelease", .held = {key::Shift}},
        EndCase{.name = "ControlAndShiftHeldAtEndsRelease", .held = {key::Control, key::Shift}},
        EndCase{.name = "ControlHeldAtEndsPressAsAHotKey", .endIsHotKey = true, .held = {key::Control}},
        EndCase{.name = "NothingHeldAtEndsPressAsAHotKey", .endIsHotKey = true},
        EndCase{.name = "ShiftHeldWhenTheSessionLocks", .held = {key::Shift}, .ending = Ending::SessionLock},
        EndCase{.name = "ACharacterWithoutAKey", .held = {key::Shift}, .typesCharacters = true}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });
// clang-format on

} // namespace

namespace {

// A second release of End posts a second finish, which may come only after a new recording has started
// (keys queued behind it, decided late): it leaves that recording its hook, its keys and its hidden window.
TEST(RecordingEnd, ASecondFinishLeavesTheNextRecordingAlone) {
    sim::Device device;
    int program = device.startKeystrand(L"");
    device.wait(1000);
    startRecordingIntoNotes(device);
    device.pressKey(key::End);
    device.wait(200);
    device.typeText(L"first");
    expectSoftKey(device, "OK");
    device.wait(200);
    startRecordingIntoNotes(device);
    device.runOn(program,
                 [] { platform::postMessage(appState.mainWindow, msg::Command, cmd::RecordingFinished, 0); });
    device.wait(200);
    bool hooked = false;
    bool hidden = false;
    std::size_t captured = 0;
    device.runOn(program, [&] {
        hooked = appState.hook.hookHandle != nullptr;
        hidden = !device.describe(appState.mainWindow).visible;
        for (MacroEvent* e = appState.recording.macro.eventList; e != nullptr && e->keyCode != 0;
             e = e->next) {
            ++captured;
        }
    });
    EXPECT_TRUE(hooked) << "the new recording lost its hook";
    EXPECT_TRUE(hidden) << "the main window came back during the new recording";
    EXPECT_GT(captured, 0u) << "the new recording's keys were thrown away";
    device.pressKey(key::End);
    device.wait(200);
    device.typeText(L"second");
    expectSoftKey(device, "OK");
    device.wait(200);
    EXPECT_FALSE(trace::fileText(device, macroFolder + L"second.mac").empty());
}

} // namespace
