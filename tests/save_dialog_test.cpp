// Saving a recording: the file and its Start Menu shortcut, the names refused, and saves that fail.
#include "capture_support.h"
#include "frame_support.h"
#include "macro_builder.h"
#include "trace_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using capture_support::macroFolder;
using capture_support::Phone;
using capture_support::startMenu;
using macros::Macro;
using trace::fileText;

// What a recording of H pressed 400 ms after the launch and released 100 ms later is written as.
const std::wstring recordedText = L"#2,\\Windows\\Start Menu\\Notes.lnk,400,72,0,500,72,2,";
// Demo before the save: a typed into Calculator.
const std::wstring oldText = Macro(L"\\Windows\\calc.exe").at(10).type(L"a", {.heldMs = 10}).text();
const std::wstring oldShortcut = L"\\Windows\\Start Menu\\Demo.lnk";
// Demo's own shortcut, spelt without the quotes that a save writes: a rewrite shows.
const std::wstring oldShortcutTarget = L"\\Application Data\\Keystrand\\Demo.mac";
// The quoted target is the longest of the three: 28 + name + 4 + 2 quotes must stay within 259.
const std::wstring longest(225, L'x');

std::vector<std::uint8_t> shortcutBytes(const std::wstring& target) {
    return sim::Storage::utf16Bytes(std::to_wstring(target.size()) + L"#" + target);
}

std::wstring quoted(const std::wstring& path) {
    return L"\"" + path + L"\"";
}

// A recording of one key, ended: the save dialog is open.
class SaveDialog : public testing::Test {
  protected:
    explicit SaveDialog(sim::DeviceOptions options = {}) : phone(options) {}
    void SetUp() override {
        before = phone.bytesInUse();
        phone.startRecordingIntoNotes();
        phone.device.wait(400);
        phone.device.keyDown(key::H);
        phone.device.wait(100);
        phone.device.keyUp(key::H);
        phone.device.pressKey(key::End);
        dialog = phone.saveDialog();
        ASSERT_NE(dialog, nullptr);
    }
    // Typing goes through the phone's keys; names the keys cannot type are set as the edit box's text.
    void enterName(const std::wstring& name) {
        platform::Window edit = nullptr;
        phone.on([&] { edit = appState.dialogs.nameEdit; });
        phone.on([&] {
            platform::sendMessage(edit, msg::SetText, 0, reinterpret_cast<platform::LParam>(name.c_str()));
        });
    }
    void ok() { phone.ok(); }
    bool stillOpen() { return phone.saveDialog() == dialog; }
    std::optional<std::wstring> shortcut(const std::wstring& name) {
        return phone.device.storage().readShortcut(startMenu + L"\\" + name + L".lnk");
    }
    bool macroExists(const std::wstring& name) {
        return phone.device.storage().exists(macroFolder + L"\\" + name + L".mac");
    }
    std::wstring lastBoxText() {
        const auto& boxes = phone.device.messageBoxes();
        return boxes.empty() ? L"<none>" : boxes.back().text;
    }
    void existingDemo() {
        macros::writeMacroFile(phone.device, L"Demo", oldText);
        phone.device.storage().writeAll(oldShortcut, shortcutBytes(oldShortcutTarget));
    }

    Phone phone;
    std::size_t before = 0;
    platform::Window dialog = nullptr;
};

TEST_F(SaveDialog, DemoWritesTheMacroAndItsShortcut) {
    EXPECT_EQ(phone.device.describe(dialog).text, L"Save macro");
    // The first save on a phone makes the folder.
    std::filesystem::remove_all(phone.device.storage().hostPath(macroFolder));
    ASSERT_FALSE(phone.device.storage().exists(macroFolder));
    phone.device.typeText(L"Demo");
    EXPECT_EQ(phone.typedName(), L"Demo");
    ok();
    EXPECT_FALSE(stillOpen());
    EXPECT_TRUE(phone.device.storage().isFolder(macroFolder));
    EXPECT_EQ(phone.device.storage().readAll(macroFolder + L"\\Demo.mac"),
              sim::Storage::utf16Bytes(recordedText));
    const std::wstring target = quoted(L"\\Application Data\\Keystrand\\Demo.mac");
    EXPECT_EQ(shortcut(L"Demo"), target);
    EXPECT_EQ(phone.device.storage().readAll(startMenu + L"\\Demo.lnk"),
              sim::Storage::utf16Bytes(std::to_wstring(target.size()) + L"#" + target));
    EXPECT_TRUE(phone.device.messageBoxes().empty());
    EXPECT_EQ(phone.device.foregroundWindow(), phone.mainWindow());
    EXPECT_EQ(phone.bytesInUse(), before);

    // Closing Keystrand gives back every byte it ever took.
    phone.exitKeystrand();
    EXPECT_FALSE(phone.device.isRunning(phone.program));
    EXPECT_EQ(phone.device.heap().stats().bytesInUse, 0u);
}

