// The simulated phone's controls and its navigation keys, as a dialog meets them.
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/device.h"
#include "shell/app_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using platform::LParam;
using platform::Result;
using platform::Window;
using platform::WParam;

constexpr std::uint32_t listId = 31;
constexpr std::uint32_t editId = 32;
constexpr std::uint32_t checkId = 33;

std::vector<std::string> seen;
bool overrideBack = false;

Window child(Window dialog, const wchar_t* className, const wchar_t* text, std::uint32_t style,
             std::uint32_t id) {
    return platform::createWindow(0, className, text, style, 4, 4, 100, 20, dialog, id, nullptr, nullptr);
}

Result controlsDialogProc(Window dialog, std::uint32_t message, WParam first, LParam second) {
    switch (message) {
    case msg::InitDialog: {
        if (overrideBack) {
            platform::MenuBarRecord bar{};
            bar.size = shell::MenuBarRecordSize;
            bar.owner = dialog;
            bar.menuBarId = menubar::Save;
            platform::shellCreateMenuBar(&bar);
            platform::sendMessage(bar.menuBar, msg::MenuBarOverrideKey, key::Back, shell::BackKeyOverride);
        }
        Window list = child(dialog, controlclass::Listbox, L"", style::LocationList, listId);
        for (const wchar_t* entry : {L"b", L"a", L"c"}) {
            platform::sendMessage(list, msg::ListAddString, 0, reinterpret_cast<LParam>(entry));
        }
        platform::sendMessage(list, msg::ListSetSelection, 0, 0);
        Window spinner = child(dialog, controlclass::UpDown, L"", style::Spinner, 0);
        platform::sendMessage(spinner, msg::UpDownSetBuddy, reinterpret_cast<WParam>(list), 0);
        child(dialog, controlclass::Edit, L"x", style::NameEdit, editId);
        child(dialog, controlclass::Button, L"Check", style::CheckBox, checkId);
        return 1;
    }
    case msg::Command:
        seen.push_back("command " + std::to_string(first & 0xFFFF) + "/" + std::to_string(first >> 16));
        if ((first & 0xFFFF) == cmd::Cancel) {
            platform::endDialog(dialog, 2);
            return 1;
        }
        return 0;
    case msg::HotKey:
        seen.push_back("hot key " + std::to_string(second >> 16));
        platform::shellBackKeyHandoff(message, first, second);
        return 0;
    default: return 0;
    }
}

class SimControls : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        seen.clear();
        overrideBack = GetParam();
        program = device.startKeystrand(L"");
        bool returned = device.runOn(program, [this] {
            Result found = reinterpret_cast<Result>(platform::findResource(
                appState.instance, resource::DialogTemplate, resource::DialogResourceType));
            ended = platform::runDialogFromTemplate(
                appState.instance,
                platform::loadResource(appState.instance, reinterpret_cast<platform::Resource>(found)),
                appState.mainWindow, controlsDialogProc, 0);
        });
        ASSERT_FALSE(returned);
        dialog = device.foregroundWindow();
        list = device.findChild(dialog, listId);
        edit = device.findChild(dialog, editId);
        check = device.findChild(dialog, checkId);
    }
    sim::Device device;
    int program = 0;
    Result ended = -100;
    Window dialog = nullptr, list = nullptr, edit = nullptr, check = nullptr;
};

TEST_P(SimControls, NavigationKeysMoveFocusSelectionAndCheck) {
    EXPECT_EQ(device.focusWindow(), list);
    EXPECT_EQ(device.describe(list).entries, (std::vector<std::wstring>{L"b", L"a", L"c"}));
    device.pressKey(key::Right);
    device.pressKey(key::Left);
    device.pressKey(key::Left); // wraps to the last entry
    EXPECT_EQ(device.describe(list).selection, 2);
    device.pressKey(key::Down);
    EXPECT_EQ(device.focusWindow(), edit);
    device.typeText(L"aB");
    EXPECT_EQ(device.describe(edit).text, L"xaB");
    device.pressKey(key::Down);
    device.pressKey(key::Action);
    EXPECT_TRUE(device.describe(check).checked);
    device.pressKey(key::Up);
    device.pressKey(key::Back);
    std::vector<std::string> expected = {"command 31/1", "command 31/1", "command 31/1", "command 33/0"};
    if (GetParam()) {
        // Taken over: Back comes as a hot key and the shell deletes before the caret.
        expected.push_back("hot key 27");
        EXPECT_EQ(device.describe(edit).text, L"xa");
        EXPECT_EQ(ended, -100);
        device.pressKey(key::SoftRight);
    } else {
        // The shell's own Back in a dialog is Cancel.
        EXPECT_FALSE(platform::isWindow(dialog));
    }
    expected.push_back("command 2/0");
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(ended, 2);
}

INSTANTIATE_TEST_SUITE_P(Sim, SimControls, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "BackTakenOver" : "ShellBack");
});

// List-box messages and their results, one after another on a sorted list.
TEST(SimListbox, SortedListAnswersEveryMessage) {
    sim::Device device;
    int program = device.startKeystrand(L"");
    device.runOn(program, [] {
        Window list = platform::createWindow(0, controlclass::Listbox, L"", style::Child | style::ListSort, 0,
                                             0, 10, 10, appState.mainWindow, 1, nullptr, nullptr);
        auto send = [&](std::uint32_t message, WParam first, const wchar_t* text) {
            return platform::sendMessage(list, message, first, reinterpret_cast<LParam>(text));
        };
        wchar_t buffer[8] = {};
        struct Step {
            std::uint32_t message;
            WParam first;
            const wchar_t* text;
            Result result;
        } steps[] = {
            {.message = msg::ListAddString, .first = 0, .text = L"b", .result = 0},
            {.message = msg::ListAddString, .first = 0, .text = L"A", .result = 0},
            {.message = msg::ListAddString, .first = 0, .text = L"c", .result = 2},
            {.message = msg::ListGetCount, .first = 0, .text = nullptr, .result = 3},
            {.message = msg::ListSetSelection, .first = 2, .text = nullptr, .result = 2},
            {.message = msg::ListGetTextLength, .first = 1, .text = nullptr, .result = 1},
            {.message = msg::ListGetText, .first = 0, .text = buffer, .result = 1},
            {.message = msg::ListDeleteString, .first = 1, .text = nullptr, .result = 2},
            {.message = msg::ListGetSelection, .first = 0, .text = nullptr, .result = 1},
            {.message = msg::ListDeleteString, .first = 5, .text = nullptr, .result = listbox::Error},
            {.message = msg::ListSetSelection,
             .first = WParam(-1),
             .text = nullptr,
             .result = listbox::Error},
            {.message = msg::ListGetSelection, .first = 0, .text = nullptr, .result = -1},
            {.message = msg::ListResetContent, .first = 0, .text = nullptr, .result = 0},
            {.message = msg::ListGetCount, .first = 0, .text = nullptr, .result = 0},
        };
        for (const Step& s : steps) {
            EXPECT_EQ(send(s.message, s.first, s.text), s.result) << "message " << s.message;
        }
        EXPECT_EQ(std::wstring(buffer), L"A");
    });
}

} // namespace
