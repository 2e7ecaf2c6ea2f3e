// Start-up, the hand-over to a running instance, and the main window's life.
#include "app_state_printer.h"
#include "frame_support.h"

#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/device.h"
#include "ports/sim/storage.h"
#include "shell/app_state.h"
#include "trace_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

const std::wstring settingsKey = L"HKCU\\Software\\Wendmoor\\Keystrand";

std::wstring storedMacroFile(sim::Device& device) {
    std::optional<std::wstring> stored = trace::valueText(device, settingsKey, registry::MacroFileValue);
    if (!stored) {
        return L"<none>";
    }
    std::wstring text = *stored;
    if (!text.empty() && text.back() == 0) {
        text.pop_back();
    }
    return text;
}

using framesupport::mainWindowOf;

std::vector<sim::ReceivedMessage> onlyMessages(const std::vector<sim::ReceivedMessage>& log,
                                               platform::Window window,
                                               std::initializer_list<std::uint32_t> kinds) {
    std::vector<sim::ReceivedMessage> kept;
    for (const auto& received : log) {
        if (received.window == window &&
            std::find(kinds.begin(), kinds.end(), received.message) != kinds.end()) {
            kept.push_back(received);
        }
    }
    return kept;
}

struct CommandLineCase {
    const wchar_t* commandLine;
    const wchar_t* stored; // what "MacroFile" holds afterwards
    bool autoPlayAndExit;
};

void PrintTo(const CommandLineCase& c, std::ostream* out) {
    *out << testing::PrintToString(std::wstring(c.commandLine));
}

class CommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, IsStoredWholeAndDecidesAutoPlay) {
    const CommandLineCase& c = GetParam();
    sim::Device device;
    int program = device.startKeystrand(c.commandLine);
    int autoPlay = -1;
    device.runOn(program, [&] { autoPlay = appState.autoPlayAndExit ? 1 : 0; });
    EXPECT_EQ(autoPlay, c.autoPlayAndExit ? 1 : 0);
    EXPECT_EQ(storedMacroFile(device), c.stored);
    auto value = device.storage().value(settingsKey, registry::MacroFileValue);
    if (value) {
        // Stored with its terminator: (characters + 1) x 2 bytes, the last two zero.
        std::size_t characters = std::wstring(c.stored).size();
        ASSERT_EQ(value->second.size(), (characters + 1) * 2);
        EXPECT_EQ(value->second[value->second.size() - 1], 0);
        EXPECT_EQ(value->second[value->second.size() - 2], 0);
        EXPECT_EQ(value->first, registry::StringType);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Startup, CommandLine,
    testing::Values(CommandLineCase{.commandLine = L"", .stored = L"<none>", .autoPlayAndExit = false},
                    // A blank is not empty: it is a path to try.
                    CommandLineCase{.commandLine = L" ", .stored = L" ", .autoPlayAndExit = true},
                    CommandLineCase{.commandLine = L"\\My Documents\\a b.mac",
                                    .stored = L"\\My Documents\\a b.mac",
                                    .autoPlayAndExit = true}));

struct ScreenCase {
    int width;
    int height;
    std::uint16_t language;
    bool wideScreen;
    bool largeScreen;
    bool chineseUi;
};

void PrintTo(const ScreenCase& c, std::ostream* out) {
    *out << c.width << "x" << c.height << " language " << c.language;
}

class ScreenAndLanguage : public testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenAndLanguage, SetTheFlags) {
    const ScreenCase& c = GetParam();
    sim::Device device(framesupport::screenOf(c.width, c.height, c.language));
    int program = device.startKeystrand(L"");
    AppState seen;
    device.runOn(program, [&] {
        seen.wideScreen = appState.wideScreen;
        seen.largeScreen = appState.largeScreen;
        seen.chineseUi = appState.chineseUi;
        seen.stringModule = appState.stringModule;
        seen.instance = appState.instance;
    });
    EXPECT_EQ(seen.wideScreen, c.wideScreen);
    EXPECT_EQ(seen.largeScreen, c.largeScreen);
    EXPECT_EQ(seen.chineseUi, c.chineseUi);
    EXPECT_EQ(seen.stringModule, seen.instance);
}

INSTANTIATE_TEST_SUITE_P(Startup, ScreenAndLanguage,
                         testing::Values(ScreenCase{.width = 176,
                                                    .height = 220,
                                                    .language = 0x0409,
                                                    .wideScreen = false,
                                                    .largeScreen = false,
                                                    .chineseUi = false},
                                         ScreenCase{.width = 240,
                                                    .height = 320,
                                                    .language = 0x0804,
                                                    .wideScreen = false,
                                                    .largeScreen = true,
                                                    .chineseUi = true},
                                         ScreenCase{.width = 320,
                                                    .height = 240,
                                                    .language = 0x0411,
                                                    .wideScreen = true,
                                                    .largeScreen = true,
                                                    .chineseUi = false},
                                         ScreenCase{.width = 239,
                                                    .height = 320,
                                                    .language = 0x0404,
                                                    .wideScreen = false,
                                                    .largeScreen = false,
                                                    .chineseUi = true},
                                         ScreenCase{.width = 240,
                                                    .height = 320,
                                                    .language = 0x1404,
                                                    .wideScreen = false,
                                                    .largeScreen = true,
                                                    .chineseUi = true}));

