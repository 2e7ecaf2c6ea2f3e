// The dialog frame: full-screen set-up with its own menu bar, the Back key taken over and handed to the
// focused control, the modal run and its end code, and the row layout on each screen class.
#include "frame_support.h"
#include "person_support.h"

#include "platform/layout.h"
#include "shell/dialog_frame.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace {

using framesupport::screenOf;
using platform::LParam;
using platform::Result;
using platform::Window;
using platform::WParam;

constexpr Result okEndCode = 5; // not 0 or 1, so that the modal run must pass it through unchanged

enum class Content { Rows, EditBox, List };

// A dialog built like the program's own: one of three contents.
struct TestDialog {
    Content content = Content::Rows;
    Window dialog = nullptr;
    Window menuBar = nullptr;
    Window rows[4] = {};
    Window spinner = nullptr;
};
TestDialog shown;

void buildRows(Window dialog) {
    RowLayout layout = rowLayout();
    shown.rows[0] =
        createRowControl(dialog, layout, 1, controlclass::Static, L"first", style::Label, control::Label);
    shown.rows[1] = createRowControl(dialog, layout, 2, controlclass::Listbox, nullptr, style::LocationList,
                                     control::LocationList);
    shown.spinner = createSpinner(dialog, control::LocationSpinner, shown.rows[1]);
    shown.rows[2] =
        createRowControl(dialog, layout, 3, controlclass::Static, L"second", style::Label, control::Label);
    shown.rows[3] = createRowControl(dialog, layout, 4, controlclass::Listbox, nullptr, style::ProgramList,
                                     control::ProgramList);
}

void buildEditBox(Window dialog) {
    RowLayout layout = rowLayout();
    shown.rows[0] =
        createRowControl(dialog, layout, 1, controlclass::Static, L"name", style::Label, control::Label);
    shown.rows[1] =
        createRowControl(dialog, layout, 2, controlclass::Edit, L"", style::NameEdit, control::NameEdit);
}

void buildList(Window dialog) {
    RowLayout layout = rowLayout();
    shown.rows[0] =
        createRowControl(dialog, layout, 1, controlclass::Static, L"macros", style::Label, control::Label);
    shown.rows[1] = createRowControl(dialog, layout, 2, controlclass::Listbox, nullptr, style::MacroList,
                                     control::MacroList);
    for (const wchar_t* entry : {L"one", L"two", L"three"}) {
        platform::sendMessage(shown.rows[1], msg::ListAddString, 0, reinterpret_cast<LParam>(entry));
    }
    platform::sendMessage(shown.rows[1], msg::ListSetSelection, 1, 0);
}

Result testDialogProc(Window dialog, std::uint32_t message, WParam first, LParam second) {
    switch (message) {
    case msg::InitDialog:
        shown.dialog = dialog;
        shown.menuBar = initFullScreenDialog(dialog, menubar::Picker);
        if (shown.menuBar == nullptr) {
            return 0;
        }
        switch (shown.content) {
        case Content::Rows: buildRows(dialog); break;
        case Content::EditBox: buildEditBox(dialog); break;
        case Content::List: buildList(dialog); break;
        }
        return 1;
    case msg::Destroy: destroyMenuBar(shown.menuBar); return 0;
    case msg::HotKey: return handOffBackKey(message, first, second);
    case msg::Command:
        if (commandId(first) == cmd::Ok) {
            platform::endDialog(dialog, okEndCode);
            return 1;
        }
        if (commandId(first) == cmd::Cancel) {
            platform::endDialog(dialog, 0);
            return 1;
        }
        return 0;
    default: return 0;
    }
}

// Keystrand runs with the test dialog open over its main window; the modal run's result lands in endCode.
class FrameFixture : public testing::Test {
  protected:
    void open(Content content, sim::DeviceOptions options = screenOf(240, 320)) {
        shown = TestDialog{};
        shown.content = content;
        device.emplace(options);
        program = device->startKeystrand(L"");
        main = framesupport::mainWindowOf(*device, program);
        ASSERT_NE(main, nullptr);
        device->startMessageLog(nullptr);
        bool returned = device->runOn(program, [this] { endCode = runModalDialog(main, testDialogProc); });
        ASSERT_FALSE(returned) << "the dialog should wait for the user";
        ASSERT_NE(shown.dialog, nullptr);
        ASSERT_NE(shown.menuBar, nullptr);
    }