struct ScreenCase {
    const char* label;
    int width;
    int height;
    int pitch;
    int rowHeight;
    int rowWidth;
};
void PrintTo(const ScreenCase& c, std::ostream* out) {
    *out << c.label;
}

class SaveLayout : public SaveDialog, public testing::WithParamInterface<ScreenCase> {
  protected:
    SaveLayout() : SaveDialog(framesupport::screenOf(GetParam().width, GetParam().height)) {}
};

// The label and the name box in rows 1 and 2 of the screen's class; typing goes to the name box.
TEST_P(SaveLayout, PutsTheLabelAndTheNameBoxInTheirRows) {
    const ScreenCase& c = GetParam();
    struct Row {
        const wchar_t* className;
        std::uintptr_t id;
        std::uint32_t style;
        int row;
        const wchar_t* text;
    };
    const Row expected[] = {
        {.className = L"Static",
         .id = control::Label,
         .style = style::Label,
         .row = 1,
         .text = L"Macro name:"},
        {.className = L"Edit", .id = control::NameEdit, .style = style::NameEdit, .row = 2, .text = L""},
    };
    EXPECT_EQ(phone.device.describe(dialog).text, L"Save macro");
    std::vector<platform::Window> rows = phone.device.children(dialog);
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        sim::WindowInfo info = phone.device.describe(rows[i]);
        EXPECT_EQ(info.className, expected[i].className);
        EXPECT_EQ(info.id, expected[i].id);
        EXPECT_EQ(info.style, expected[i].style);
        EXPECT_EQ(info.text, expected[i].text);
        EXPECT_EQ(info.rect.left, 4);
        EXPECT_EQ(info.rect.top, expected[i].row * c.pitch + 4);
        EXPECT_EQ(info.rect.right - info.rect.left, c.rowWidth);
        EXPECT_EQ(info.rect.bottom - info.rect.top, c.rowHeight);
    }
    EXPECT_EQ(phone.device.focusWindow(), rows[1]);
}

INSTANTIATE_TEST_SUITE_P(
    SaveDialog, SaveLayout,
    testing::Values(
        ScreenCase{
            .label = "Small", .width = 176, .height = 220, .pitch = 21, .rowHeight = 17, .rowWidth = 168},
        ScreenCase{
            .label = "Large", .width = 240, .height = 320, .pitch = 29, .rowHeight = 21, .rowWidth = 232},
        ScreenCase{
            .label = "Wide", .width = 320, .height = 240, .pitch = 29, .rowHeight = 21, .rowWidth = 300}),
    [](const testing::TestParamInfo<ScreenCase>& info) { return info.param.label; });

class ChineseSaveDialog : public SaveDialog {
  protected:
    static sim::DeviceOptions chinese() {
        sim::DeviceOptions options;
        options.language = 0x0804;
        return options;
    }
    ChineseSaveDialog() : SaveDialog(chinese()) {}
};

// The notices of our own come in the user's language too.
TEST_F(ChineseSaveDialog, NoticesSpeakTheUsersLanguage) {
    struct Case {
        std::wstring name;
        bool diskFull;
        const wchar_t* notice;
    };
    const Case cases[] = {
        {.name = L"a:b",
         .diskFull = false,
         .notice =
             L"\x5b8f\x540d\x79f0\x4e0d\x80fd\x5305\x542b \\ / : * ? \" < > | \x6216\x63a7\x5236\x5b57\x7b26,"
             L"\x4e5f\x4e0d\x80fd\x662f CON \x6216 COM1 \x7b49\x8bbe\x5907\x540d\x79f0\x3002"},
        {.name = longest + L"x", .diskFull = false, .notice = L"\x8be5\x540d\x79f0\x592a\x957f\x3002"},
        {.name = L"Demo", .diskFull = true, .notice = L"\x65e0\x6cd5\x4fdd\x5b58\x5b8f\x3002"},
        {.name = L"Keystrand",
         .diskFull = false,
         .notice = L"\x5f00\x59cb\x83dc\x5355\x4e2d\x5df2\x6709\x540c\x540d\x7684\x9879\x3002"},
    };
    for (const Case& c : cases) {
        enterName(c.name);
        phone.device.queueAnswer(msgbox::AnswerOk);
        phone.device.storage().setDiskSpace(c.diskFull ? std::optional<std::uint64_t>(10) : std::nullopt);
        ok();
        EXPECT_EQ(lastBoxText(), c.notice);
        EXPECT_TRUE(stillOpen());
    }
    phone.device.storage().setDiskSpace(std::nullopt);
    EXPECT_EQ(phone.device.messageBoxes().size(), std::size(cases));
}

