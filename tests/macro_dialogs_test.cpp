// The choose and delete dialogs over the saved macros, driven with the phone's keys.
#include "library/macro_dialogs.h"
#include "macro_builder.h"
#include "person_support.h"
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/device.h"
#include "ports/sim/storage.h"
#include "shell/app_state.h"
#include "shell/dialog_frame.h"
#include "trace_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::wstring>;

constexpr platform::Result stillOpen = 99;
const std::wstring settingsKey = L"HKCU\\Software\\Wendmoor\\Keystrand";
const std::wstring macroFolder = L"\\Application Data\\Keystrand\\";
const std::wstring startMenu = L"\\Windows\\Start Menu\\";

sim::DeviceOptions emptyDevice() {
    sim::DeviceOptions options;
    options.installDefaultContent = false;
    return options;
}

class MacroDialog : public testing::Test {
  protected:
    MacroDialog() : device(emptyDevice()) { device.storage().createKey(settingsKey); }

    // A saved macro with its shortcut, as the save dialog leaves them.
    void save(const std::wstring& name, const std::wstring& shortcut) {
        macros::intoNotes().writeTo(device, macroFolder + name);
        plantShortcut(shortcut, L"\"" + macroFolder + name + L"\"");
    }
    void plantShortcut(const std::wstring& shortcut, const std::wstring& target) {
        device.storage().writeAll(startMenu + shortcut,
                                  sim::Storage::utf16Bytes(std::to_wstring(target.size()) + L"#" + target));
    }
    void open(platform::DialogProc procedure) {
        program = device.startKeystrand(L"");
        device.runOn(program, [this, procedure] { result = runModalDialog(appState.mainWindow, procedure); });
        dialog = device.foregroundWindow();
        list = device.findChild(dialog, control::MacroList);
    }
    sim::WindowInfo listInfo() const { return device.describe(list); }
    std::wstring storedMacroFile() {
        std::optional<std::wstring> text = trace::valueText(device, settingsKey, registry::MacroFileValue);
        return text ? text->substr(0, text->find(L'\0')) : L"<none>";
    }
    bool saved(const std::wstring& name) { return device.storage().exists(macroFolder + name); }
    bool shortcut(const std::wstring& name) { return device.storage().exists(startMenu + name); }

    sim::Device device;
    int program = -1;
    platform::Result result = stillOpen;
    platform::Window dialog = nullptr;
    platform::Window list = nullptr;
};

// ---- choose

struct ChooseCase {
    const char* name;
    const wchar_t* pick; // the entry picked, or none to take the one selected at first
    const char* ending;  // the soft key that ends the dialog
    platform::Result result;
    const wchar_t* stored;
};
void PrintTo(const ChooseCase& c, std::ostream* out) {
    *out << c.name;
}

class Choose : public MacroDialog, public testing::WithParamInterface<ChooseCase> {};

TEST_P(Choose, StoresThePickedNameOnlyOnOk) {
    const ChooseCase& c = GetParam();
    for (const wchar_t* name : {L"Alpha.mac", L"Demo.mac", L"Zulu.mac"}) {
        save(name, L"x.lnk");
    }
    device.storage().setValue(settingsKey, registry::MacroFileValue, registry::StringType,
                              sim::Storage::utf16Bytes(std::wstring(L"Old.mac") + L'\0'));
    open(chooseDialogProc);
    EXPECT_EQ(device.describe(dialog).text, L"Play macro");
    EXPECT_EQ(listInfo().entries, (Names{L"Alpha.mac", L"Demo.mac", L"Zulu.mac"}));
    EXPECT_EQ(listInfo().selection, 1);
    if (c.pick != nullptr) {
        person::selectEntry(device, c.pick);
    }
    person::expectSoftKey(device, c.ending);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(storedMacroFile(), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    MacroDialogs, Choose,
    testing::Values(
        ChooseCase{.name = "Middle", .pick = nullptr, .ending = "OK", .result = 1, .stored = L"Demo.mac"},
        ChooseCase{.name = "Next", .pick = L"Zulu.mac", .ending = "OK", .result = 1, .stored = L"Zulu.mac"},
        ChooseCase{
            .name = "Cancel", .pick = L"Zulu.mac", .ending = "Cancel", .result = 0, .stored = L"Old.mac"}),
    [](const testing::TestParamInfo<ChooseCase>& info) { return info.param.name; });

TEST_F(MacroDialog, ChooseWithNoMacrosStoresNothingAndStillEndsWithOk) {
    open(chooseDialogProc);
    EXPECT_TRUE(listInfo().entries.empty());
    person::expectSoftKey(device, "OK");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(storedMacroFile(), L"<none>");
}

// ---- delete

// The check box labelled Delete deletes the macro selected in the list.
void pressDelete(sim::Device& device) {
    person::expectControl(device, L"Delete");
}

struct DeleteCase {
    const char* name;
    Names macros;
    std::wstring deleted; // picked in the list, then deleted
    Names left;
    int selection;
};
void PrintTo(const DeleteCase& c, std::ostream* out) {
    *out << c.name;
}

class DeleteOne : public MacroDialog, public testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteOne, AfterYesRemovesTheEntryItsFileAndItsShortcut) {
    const DeleteCase& c = GetParam();
    for (const std::wstring& name : c.macros) {
        save(name, name.substr(0, name.size() - 4) + L".lnk");
    }
    open(deleteDialogProc);
    EXPECT_EQ(device.describe(dialog).text, L"Delete macros");
    person::selectEntry(device, c.deleted);
    device.queueAnswer(msgbox::AnswerYes);
    pressDelete(device);