    bool dialogOpen() const { return endCode == std::nullopt && device->isRunning(program); }

    std::optional<sim::Device> device;
    int program = -1;
    Window main = nullptr;
    std::optional<Result> endCode;
};

// ---- The row layout on the screens that matter.

struct RowCase {
    int width;
    int height;
    int rowHeight;
    int rowPitch;
    int rowWidth;
    int tops[4];
};

void PrintTo(const RowCase& c, std::ostream* out) {
    *out << c.width << "x" << c.height;
}

class RowLayoutOnScreen : public FrameFixture, public testing::WithParamInterface<RowCase> {};

TEST_P(RowLayoutOnScreen, PlacesEveryRowAndSizesItByTheScreenClass) {
    const RowCase& c = GetParam();
    open(Content::Rows, screenOf(c.width, c.height));

    RowLayout layout{};
    // The layout is read afresh from the screen, so it can be asked for on the program's thread at any time.
    device->runOn(program, [&] { layout = rowLayout(); });
    EXPECT_EQ(layout.rowHeight, c.rowHeight);
    EXPECT_EQ(layout.rowPitch, c.rowPitch);
    EXPECT_EQ(layout.rowWidth, c.rowWidth);

    for (int n = 0; n < 4; ++n) {
        sim::WindowInfo info = device->describe(shown.rows[n]);
        SCOPED_TRACE(n + 1);
        EXPECT_EQ(info.parent, shown.dialog);
        EXPECT_EQ(info.rect.left, 4);
        EXPECT_EQ(info.rect.top, c.tops[n]);
        EXPECT_EQ(info.rect.right - info.rect.left, c.rowWidth);
        EXPECT_EQ(info.rect.bottom - info.rect.top, c.rowHeight);
    }
    EXPECT_EQ(device->describe(shown.rows[0]).id, control::Label);
    EXPECT_EQ(device->describe(shown.rows[2]).id, control::Label);
    EXPECT_EQ(device->describe(shown.rows[1]).className, controlclass::Listbox);

    sim::WindowInfo spinner = device->describe(shown.spinner);
    EXPECT_EQ(spinner.className, controlclass::UpDown);
    EXPECT_EQ(spinner.buddy, shown.rows[1]);
    EXPECT_EQ(spinner.style, style::Spinner);
}

INSTANTIATE_TEST_SUITE_P(Frame, RowLayoutOnScreen,
                         testing::Values(RowCase{.width = 176,
                                                 .height = 220,
                                                 .rowHeight = 17,
                                                 .rowPitch = 21,
                                                 .rowWidth = 168,
                                                 .tops = {25, 46, 67, 88}},
                                         RowCase{.width = 239,
                                                 .height = 320,
                                                 .rowHeight = 17,
                                                 .rowPitch = 21,
                                                 .rowWidth = 231,
                                                 .tops = {25, 46, 67, 88}},
                                         RowCase{.width = 240,
                                                 .height = 320,
                                                 .rowHeight = 21,
                                                 .rowPitch = 29,
                                                 .rowWidth = 232,
                                                 .tops = {33, 62, 91, 120}},
                                         // wider than 240 loses 12 more: narrower rows than at 240
                                         RowCase{.width = 241,
                                                 .height = 320,
                                                 .rowHeight = 21,
                                                 .rowPitch = 29,
                                                 .rowWidth = 221,
                                                 .tops = {33, 62, 91, 120}},
                                         RowCase{.width = 320,
                                                 .height = 240,
                                                 .rowHeight = 21,
                                                 .rowPitch = 29,
                                                 .rowWidth = 300,
                                                 .tops = {33, 62, 91, 120}}),
                         framesupport::sizeName<RowCase>);

// ---- The set-up, the Back-key override, the modal run.

using sequence::Every;
using sequence::First;
using sequence::Second;
using sequence::Sent;