// The whole name stays; the extension is only appended.
TEST_F(SaveDialog, ANameWithADotKeepsItWhole) {
    enterName(L"a.b");
    ok();
    EXPECT_EQ(fileText(phone.device, macroFolder + L"\\a.b.mac"), recordedText);
    EXPECT_EQ(shortcut(L"a.b"), quoted(L"\\Application Data\\Keystrand\\a.b.mac"));
}

TEST_F(SaveDialog, EmptyNameDoesNothingAndCancelWritesNothing) {
    ok();
    EXPECT_TRUE(stillOpen());
    EXPECT_TRUE(phone.device.messageBoxes().empty());
    phone.device.typeText(L"Gone");
    phone.cancel();
    EXPECT_FALSE(stillOpen());
    EXPECT_FALSE(macroExists(L"Gone"));
    EXPECT_FALSE(shortcut(L"Gone").has_value());
    EXPECT_EQ(phone.bytesInUse(), before);
}

// No keeps the old macro and the dialog with the name; Yes then replaces the file and makes the shortcut.
TEST_F(SaveDialog, AnExistingNameIsReplacedOnlyOnYes) {
    existingDemo();
    phone.device.typeText(L"Demo");
    phone.device.queueAnswer(msgbox::AnswerNo);
    ok();
    ASSERT_EQ(phone.device.messageBoxes().size(), 1u);
    EXPECT_EQ(lastBoxText(), L"A macro with this name exists. Replace it?");
    EXPECT_EQ(phone.device.messageBoxes()[0].owner, dialog);
    EXPECT_TRUE(stillOpen());
    EXPECT_EQ(phone.typedName(), L"Demo");
    EXPECT_EQ(fileText(phone.device, macroFolder + L"\\Demo.mac"), oldText);
    EXPECT_EQ(shortcut(L"Demo"), oldShortcutTarget);

    phone.device.queueAnswer(msgbox::AnswerYes);
    ok();
    EXPECT_FALSE(stillOpen());
    EXPECT_EQ(fileText(phone.device, macroFolder + L"\\Demo.mac"), recordedText);
    EXPECT_EQ(shortcut(L"Demo"), quoted(L"\\Application Data\\Keystrand\\Demo.mac"));
    EXPECT_EQ(phone.bytesInUse(), before);
}

struct NameCase {
    const char* label;
    std::wstring name;
    const wchar_t* refusal; // nullptr: saved as typed
    // The Start Menu entry "<name>.lnk" planted before OK: a shortcut's target, or bytes of no shortcut.
    std::optional<std::wstring> plantedShortcut = std::nullopt;
    bool plantedIsShortcut = true;
};
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.label;
}

const wchar_t* const badName =
    L"A macro name cannot hold \\ / : * ? \" < > | or control characters, nor be a device name such as CON "
    L"or COM1.";
const wchar_t* const tooLong = L"This name is too long.";
const wchar_t* const startMenuTaken = L"The Start Menu already has an entry with this name.";
const std::wstring oldMacro = L"\\Application Data\\Keystrand\\Old.mac";

class SaveName : public SaveDialog, public testing::WithParamInterface<NameCase> {};