    ASSERT_EQ(device.messageBoxes().size(), 1u);
    const sim::MessageBoxRecord& box = device.messageBoxes().back();
    EXPECT_EQ(box.text, L"Delete " + c.deleted + L"?");
    EXPECT_EQ(box.caption, L"Keystrand");
    EXPECT_EQ(box.style, msgbox::YesNo);
    EXPECT_EQ(box.owner, dialog);

    EXPECT_EQ(listInfo().entries, c.left);
    EXPECT_EQ(listInfo().selection, c.selection);
    EXPECT_FALSE(device.describe(device.findChild(dialog, control::DeleteCheckBox)).checked);
    for (const std::wstring& name : c.macros) {
        bool gone = name == c.deleted;
        std::wstring link = name.substr(0, name.size() - 4) + L".lnk";
        EXPECT_EQ(saved(name), !gone) << std::string(name.begin(), name.end());
        EXPECT_EQ(shortcut(link), !gone) << std::string(link.begin(), link.end());
    }
    EXPECT_EQ(result, stillOpen);
}

INSTANTIATE_TEST_SUITE_P(MacroDialogs, DeleteOne,
                         testing::Values(DeleteCase{.name = "Last",
                                                    .macros = {L"A.mac", L"B.mac", L"C.mac"},
                                                    .deleted = L"C.mac",
                                                    .left = {L"A.mac", L"B.mac"},
                                                    .selection = 1},
                                         DeleteCase{.name = "Middle",
                                                    .macros = {L"A.mac", L"B.mac", L"C.mac"},
                                                    .deleted = L"B.mac",
                                                    .left = {L"A.mac", L"C.mac"},
                                                    .selection = 1},
                                         DeleteCase{.name = "First",
                                                    .macros = {L"A.mac", L"B.mac", L"C.mac"},
                                                    .deleted = L"A.mac",
                                                    .left = {L"B.mac", L"C.mac"},
                                                    .selection = 0},
                                         DeleteCase{.name = "Only",
                                                    .macros = {L"Demo.mac"},
                                                    .deleted = L"Demo.mac",
                                                    .left = {},
                                                    .selection = -1},
                                         // Only the last ".mac" goes from the shortcut's name.
                                         DeleteCase{.name = "DottedName",
                                                    .macros = {L"a.b.mac", L"a.mac"},
                                                    .deleted = L"a.mac",
                                                    .left = {L"a.b.mac"},
                                                    .selection = 0},
                                         DeleteCase{.name = "DottedNameItself",
                                                    .macros = {L"a.b.mac", L"a.mac"},
                                                    .deleted = L"a.b.mac",
                                                    .left = {L"a.mac"},
                                                    .selection = 0}),
                         [](const testing::TestParamInfo<DeleteCase>& info) { return info.param.name; });

struct ShortcutCase {
    const char* name;
    std::optional<std::wstring> target; // none: a file that is no shortcut
    bool deleted;
};
void PrintTo(const ShortcutCase& c, std::ostream* out) {
    *out << c.name;
}

class DeleteShortcut : public MacroDialog, public testing::WithParamInterface<ShortcutCase> {};