// The set-up overrides Back once, by send to the dialog's own menu bar.
const sequence::Expected backOverriddenOnce[] = {
    {msg::MenuBarOverrideKey, Sent | First | Second, key::Back, shell::BackKeyOverride},
};
// From creation to Cancel: Back comes as the hot key with its key code in the high word, then Cancel.
const sequence::Expected initToCancel[] = {
    {msg::Command, Every},
    {msg::InitDialog, 0},
    {msg::HotKey, Second, 0, static_cast<LParam>(key::Back) << 16, 0, static_cast<LParam>(0xFFFF0000)},
    {msg::Command, First | Second, cmd::Cancel, 0, 0xFFFF, static_cast<LParam>(0xFFFF0000)},
    {msg::Destroy, 0},
};
// Back in a list reaches the dialog as the hot key and ends nothing.
const sequence::Expected backInAList[] = {
    {msg::Command, Every},
    {msg::HotKey, 0},
};

TEST_F(FrameFixture, SetUpOverridesBackOnItsOwnMenuBarAndEndsWithTheProceduresCode) {
    open(Content::Rows);
    EXPECT_EQ(device->foregroundWindow(), shown.dialog);
    EXPECT_NE(shown.menuBar, shown.dialog);
    EXPECT_TRUE(dialogOpen());

    // The override went to the dialog's menu bar, once, sent.
    auto log = device->takeMessageLog();
    framesupport::expectSequence(log, nullptr, backOverriddenOnce, "set-up, every window");
    framesupport::expectSequence(log, shown.menuBar, backOverriddenOnce, "set-up, the menu bar");

    // The status timer keeps running under the modal loop.
    device->clearDrawing();
    device->wait(1000);
    bool iconDrawn = false;
    for (const sim::DrawOp& op : device->drawing()) {
        iconDrawn |= op.kind == sim::DrawOp::Kind::DrawIcon && op.onScreen;
    }
    EXPECT_TRUE(iconDrawn);

    Window menuBar = shown.menuBar;
    person::expectSoftKey(*device, "OK");
    EXPECT_EQ(endCode, okEndCode);
    EXPECT_EQ(device->foregroundWindow(), main);
    // Ending the dialog destroyed the menu bar with it.
    bool menuBarAlive = true;
    device->runOn(program, [&] { menuBarAlive = platform::isWindow(menuBar); });
    EXPECT_FALSE(menuBarAlive);
}

// What the dialog receives, in order, from its creation to its end by Cancel.
TEST_F(FrameFixture, MessageFlowFromInitToCancel) {
    open(Content::EditBox);
    device->pressKey(key::Back);
    person::expectSoftKey(*device, "Cancel");
    EXPECT_EQ(endCode, 0);

    framesupport::expectSequence(device->takeMessageLog(), shown.dialog, initToCancel, "init to Cancel");
}

// ---- Back reaches the focused control instead of closing anything.

TEST_F(FrameFixture, BackInAnEditBoxDeletesTheCharacterBeforeTheCaret) {
    open(Content::EditBox);
    ASSERT_EQ(device->focusWindow(), shown.rows[1]);
    device->typeText(L"abc");
    ASSERT_EQ(device->describe(shown.rows[1]).text, L"abc");

    device->pressKey(key::Back);
    EXPECT_EQ(device->describe(shown.rows[1]).text, L"ab");
    device->pressKey(key::Back);
    device->pressKey(key::Back);
    EXPECT_EQ(device->describe(shown.rows[1]).text, L"");
    // An empty box takes one more Back without closing the dialog.
    device->pressKey(key::Back);
    EXPECT_TRUE(dialogOpen());
    EXPECT_EQ(device->foregroundWindow(), shown.dialog);
}

TEST_F(FrameFixture, BackInAListComesToTheDialogAndLeavesItOpen) {
    open(Content::List);
    ASSERT_EQ(device->focusWindow(), shown.rows[1]);
    device->takeMessageLog();

    // Without the override the shell would take Back as Cancel and close the dialog.
    device->pressKey(key::Back);
    EXPECT_TRUE(dialogOpen());
    EXPECT_EQ(device->foregroundWindow(), shown.dialog);
    EXPECT_EQ(device->focusWindow(), shown.rows[1]);
    EXPECT_EQ(device->describe(shown.rows[1]).selection, 1);
    framesupport::expectSequence(device->takeMessageLog(), shown.dialog, backInAList, "Back in a list");
}

} // namespace
