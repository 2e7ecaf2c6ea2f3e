// Targets that a macro must never drive: ones that open Keystrand again (a macro file, Keystrand itself, a
// shortcut to either), programs that cannot start, and paths that the macro file cannot hold.
#include "macro_builder.h"
#include "person_support.h"
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/device.h"
#include "ports/sim/storage.h"
#include "shell/app_state.h"
#include "trace_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using macros::Macro;
using Planted = std::vector<std::pair<std::wstring, std::wstring>>; // shortcut path, its target

const std::wstring macroFolder = L"\\Application Data\\Keystrand\\";
const std::wstring startMenu = L"\\Windows\\Start Menu\\";
const std::wstring opensKeystrand = L"This macro's program opens Keystrand or a macro. Nothing was played.";
const std::wstring didNotStart = L"The macro's program could not be started, so nothing was played: ";

void plantShortcut(sim::Device& device, const std::wstring& path, const std::wstring& target) {
    device.storage().writeAll(path, sim::Storage::utf16Bytes(std::to_wstring(target.size()) + L"#" + target));
}

// Another type of document that the phone opens with Keystrand, as a second install might register.
const std::wstring keystrandDocument = L"\\My Documents\\doc.ksx";
void registerDocumentType(sim::Device& device) {
    ASSERT_TRUE(device.storage().associate(L".ksx", L"\\Program Files\\Keystrand\\keystrand.exe"));
}

ApplicationState stateOf(sim::Device& device, int program) {
    ApplicationState state = Idle;
    device.runOn(program, [&] { state = appState.state; });
    return state;
}

// ---- Playback

// H pressed 100 ms after the program's launch.
Macro hPressedIn(const std::wstring& program) {
    return Macro(program).at(100).press(key::H);
}

struct TargetCase {
    const char* label;
    std::wstring macro; // the text of Loop.mac
    Planted shortcuts;
    std::wstring notice;
};
void PrintTo(const TargetCase& c, std::ostream* out) {
    *out << c.label;
}

class PlayedTarget : public testing::TestWithParam<TargetCase> {
  protected:
    void plant() {
        const TargetCase& c = GetParam();
        registerDocumentType(device);
        // A target that opens Keystrand again would relaunch it without end: the device refuses the
        // twelfth open, so that such a loop ends the test rather than the machine.
        device.storage().failNth(sim::Fault::ShellExecute, 12);
        macros::writeMacroFile(device, L"Loop", c.macro);
        // The document holds the macro itself: played, it would launch itself again.
        device.storage().writeAll(keystrandDocument, sim::Storage::utf16Bytes(c.macro));
        plantShortcut(device, startMenu + L"Loop.lnk", L"\"" + macroFolder + L"Loop.mac\"");
        for (const auto& [path, target] : c.shortcuts) {
            plantShortcut(device, path, target);
        }
    }
    sim::Device device;
};