// A refused name is said, nothing is written, and the dialog keeps it for mending.
TEST_P(SaveName, IsRefusedOrTakenAsTyped) {
    const NameCase& c = GetParam();
    const std::wstring link = startMenu + L"\\" + c.name + L".lnk";
    if (c.plantedShortcut) {
        phone.device.storage().writeAll(link, c.plantedIsShortcut
                                                  ? shortcutBytes(*c.plantedShortcut)
                                                  : sim::Storage::utf16Bytes(*c.plantedShortcut));
    }
    const std::optional<std::vector<std::uint8_t>> linkBefore = phone.device.storage().readAll(link);
    enterName(c.name);
    if (c.refusal != nullptr) {
        phone.device.queueAnswer(msgbox::AnswerOk);
    }
    ok();
    if (c.refusal != nullptr) {
        ASSERT_EQ(phone.device.messageBoxes().size(), 1u);
        const sim::MessageBoxRecord& box = phone.device.messageBoxes()[0];
        EXPECT_EQ(box.text, c.refusal);
        EXPECT_EQ(box.caption, L"Keystrand");
        EXPECT_EQ(box.owner, dialog);
        EXPECT_TRUE(stillOpen());
        EXPECT_EQ(phone.typedName(), c.name);
        EXPECT_FALSE(phone.device.storage().exists(macroFolder) &&
                     phone.device.storage().exists(macroFolder + L"\\" + c.name + L".mac"));
        EXPECT_EQ(phone.device.storage().readAll(link), linkBefore);
        phone.cancel();
        EXPECT_EQ(phone.bytesInUse(), before);
        return;
    }
    EXPECT_TRUE(phone.device.messageBoxes().empty()) << lastBoxText().size();
    EXPECT_FALSE(stillOpen());
    EXPECT_EQ(fileText(phone.device, macroFolder + L"\\" + c.name + L".mac"), recordedText);
    EXPECT_EQ(shortcut(c.name), quoted(macroFolder + L"\\" + c.name + L".mac"));
}

INSTANTIATE_TEST_SUITE_P(
    SaveDialog, SaveName,
    testing::Values(NameCase{.label = "Backslash", .name = L"a\\b", .refusal = badName},
                    NameCase{.label = "Slash", .name = L"a/b", .refusal = badName},
                    NameCase{.label = "Colon", .name = L"c:x", .refusal = badName},
                    NameCase{.label = "Star", .name = L"a*", .refusal = badName},
                    NameCase{.label = "Question", .name = L"a?", .refusal = badName},
                    NameCase{.label = "Quote", .name = L"a\"b", .refusal = badName},
                    NameCase{.label = "Less", .name = L"<a", .refusal = badName},
                    NameCase{.label = "Greater", .name = L"a>", .refusal = badName},
                    NameCase{.label = "Bar", .name = L"a|b", .refusal = badName},
                    NameCase{.label = "Tab", .name = L"a\tb", .refusal = badName},
                    NameCase{.label = "Escape", .name = std::wstring(L"a\x1b"), .refusal = badName},
                    // The phone's file system has no device names: these are files like any other.
                    NameCase{.label = "Con", .name = L"CON", .refusal = nullptr},
                    NameCase{.label = "Nul", .name = L"nUL", .refusal = nullptr},
                    NameCase{.label = "Com1", .name = L"COM1", .refusal = nullptr},
                    NameCase{.label = "Lpt9", .name = L"LPT9", .refusal = nullptr},
                    NameCase{.label = "ConBeforeDot", .name = L"con.b", .refusal = nullptr},
                    NameCase{.label = "ConinDollar", .name = L"CONIN$", .refusal = nullptr},
                    NameCase{.label = "ComSuperscript", .name = L"COM\u00b9", .refusal = nullptr},
                    NameCase{.label = "OneTooLong", .name = longest + L"x", .refusal = tooLong},
                    NameCase{.label = "Dots", .name = L"...", .refusal = nullptr},
                    NameCase{.label = "Com0", .name = L"com0", .refusal = nullptr},
                    NameCase{.label = "Lpt10", .name = L"lpt10", .refusal = nullptr},
                    NameCase{.label = "Console", .name = L"Console", .refusal = nullptr},
                    NameCase{.label = "ConAfterDot", .name = L"a.con", .refusal = nullptr},
                    NameCase{.label = "ConInside", .name = L"icon", .refusal = nullptr},
                    NameCase{.label = "Blanks", .name = L"my macro", .refusal = nullptr},
                    NameCase{.label = "Percent", .name = L"100%s", .refusal = nullptr},
                    NameCase{.label = "Longest", .name = longest, .refusal = nullptr},
                    // A Start Menu entry of that name is the macro's own only when it opens this very file.
                    NameCase{.label = "KeystrandsOwnEntry", .name = L"Keystrand", .refusal = startMenuTaken},
                    NameCase{.label = "ProgramEntry", .name = L"Notes", .refusal = startMenuTaken},
                    NameCase{.label = "OtherMacrosEntry",
                             .name = L"Old",
                             .refusal = startMenuTaken,
                             .plantedShortcut = L"\\Application Data\\Old.mac"},
                    NameCase{.label = "NoShortcutAtAll",
                             .name = L"Old",
                             .refusal = startMenuTaken,
                             .plantedShortcut = L"plain text",
                             .plantedIsShortcut = false},
                    NameCase{.label = "MacrosOwnEntry",
                             .name = L"Old",
                             .refusal = nullptr,
                             .plantedShortcut = L"\"" + oldMacro + L"\""},
                    NameCase{.label = "MacrosOwnEntryOtherCase",
                             .name = L"Old",
                             .refusal = nullptr,
                             .plantedShortcut = L"\\APPLICATION DATA\\keystrand\\old.MAC"}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.label; });