// A hand-made or copied macro can sit beside a program's own entry of the same name: only a shortcut that
// opens this very macro file goes with it.
TEST_P(DeleteShortcut, GoesOnlyWhenItOpensThisVeryMacro) {
    const ShortcutCase& c = GetParam();
    macros::Macro(L"\\Windows\\calc.exe").writeAs(device, L"Calculator");
    if (c.target) {
        plantShortcut(L"Calculator.lnk", *c.target);
    } else {
        device.storage().writeAll(startMenu + L"Calculator.lnk", {'x'});
    }
    auto before = device.storage().readAll(startMenu + L"Calculator.lnk");
    open(deleteDialogProc);
    device.queueAnswer(msgbox::AnswerYes);
    pressDelete(device);
    EXPECT_FALSE(saved(L"Calculator.mac"));
    if (c.deleted) {
        EXPECT_FALSE(shortcut(L"Calculator.lnk"));
    } else {
        EXPECT_EQ(device.storage().readAll(startMenu + L"Calculator.lnk"), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    MacroDialogs, DeleteShortcut,
    testing::Values(
        ShortcutCase{.name = "OwnQuoted",
                     .target = L"\"\\Application Data\\Keystrand\\Calculator.mac\"",
                     .deleted = true},
        ShortcutCase{
            .name = "OwnBare", .target = L"\\Application Data\\Keystrand\\Calculator.mac", .deleted = true},
        ShortcutCase{.name = "OwnOtherCase",
                     .target = L"\\application data\\KEYSTRAND\\calculator.Mac",
                     .deleted = true},
        ShortcutCase{.name = "Program", .target = L"\\Windows\\calc.exe", .deleted = false},
        ShortcutCase{.name = "MacroElsewhere", .target = L"\\My Documents\\Calculator.mac", .deleted = false},
        ShortcutCase{.name = "NoShortcut", .target = std::nullopt, .deleted = false}),
    [](const testing::TestParamInfo<ShortcutCase>& info) { return info.param.name; });

TEST_F(MacroDialog, NoDeletesNothingAndClearsTheTick) {
    save(L"Demo.mac", L"Demo.lnk");
    open(deleteDialogProc);
    device.queueAnswer(msgbox::AnswerNo);
    pressDelete(device);
    EXPECT_EQ(device.messageBoxes().size(), 1u);
    EXPECT_EQ(listInfo().entries, (Names{L"Demo.mac"}));
    EXPECT_EQ(listInfo().selection, 0);
    EXPECT_TRUE(saved(L"Demo.mac"));
    EXPECT_TRUE(shortcut(L"Demo.lnk"));
    EXPECT_FALSE(device.describe(device.findChild(dialog, control::DeleteCheckBox)).checked);
}

TEST_F(MacroDialog, PressingDeleteWithNothingListedAsksNothing) {
    open(deleteDialogProc);
    pressDelete(device);
    EXPECT_TRUE(device.messageBoxes().empty());
    EXPECT_FALSE(device.describe(device.findChild(dialog, control::DeleteCheckBox)).checked);
}

// Several in one visit; Cancel, which the delete dialog's bar has no key for, changes nothing; Done ends it.
TEST_F(MacroDialog, DeleteStaysOpenUntilDone) {
    for (const wchar_t* name : {L"A.mac", L"B.mac", L"C.mac"}) {
        save(name, L"x.lnk");
    }
    open(deleteDialogProc);
    for (int i = 0; i < 2; ++i) {
        device.queueAnswer(msgbox::AnswerYes);
        pressDelete(device);
    }
    EXPECT_EQ(listInfo().entries, (Names{L"A.mac"}));
    device.runOn(program, [this] { platform::sendMessage(dialog, msg::Command, cmd::Cancel, 0); });
    EXPECT_EQ(result, stillOpen);
    EXPECT_EQ(device.foregroundWindow(), dialog);
    person::expectSoftKey(device, "Done");
    EXPECT_EQ(result, 1);
}

// What the list and the check box receive while one macro is deleted.
TEST_F(MacroDialog, DeletingSendsTheListAndTheCheckBoxThisSequence) {
    for (const wchar_t* name : {L"A.mac", L"B.mac", L"C.mac"}) {
        save(name, L"x.lnk");
    }
    open(deleteDialogProc);
    platform::Window checkBox = device.findChild(dialog, control::DeleteCheckBox);
    person::selectEntry(device, L"C.mac");
    ASSERT_TRUE(person::focusControl(device, L"Delete"));
    device.queueAnswer(msgbox::AnswerYes);
    device.startMessageLog(list);
    device.pressKey(key::Action);
    struct Seen {
        platform::Window window;
        std::uint32_t message;
        platform::WParam first;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (const sim::ReceivedMessage& received : device.takeMessageLog()) {
        bool listMessage = received.window == list && received.message >= msg::ListAddString &&
                           received.message <= msg::ListGetCount;
        bool checkMessage = received.window == checkBox && received.message == msg::ButtonSetCheck;
        if (listMessage || checkMessage) {
            seen.push_back({received.window, received.message, received.first});
        }
    }
    std::vector<Seen> expected = {{list, msg::ListGetSelection, 0}, {list, msg::ListGetTextLength, 2},
                                  {list, msg::ListGetText, 2},      {list, msg::ListDeleteString, 2},
                                  {list, msg::ListSetSelection, 1}, {checkBox, msg::ButtonSetCheck, 0}};
    EXPECT_EQ(seen, expected);
}

} // namespace