// Opened from its shortcut: a notice instead of a launch, no key anywhere, and the program that the
// shortcut started ends once the notice is closed.
TEST_P(PlayedTarget, IsNeverLaunchedNorTypedInto) {
    const TargetCase& c = GetParam();
    plant();
    device.open(startMenu + L"Loop.lnk");
    device.wait(2000);
    ASSERT_EQ(device.programs().size(), 1u);
    int program = device.programs().front();

    std::optional<sim::MessageBoxRecord> box = device.pendingMessageBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, c.notice);
    EXPECT_EQ(box->caption, L"Keystrand");
    EXPECT_EQ(stateOf(device, program), Idle);
    EXPECT_EQ(trace::countStartingWith(device, "start keystrand#2"), 0);
    EXPECT_TRUE(trace::injected(device).empty());
    EXPECT_EQ(trace::countStartingWith(device, "playback bracket"), 0);

    // The run ends a second after the notice, as after any auto-play macro.
    device.queueAnswer(msgbox::AnswerOk);
    device.wait(900);
    EXPECT_TRUE(device.isRunning(program));
    device.wait(200);
    EXPECT_FALSE(device.isRunning(program));
    EXPECT_EQ(device.exitCode(program), 0);
    EXPECT_EQ(device.messageBoxes().size(), 1u);
    EXPECT_EQ(device.heap().stats().bytesInUse, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Playback, PlayedTarget,
    testing::Values(TargetCase{.label = "MacroFile",
                               .macro = hPressedIn(macros::pathOf(L"Greeting")).text(),
                               .shortcuts = {},
                               .notice = opensKeystrand},
                    TargetCase{.label = "ShortcutThatOpensThisMacro",
                               .macro = hPressedIn(startMenu + L"Loop.lnk").text(),
                               .shortcuts = {},
                               .notice = opensKeystrand},
                    TargetCase{.label = "KeystrandItself",
                               .macro = hPressedIn(L"\\Program Files\\Keystrand\\keystrand.exe").text(),
                               .shortcuts = {},
                               .notice = opensKeystrand},
                    TargetCase{.label = "KeystrandsShortcut",
                               .macro = hPressedIn(startMenu + L"Keystrand.lnk").text(),
                               .shortcuts = {},
                               .notice = opensKeystrand},
                    TargetCase{.label = "ShortcutToAMacrosShortcut",
                               .macro = hPressedIn(startMenu + L"Via.lnk").text(),
                               .shortcuts = {{startMenu + L"Via.lnk", startMenu + L"Greeting.lnk"}},
                               .notice = opensKeystrand},
                    TargetCase{.label = "QuotedMacroFile",
                               .macro = hPressedIn(L"\"\\Application Data\\Keystrand\\Reply.MAC\"").text(),
                               .shortcuts = {},
                               .notice = opensKeystrand},
                    TargetCase{.label = "StrokesIntoAMacrosShortcut",
                               .macro = hPressedIn(startMenu + L"Greeting.lnk").strokeText(),
                               .shortcuts = {},
                               .notice = opensKeystrand},
                    TargetCase{.label = "DocumentThatOpensKeystrand",
                               .macro = hPressedIn(keystrandDocument).text(),
                               .shortcuts = {},
                               .notice = opensKeystrand},
                    TargetCase{.label = "ShortcutToADocumentThatOpensKeystrand",
                               .macro = hPressedIn(startMenu + L"Doc.lnk").text(),
                               .shortcuts = {{startMenu + L"Doc.lnk", L"\"\\My Documents\\doc.ksx\""}},
                               .notice = opensKeystrand},
                    TargetCase{.label = "MissingProgram",
                               .macro = hPressedIn(L"\\Windows\\missing.exe").text(),
                               .shortcuts = {},
                               .notice = didNotStart + L"\\Windows\\missing.exe"},
                    TargetCase{.label = "ShortcutToAMissingProgram",
                               .macro = hPressedIn(startMenu + L"Gone.lnk").text(),
                               .shortcuts = {{startMenu + L"Gone.lnk", L"\\Windows\\gone.exe"}},
                               .notice = didNotStart + L"\\Windows\\Start Menu\\Gone.lnk"}),
    [](const testing::TestParamInfo<TargetCase>& info) { return info.param.label; });

// From the menu the program stays, Idle, and the next Play of a sound macro plays it.
TEST(PlayedTarget, FromTheMenuLeavesTheProgramIdleAndUsable) {
    sim::Device device;
    Macro(L"\\Windows\\missing.exe").at(100).tap(key::H, 100).writeAs(device, L"Loop");
    int program = device.startKeystrand(L"");
    for (const wchar_t* macro : {L"Loop.mac", L"Greeting.mac"}) {
        std::vector<std::uint8_t> value = sim::Storage::utf16Bytes(macroFolder + macro);
        value.insert(value.end(), {0, 0});
        device.storage().setValue(L"HKCU\\Software\\Wendmoor\\Keystrand", registry::MacroFileValue,
                                  registry::StringType, value);
        device.runOn(program, [] {
            platform::postMessage(appState.mainWindow, msg::Command, cmd::Play, cmd::PlayStoredFile);
        });
        device.wait(10);
        if (device.pendingMessageBox()) {
            EXPECT_EQ(device.pendingMessageBox()->text, didNotStart + L"\\Windows\\missing.exe");
            EXPECT_TRUE(trace::injected(device).empty());
            device.queueAnswer(msgbox::AnswerOk);
        }
        device.wait(2000);
        EXPECT_TRUE(device.isRunning(program));
        EXPECT_EQ(stateOf(device, program), Idle);
    }
    EXPECT_EQ(device.messageBoxes().size(), 1u);
    EXPECT_EQ(device.notesText(), L"hi");
}

// ---- Picker