struct FailureCase {
    const char* label;
    bool existing;            // Demo.mac exists and Yes is answered
    bool diskFull;            // else a create fails outright:
    std::uint64_t failCreate; // this one from OK on
};
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.label;
}

class SaveFailure : public SaveDialog, public testing::WithParamInterface<FailureCase> {};

// A save that fails is said; the dialog stays for another try; no shortcut points at a missing or short
// file; an old macro stays as it was.
TEST_P(SaveFailure, IsToldAndLosesNothing) {
    const FailureCase& c = GetParam();
    if (c.existing) {
        existingDemo();
        phone.device.queueAnswer(msgbox::AnswerYes);
    }
    phone.device.queueAnswer(msgbox::AnswerOk);
    if (c.diskFull) {
        phone.device.storage().setDiskSpace(10);
    } else {
        phone.device.storage().failNth(sim::Fault::FileCreate, c.failCreate);
    }
    phone.device.typeText(L"Demo");
    ok();
    phone.device.storage().setDiskSpace(std::nullopt);
    phone.device.storage().failNth(sim::Fault::FileCreate, 0);
    // The overwrite question first when the name exists, then the failure.
    ASSERT_EQ(phone.device.messageBoxes().size(), c.existing ? 2u : 1u);
    EXPECT_EQ(lastBoxText(), L"The macro could not be saved.");
    EXPECT_EQ(phone.device.messageBoxes().back().owner, dialog);
    EXPECT_TRUE(stillOpen());
    EXPECT_EQ(phone.typedName(), L"Demo");
    if (c.existing) {
        EXPECT_EQ(fileText(phone.device, macroFolder + L"\\Demo.mac"), oldText);
        EXPECT_EQ(shortcut(L"Demo"), oldShortcutTarget);
    } else {
        EXPECT_FALSE(macroExists(L"Demo"));
        EXPECT_FALSE(shortcut(L"Demo").has_value());
    }
    // With room again, OK saves.
    if (c.existing) {
        phone.device.queueAnswer(msgbox::AnswerYes);
    }
    ok();
    EXPECT_FALSE(stillOpen());
    EXPECT_EQ(fileText(phone.device, macroFolder + L"\\Demo.mac"), recordedText);
    EXPECT_EQ(shortcut(L"Demo"), quoted(L"\\Application Data\\Keystrand\\Demo.mac"));
    EXPECT_EQ(phone.bytesInUse(), before);
}

INSTANTIATE_TEST_SUITE_P(
    SaveDialog, SaveFailure,
    testing::Values(
        FailureCase{.label = "NewNameDiskFull", .existing = false, .diskFull = true, .failCreate = 0},
        FailureCase{.label = "NewNameCreateFails", .existing = false, .diskFull = false, .failCreate = 1},
        FailureCase{.label = "ReplacingDiskFull", .existing = true, .diskFull = true, .failCreate = 0},
        // the first create finds the name taken; the one after Yes fails
        FailureCase{.label = "ReplacingCreateFails", .existing = true, .diskFull = false, .failCreate = 2}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.label; });

// No memory for the name: said with one OK button, and the dialog ends; nothing is written.
TEST_F(SaveDialog, NoMemoryEndsTheDialogWithoutWriting) {
    phone.device.typeText(L"Demo");
    phone.device.queueAnswer(msgbox::AnswerOk);
    phone.device.storage().failNth(sim::Fault::Allocation, 1);
    ok();
    phone.device.storage().failNth(sim::Fault::Allocation, 0);
    EXPECT_FALSE(stillOpen());
    ASSERT_EQ(phone.device.messageBoxes().size(), 1u);
    EXPECT_EQ(lastBoxText(), L"There is not enough memory to take the name.");
    EXPECT_EQ(phone.device.messageBoxes()[0].style, msgbox::Ok);
    EXPECT_FALSE(macroExists(L"Demo"));
    EXPECT_EQ(phone.bytesInUse(), before);
}

