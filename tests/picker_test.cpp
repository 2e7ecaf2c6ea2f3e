// The target program picker, run as the Record command runs it, driven with the phone's keys.
#include "person_support.h"
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/device.h"
#include "ports/sim/storage.h"
#include "recording/picker.h"
#include "shell/app_state.h"
#include "shell/dialog_frame.h"
#include "shell/memory.h"
#include "shell/wide_text.h"
#include "trace_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::wstring>;

constexpr platform::Result stillOpen = 99;

const Names startMenuNames = {L"Accessories\\Clock.lnk",
                              L"Calculator.lnk",
                              L"Calendar.lnk",
                              L"Games\\Cards\\Hearts.lnk",
                              L"Games\\Solitaire.lnk",
                              L"Greeting.lnk",
                              L"Keystrand.lnk",
                              L"Notes.lnk",
                              L"Reply.lnk",
                              L"Tasks.lnk",
                              L"Tools"};
const Names windowsNames = {L"calc.exe", L"calendar.exe", L"clock.exe", L"notes.exe", L"tasks.exe"};

// What the recording holds once the picker has ended.
struct Recording {
    std::wstring targetPath;
    bool hasTarget = false;
    bool hasEvents = false;
    bool firstEventZeroed = false;
    std::uint32_t startTick = 0;
};

class Picker : public testing::Test {
  protected:
    explicit Picker(sim::DeviceOptions options = {}) : device(options) {}

    void open() {
        if (program < 0) {
            program = device.startKeystrand(L"");
        }
        device.runOn(program, [this] { result = runModalDialog(appState.mainWindow, targetPickerProc); });
        device.runOn(program, [this] {
            locationSpinner = appState.recording.locationSpinner;
            programSpinner = appState.recording.programSpinner;
            dialog = platform::isWindow(appState.recording.locationList)
                         ? device.describe(appState.recording.locationList).parent
                         : nullptr;
        });
        traceMark = trace::mark(device);
    }
    platform::Window control(std::uintptr_t id) const { return device.findChild(dialog, id); }
    // What the shell started (or brought to the front) since the picker opened.
    std::vector<std::string> launches() const {
        std::vector<std::string> found;
        for (const trace::Line& line : trace::lines(device, traceMark)) {
            if (line.event.starts_with("start ") || line.event.starts_with("front ")) {
                found.emplace_back(line.event);
            }
        }
        return found;
    }
    Recording recording() {
        Recording seen;
        device.runOn(program, [&] {
            const MacroRecord& r = appState.recording.macro;
            seen.hasTarget = r.targetPath != nullptr;
            if (seen.hasTarget) {
                seen.targetPath = r.targetPath;
            }
            seen.hasEvents = r.eventList != nullptr;
            if (seen.hasEvents) {
                const MacroEvent& e = *r.eventList;
                seen.firstEventZeroed = e.keyCode == 0 && e.scanCode == 0 && e.flags == 0 && e.time == 0 &&
                                        e.extraInfo == 0 && e.offsetMs == 0 && e.next == nullptr;
            }
            seen.startTick = appState.recording.recordStartTick;
        });
        return seen;
    }
    std::size_t blocksInUse() { return device.heap().stats().blocksInUse; }

    sim::Device device;
    int program = -1;
    platform::Result result = stillOpen;
    platform::Window dialog = nullptr;
    platform::Window locationSpinner = nullptr;
    platform::Window programSpinner = nullptr;
    trace::Mark traceMark;
};

struct ControlCase {
    const wchar_t* className;
    std::uintptr_t id;
    std::uint32_t style;
    int row;
    std::wstring text;
};