struct PickCase {
    const char* label;
    Planted shortcuts;  // planted in the Start Menu beside the phone's own entries
    std::wstring entry; // the program list's entry, as the picker shows it under the Start Menu
    std::optional<std::wstring> notice; // none: launched
};
void PrintTo(const PickCase& c, std::ostream* out) {
    *out << c.label;
}

class PickedTarget : public testing::TestWithParam<PickCase> {};

// OK on a refused entry says why and leaves the picker open on the same list; nothing starts.
TEST_P(PickedTarget, IsRefusedBeforeTheRecordingStarts) {
    const PickCase& c = GetParam();
    sim::Device device;
    registerDocumentType(device);
    macros::intoNotes().at(100).press(key::H).writeTo(device, keystrandDocument);
    for (const auto& [path, target] : c.shortcuts) {
        plantShortcut(device, path, target);
    }
    int program = device.startKeystrand(L"");
    person::chooseFromMenu(device, "Record");
    platform::Window picker = device.foregroundWindow();
    platform::Window programs = device.findChild(picker, control::ProgramList);
    person::selectEntry(device, c.entry);
    std::vector<std::wstring> listed = device.describe(programs).entries;
    const sim::WindowInfo chosen = device.describe(programs);
    ASSERT_EQ(chosen.entries.at(static_cast<std::size_t>(chosen.selection)), c.entry);
    trace::Mark traceMark = trace::mark(device);
    if (c.notice) {
        device.queueAnswer(msgbox::AnswerOk);
    }
    person::expectSoftKey(device, "OK");

    std::vector<std::string> started;
    for (const trace::Line& line : trace::lines(device, traceMark)) {
        if (line.event.starts_with("start ")) {
            started.emplace_back(line.event);
        }
    }
    if (!c.notice) {
        EXPECT_TRUE(device.messageBoxes().empty());
        EXPECT_EQ(started.size(), 1u);
        EXPECT_EQ(stateOf(device, program), Recording);
        return;
    }
    ASSERT_EQ(device.messageBoxes().size(), 1u);
    EXPECT_EQ(device.messageBoxes()[0].text, *c.notice);
    EXPECT_EQ(device.messageBoxes()[0].owner, picker);
    EXPECT_TRUE(started.empty()) << started.front();
    EXPECT_EQ(device.foregroundWindow(), picker);
    EXPECT_EQ(device.describe(programs).entries, listed);
    EXPECT_EQ(stateOf(device, program), ChoosingTarget);
    bool hasTarget = true;
    device.runOn(program, [&] { hasTarget = appState.recording.macro.targetPath != nullptr; });
    EXPECT_FALSE(hasTarget);
    person::expectSoftKey(device, "Cancel");
    EXPECT_EQ(stateOf(device, program), Idle);
}

const std::wstring pickedOpensKeystrand = L"This entry opens Keystrand or a macro. Choose a program.";
const std::wstring comma = L"A macro cannot hold a program whose path has a comma.";

INSTANTIATE_TEST_SUITE_P(
    Picker, PickedTarget,
    testing::Values(PickCase{.label = "KeystrandsOwnEntry",
                             .shortcuts = {},
                             .entry = L"Keystrand.lnk",
                             .notice = pickedOpensKeystrand},
                    PickCase{.label = "AMacrosShortcut",
                             .shortcuts = {},
                             .entry = L"Greeting.lnk",
                             .notice = pickedOpensKeystrand},
                    PickCase{.label = "ShortcutToKeystrandInAFolder",
                             .shortcuts = {{startMenu + L"Games\\Recorder.lnk",
                                            L"\\Program Files\\Keystrand\\keystrand.exe"}},
                             .entry = L"Games\\Recorder.lnk",
                             .notice = pickedOpensKeystrand},
                    PickCase{.label = "ShortcutToADocumentThatOpensKeystrand",
                             .shortcuts = {{startMenu + L"Doc.lnk", keystrandDocument}},
                             .entry = L"Doc.lnk",
                             .notice = pickedOpensKeystrand},
                    PickCase{.label = "CommaInTheName",
                             .shortcuts = {{startMenu + L"Notes, old.lnk", L"\\Windows\\notes.exe"}},
                             .entry = L"Notes, old.lnk",
                             .notice = comma},
                    PickCase{
                        .label = "AProgram", .shortcuts = {}, .entry = L"Notes.lnk", .notice = std::nullopt}),
    [](const testing::TestParamInfo<PickCase>& info) { return info.param.label; });

} // namespace