// The running one may be playing: a switch to its window would take the front from the program that its
// keys go to. The second start only lets it take the front itself.
TEST(Startup, SecondStartWithPathStoresItThenAsksTheRunningOneToPlayWithoutTakingTheFront) {
    sim::Device device;
    int first = device.startKeystrand(L"");
    platform::Window main = mainWindowOf(device, first);
    ASSERT_NE(main, nullptr);
    std::size_t switchesBefore = device.foregroundSwitches().size();
    trace::Mark before = trace::mark(device);
    device.startMessageLog(main);

    const wchar_t* path = L"\\Application Data\\Keystrand\\Demo.mac";
    int second = device.startKeystrand(path);

    EXPECT_FALSE(device.isRunning(second));
    EXPECT_EQ(device.exitCode(second), 0);
    EXPECT_TRUE(device.isRunning(first));
    EXPECT_EQ(storedMacroFile(device), path);
    EXPECT_EQ(device.foregroundSwitches().size(), switchesBefore);
    EXPECT_EQ(trace::count(device, "foreground allowed to keystrand#1", before), 1);
    auto commands = onlyMessages(device.takeMessageLog(), main, {msg::Command});
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(),
              (sim::ReceivedMessage{main, msg::Command, cmd::Play, cmd::PlayStoredFile, true}));
    // The second start made no window of its own.
    for (platform::Window window : device.children(nullptr)) {
        EXPECT_NE(device.describe(window).program, second);
    }
}

TEST(Startup, SecondStartWithoutPathOnlyBringsTheRunningOneToTheFront) {
    sim::Device device;
    int first = device.startKeystrand(L"");
    platform::Window main = mainWindowOf(device, first);
    device.startMessageLog(main);

    int second = device.startKeystrand(L"");

    EXPECT_EQ(device.exitCode(second), 0);
    EXPECT_EQ(device.foregroundSwitches().back(), reinterpret_cast<std::uintptr_t>(main) | 1);
    EXPECT_TRUE(onlyMessages(device.takeMessageLog(), main, {msg::Command}).empty());
    EXPECT_EQ(storedMacroFile(device), L"<none>");
}

TEST(Startup, MissingHookEntriesRefuseTheWindowAndLeaveNothingBehind) {
    sim::DeviceOptions options;
    options.hookEntriesAvailable = false;
    sim::Device device(options);
    device.queueAnswer(msgbox::AnswerOk);

    int program = device.startKeystrand(L"");

    EXPECT_FALSE(device.isRunning(program));
    EXPECT_EQ(device.exitCode(program), 0);
    ASSERT_EQ(device.messageBoxes().size(), 1u);
    const sim::MessageBoxRecord& box = device.messageBoxes().front();
    EXPECT_EQ(box.text, L"Cann't hook keyboard!");
    EXPECT_EQ(box.caption, L"Keystrand");
    EXPECT_EQ(box.style, msgbox::Stop);
    EXPECT_TRUE(device.timerArmings().empty());
    EXPECT_EQ(device.heap().stats().bytesInUse, 0u);
    EXPECT_EQ(device.heap().stats().blocksInUse, 0u);
}

TEST(MainWindow, CreationArmsTheStatusTimerAndQueuesPlayForAMacroPath) {
    sim::Device device;
    device.startMessageLog(nullptr);
    int program = device.startKeystrand(L"\\Application Data\\Keystrand\\Demo.mac");
    platform::Window main = mainWindowOf(device, program);

    auto flow = onlyMessages(device.takeMessageLog(), main, {msg::Create, msg::Command});
    ASSERT_GE(flow.size(), 2u);
    EXPECT_EQ(flow[0].message, msg::Create);
    // Play with "play the stored file" is the first command the window gets, straight from its queue.
    EXPECT_EQ(flow[1], (sim::ReceivedMessage{main, msg::Command, cmd::Play, cmd::PlayStoredFile, true}));
    ASSERT_FALSE(device.timerArmings().empty());
    EXPECT_EQ(device.timerArmings().front(), std::make_pair(timer::StatusIcon, timer::StatusIconPeriodMs));
}

TEST(MainWindow, ExitCommandClosesDestroysAndEndsWithNothingAllocated) {
    sim::Device device;
    int program = device.startKeystrand(L"");
    platform::Window main = mainWindowOf(device, program);
    device.startMessageLog(main);

    device.runOn(program, [&] { platform::postMessage(main, msg::Command, cmd::Exit, 0); });
    device.settle();

    EXPECT_FALSE(device.isRunning(program));
    EXPECT_EQ(device.exitCode(program), 0);
    auto flow = onlyMessages(device.takeMessageLog(), main, {msg::Command, msg::Close, msg::Destroy});
    std::vector<sim::ReceivedMessage> expected{
        {main, msg::Command, cmd::Exit, 0, true},
        {main, msg::Close, 0, 0, false}, // sent, not posted
        {main, msg::Destroy, 0, 0, false},
    };
    EXPECT_EQ(flow, expected);
    EXPECT_EQ(device.heap().stats().bytesInUse, 0u);
}

TEST(MainWindow, StatusTimerDrawsTheIconOfEachState) {
    struct {
        ApplicationState state;
        std::uint32_t icon;
    } cases[] = {{.state = Idle, .icon = resource::IdleIcon},
                 {.state = Playing, .icon = resource::PlayingIcon},
                 {.state = ChoosingTarget, .icon = resource::ChoosingTargetIcon},
                 {.state = Recording, .icon = resource::RecordingIcon}};
    sim::Device device;
    int program = device.startKeystrand(L"");
    for (const auto& c : cases) {
        device.runOn(program, [&] { appState.state = c.state; });
        device.clearDrawing();
        device.wait(1000);
        std::vector<std::uint32_t> icons;
        for (const sim::DrawOp& op : device.drawing()) {
            if (op.kind == sim::DrawOp::Kind::DrawIcon && op.onScreen) {
                icons.push_back(op.resourceId);
            }
        }
        EXPECT_EQ(icons, std::vector<std::uint32_t>{c.icon}) << "state " << c.state;
    }
    device.runOn(program, [&] { appState.state = Idle; });
}

} // namespace