TEST_F(Picker, OpensOnTheStartMenuWithItsMiddleProgramSelected) {
    open();
    ASSERT_EQ(result, stillOpen);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(device.describe(dialog).text, L"Record macro");
    // A 240-pixel screen: rows 29 apart, 21 high, 232 wide.
    const ControlCase expected[] = {
        {.className = L"Static", .id = control::Label, .style = style::Label, .row = 1, .text = L"Look in:"},
        {.className = L"Listbox",
         .id = control::LocationList,
         .style = style::LocationList,
         .row = 2,
         .text = L""},
        {.className = L"Static", .id = control::Label, .style = style::Label, .row = 3, .text = L"Program:"},
        {.className = L"Listbox",
         .id = control::ProgramList,
         .style = style::ProgramList,
         .row = 4,
         .text = L""},
    };
    std::vector<platform::Window> rows;
    for (platform::Window child : device.children(dialog)) {
        if (device.describe(child).className != controlclass::UpDown) {
            rows.push_back(child);
        }
    }
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        sim::WindowInfo info = device.describe(rows[i]);
        EXPECT_EQ(info.className, expected[i].className);
        EXPECT_EQ(info.id, expected[i].id);
        EXPECT_EQ(info.style, expected[i].style);
        EXPECT_EQ(info.text, expected[i].text);
        EXPECT_EQ(info.rect.left, 4);
        EXPECT_EQ(info.rect.top, expected[i].row * 29 + 4);
        EXPECT_EQ(info.rect.right - info.rect.left, 232);
        EXPECT_EQ(info.rect.bottom - info.rect.top, 21);
    }
    struct SpinnerCase {
        platform::Window spinner;
        std::uintptr_t id;
        platform::Window buddy;
    };
    for (const SpinnerCase& c :
         {SpinnerCase{.spinner = locationSpinner, .id = control::LocationSpinner, .buddy = rows[1]},
          SpinnerCase{.spinner = programSpinner, .id = control::ProgramSpinner, .buddy = rows[3]}}) {
        sim::WindowInfo info = device.describe(c.spinner);
        EXPECT_EQ(info.className, controlclass::UpDown);
        EXPECT_EQ(info.style, style::Spinner);
        EXPECT_EQ(info.buddy, c.buddy);
    }
    sim::WindowInfo locations = device.describe(control(control::LocationList));
    EXPECT_EQ(locations.entries, (Names{L"Start Menu", L"\\Windows"}));
    EXPECT_EQ(locations.selection, 0);
    sim::WindowInfo programs = device.describe(control(control::ProgramList));
    EXPECT_EQ(programs.entries, startMenuNames);
    EXPECT_EQ(programs.selection, 5);
}

// The location list has the focus first; its spinner moves with left and right and wraps.
TEST_F(Picker, ChangingTheLocationRefillsTheProgramList) {
    open();
    platform::Window programs = control(control::ProgramList);
    device.startMessageLog(programs);
    device.pressKey(key::Right);
    std::vector<std::pair<std::uint32_t, platform::WParam>> seen;
    for (const sim::ReceivedMessage& received : device.takeMessageLog()) {
        if (received.window == programs) {
            seen.emplace_back(received.message, received.first);
        }
    }
    std::vector<std::pair<std::uint32_t, platform::WParam>> expected = {{msg::ListResetContent, 0}};
    expected.insert(expected.end(), windowsNames.size(), {msg::ListAddString, 0});
    expected.emplace_back(msg::ListSetSelection, 2);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(device.describe(control(control::LocationList)).selection, 1);
    EXPECT_EQ(device.describe(programs).entries, windowsNames);
    EXPECT_EQ(device.describe(programs).selection, 2);

    device.pressKey(key::Right);
    EXPECT_EQ(device.describe(control(control::LocationList)).selection, 0);
    EXPECT_EQ(device.describe(programs).entries, startMenuNames);
    EXPECT_EQ(device.describe(programs).selection, 5);
    EXPECT_EQ(result, stillOpen);
}

struct ChoiceCase {
    const char* name;
    const wchar_t* location; // the location list's entry, or none to stay at the Start Menu
    const wchar_t* entry;    // the program list's entry
    const wchar_t* targetPath;
    std::string started; // the shell's trace of the launch
};
void PrintTo(const ChoiceCase& c, std::ostream* out) {
    *out << c.name;
}

class PickerChoice : public Picker, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(PickerChoice, OkLaunchesTheProgramAndStartsAnEmptyRecording) {
    const ChoiceCase& c = GetParam();
    open();
    if (c.location != nullptr) {
        person::selectEntry(device, c.location);
    }
    person::selectEntry(device, c.entry);
    std::size_t blocksBefore = blocksInUse();
    person::expectSoftKey(device, "OK");
    std::uint32_t tickAfter = device.tickCount();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(launches(), std::vector<std::string>{c.started});
    Recording seen = recording();
    EXPECT_EQ(seen.targetPath, c.targetPath);
    EXPECT_TRUE(seen.hasEvents);
    EXPECT_TRUE(seen.firstEventZeroed);
    EXPECT_EQ(seen.startTick, tickAfter);
    // The path buffer and the first event, nothing else.
    EXPECT_EQ(blocksInUse(), blocksBefore + 2);
}

