// One dialog at a time: a command of the main screen's menu that arrives while a dialog of Keystrand's is
// open (keys pressed for the main screen before the dialog came) opens nothing over it, and the open
// dialog keeps working; a Play that a start handed over still plays.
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
#include <string>

namespace {

using namespace person;

struct QueuedCommand {
    const char* name = "";
    std::uint32_t command = 0;
};

void PrintTo(const QueuedCommand& c, std::ostream* out) {
    *out << c.name;
}

class OneDialog : public testing::TestWithParam<QueuedCommand> {};

TEST_P(OneDialog, OpensNothingOverTheOneThatIsOpen) {
    sim::Device device;
    int program = device.startKeystrand(L"");
    device.wait(1000);
    expectSoftKey(device, "Play");
    std::string chooseScreen = device.screen();
    device.runOn(program,
                 [&] { platform::postMessage(appState.mainWindow, msg::Command, GetParam().command, 0); });
    device.wait(100);
    EXPECT_EQ(device.screen(), chooseScreen);
    // The choose dialog still plays what it shows.
    selectEntry(device, L"Greeting.mac");
    expectSoftKey(device, "OK");
    device.wait(3000);
    EXPECT_EQ(device.notesText(), L"hi");
    bringKeystrandToFront(device);
    EXPECT_TRUE(device.screen().starts_with("== Keystrand ==")) << "a dialog is left open:\n" << device.screen();
}

INSTANTIATE_TEST_SUITE_P(
    MainScreen, OneDialog,
    testing::Values(QueuedCommand{"Record", cmd::Record}, QueuedCommand{"Play", cmd::Play},
                    QueuedCommand{"Delete", cmd::DeleteMacros}, QueuedCommand{"About", cmd::About}),
    [](const testing::TestParamInfo<QueuedCommand>& info) { return std::string(info.param.name); });

// A Play handed over while the choose dialog is open plays its macro, and the dialog stays.
TEST(OneDialog, TakesAHandedOverPlay) {
    sim::Device device;
    device.startKeystrand(L"");
    device.wait(1000);
    expectSoftKey(device, "Play");
    device.open(L"\\Windows\\Start Menu\\Greeting.lnk");
    device.wait(3000);
    EXPECT_EQ(device.notesText(), L"hi");
}

} // namespace