struct RefusedSaveCase {
    const char* label;
    sim::Fault fault;
    std::uint64_t nth; // from OK on
    const wchar_t* notice;
};
void PrintTo(const RefusedSaveCase& c, std::ostream* out) {
    *out << c.label;
}

class RefusedSave : public SaveDialog, public testing::WithParamInterface<RefusedSaveCase> {};

// No memory for the macro's path, or no special folder to put it in: said, nothing is written (nothing at
// the root either), and the dialog keeps the name and the recording for another try, which saves.
TEST_P(RefusedSave, IsSaidAndTheDialogStays) {
    const RefusedSaveCase& c = GetParam();
    phone.device.typeText(L"Demo");
    phone.device.queueAnswer(msgbox::AnswerOk);
    phone.device.storage().failNth(c.fault, c.nth);
    ok();
    phone.device.storage().failNth(c.fault, 0);
    ASSERT_EQ(phone.device.messageBoxes().size(), 1u);
    EXPECT_EQ(lastBoxText(), c.notice);
    EXPECT_EQ(phone.device.messageBoxes()[0].owner, dialog);
    EXPECT_TRUE(stillOpen());
    EXPECT_EQ(phone.typedName(), L"Demo");
    EXPECT_FALSE(macroExists(L"Demo"));
    EXPECT_FALSE(shortcut(L"Demo").has_value());
    for (const wchar_t* atRoot : {L"\\Keystrand", L"\\Demo.lnk", L"\\Demo.mac"}) {
        EXPECT_FALSE(phone.device.storage().exists(atRoot)) << testing::PrintToString(std::wstring(atRoot));
    }

    ok();
    EXPECT_FALSE(stillOpen());
    EXPECT_EQ(fileText(phone.device, macroFolder + L"\\Demo.mac"), recordedText);
    EXPECT_EQ(shortcut(L"Demo"), quoted(L"\\Application Data\\Keystrand\\Demo.mac"));
    EXPECT_EQ(phone.bytesInUse(), before);
}

INSTANTIATE_TEST_SUITE_P(SaveDialog, RefusedSave,
                         testing::Values(
                             // The name first, then the path.
                             RefusedSaveCase{.label = "NoMemoryForThePath",
                                             .fault = sim::Fault::Allocation,
                                             .nth = 2,
                                             .notice = L"There is not enough memory to take the name."},
                             // The macro's folder is looked up first, then the Start Menu.
                             RefusedSaveCase{.label = "NoApplicationDataFolder",
                                             .fault = sim::Fault::SpecialFolder,
                                             .nth = 1,
                                             .notice = L"The macro could not be saved."},
                             RefusedSaveCase{.label = "NoStartMenuFolder",
                                             .fault = sim::Fault::SpecialFolder,
                                             .nth = 2,
                                             .notice = L"The macro could not be saved."}),
                         [](const testing::TestParamInfo<RefusedSaveCase>& info) {
                             return info.param.label;
                         });

// A Play handed over by a second start while the dialog is open plays its own macro; the recording is
// still what the save writes.
TEST_F(SaveDialog, PlayWhileTheDialogIsOpenLeavesTheRecordingToTheSave) {
    std::wstring other =
        Macro(L"\\Windows\\calc.exe").at(100).type(L"a", {.heldMs = 50}).writeAs(phone.device, L"Other");
    phone.device.typeText(L"Kept");
    phone.device.open(other);
    phone.device.wait(2000);
    EXPECT_EQ(std::ranges::count(trace::codes(trace::injected(phone.device)), key::A), 2)
        << "the macro handed over was played";
    EXPECT_TRUE(stillOpen());
    bool playbackDone = false;
    phone.on([&] { playbackDone = appState.playback.macro.eventList == nullptr; });
    EXPECT_TRUE(playbackDone);
    // The user comes back to Keystrand through its Start Menu entry, which brings the dialog, and saves.
    phone.device.open(startMenu + L"\\Keystrand.lnk");
    EXPECT_EQ(phone.device.foregroundWindow(), dialog);
    ok();
    EXPECT_FALSE(stillOpen());
    EXPECT_EQ(fileText(phone.device, macroFolder + L"\\Kept.mac"), recordedText);
    // The main window is back in front; Exit from its menu.
    EXPECT_EQ(phone.device.foregroundWindow(), phone.mainWindow());
    phone.on([&] { platform::postMessage(appState.mainWindow, msg::Command, cmd::Exit, 0); });
    EXPECT_FALSE(phone.device.isRunning(phone.program));
    EXPECT_EQ(phone.device.heap().stats().bytesInUse, 0u);
}

} // namespace