INSTANTIATE_TEST_SUITE_P(Picker, PickerChoice,
                         testing::Values(ChoiceCase{.name = "StartMenu",
                                                    .location = nullptr,
                                                    .entry = L"Notes.lnk",
                                                    .targetPath = L"\\Windows\\Start Menu\\Notes.lnk",
                                                    .started = "start notes"},
                                         // A shortcut in a sub-folder is listed below its folder's name.
                                         ChoiceCase{
                                             .name = "StartMenuSubFolder",
                                             .location = nullptr,
                                             .entry = L"Games\\Solitaire.lnk",
                                             .targetPath = L"\\Windows\\Start Menu\\Games\\Solitaire.lnk",
                                             .started = "start solitaire"},
                                         ChoiceCase{.name = "WindowsProgram",
                                                    .location = L"\\Windows",
                                                    .entry = L"calc.exe",
                                                    .targetPath = L"\\Windows\\calc.exe",
                                                    .started = "start calc"}),
                         [](const testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

TEST_F(Picker, CancelLaunchesNothingAndLeavesTheRecordingAlone) {
    open();
    person::expectSoftKey(device, "Cancel");
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(launches().empty());
    Recording seen = recording();
    EXPECT_FALSE(seen.hasTarget);
    EXPECT_FALSE(seen.hasEvents);
    EXPECT_EQ(seen.startTick, 0u);
}

// OK replaces a recording that was never saved, and frees it.
TEST_F(Picker, OkReleasesAnEarlierRecording) {
    program = device.startKeystrand(L"");
    std::size_t blocksBefore = blocksInUse();
    device.runOn(program, [] {
        appState.recording.macro.targetPath = duplicateText(L"\\Windows\\calc.exe");
        appState.recording.macro.eventList = newRecord<MacroEvent>();
        appState.recording.macro.eventList->keyCode = key::A;
        appState.recording.macro.eventList->next = newRecord<MacroEvent>();
    });
    ASSERT_EQ(blocksInUse(), blocksBefore + 3);
    open();
    person::selectEntry(device, L"\\Windows");
    person::selectEntry(device, L"clock.exe");
    person::expectSoftKey(device, "OK");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(recording().targetPath, L"\\Windows\\clock.exe");
    EXPECT_EQ(blocksInUse(), blocksBefore + 2);
}

class PickerWithoutPrograms : public Picker {
  protected:
    static sim::DeviceOptions noPrograms() {
        sim::DeviceOptions options;
        options.installDefaultContent = false;
        return options;
    }
    PickerWithoutPrograms() : Picker(noPrograms()) {
        device.storage().writeAll(L"\\Windows\\Start Menu\\Notes.lnk",
                                  sim::Storage::utf16Bytes(L"18#\\Windows\\notes.exe"));
        device.storage().writeAll(L"\\Windows\\readme.txt", {'x'});
    }
};

// With nothing to pick OK does nothing; nor does Back, which goes to the focused list.
TEST_F(PickerWithoutPrograms, OkWithAnEmptyProgramListKeepsThePickerOpen) {
    open();
    person::selectEntry(device, L"\\Windows");
    ASSERT_TRUE(device.describe(control(control::ProgramList)).entries.empty());
    person::expectSoftKey(device, "OK");
    device.pressKey(key::Back);
    EXPECT_EQ(result, stillOpen);
    EXPECT_EQ(device.foregroundWindow(), dialog);
    EXPECT_TRUE(launches().empty());
    EXPECT_FALSE(recording().hasTarget);
    person::expectSoftKey(device, "Cancel");
    EXPECT_EQ(result, 0);
}

class PickerOutOfMemory : public Picker, public testing::WithParamInterface<std::uint64_t> {};

// Without the path (1) or the first event (2) nothing can be recorded: the picker ends as Cancel does,
// before anything is launched, and gives back what it took.
TEST_P(PickerOutOfMemory, OkEndsAsCancelAndLaunchesNothing) {
    open();
    person::selectEntry(device, L"Notes.lnk");
    std::size_t blocksBefore = blocksInUse();
    device.storage().failNth(sim::Fault::Allocation, GetParam());
    person::expectSoftKey(device, "OK");
    device.storage().failNth(sim::Fault::Allocation, 0);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(launches().empty());
    Recording seen = recording();
    EXPECT_FALSE(seen.hasTarget);
    EXPECT_FALSE(seen.hasEvents);
    EXPECT_EQ(blocksInUse(), blocksBefore);
}

INSTANTIATE_TEST_SUITE_P(Picker, PickerOutOfMemory, testing::Values(1u, 2u));

} // namespace
