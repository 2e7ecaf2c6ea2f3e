// The About page: its lines on each screen class, the web line's language, and how it closes.
#include "frame_support.h"
#include "person_support.h"

#include "about/about_dialog.h"
#include "shell/dialog_frame.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace {

using framesupport::centredLine;
using framesupport::Line;
using framesupport::screenOf;
using platform::LParam;
using platform::Result;
using platform::Window;

// The context's own text colour and font, which the body lines keep.
constexpr std::uint32_t contextColour = 0;
constexpr int noFont = 0;

struct PageCase {
    int width;
    int height;
    int titleTop;
    int tops[6]; // version, three text lines, contact, web
    int lineHeight;
    int bodyFont[3]; // height, width, weight; 0s: the context's font
    int webFont[3];
};

void PrintTo(const PageCase& c, std::ostream* out) {
    *out << c.width << "x" << c.height;
}

class AboutPageOnScreen : public testing::TestWithParam<PageCase> {};

std::vector<Line> expectedPage(const PageCase& c, int width, const wchar_t* web) {
    auto body = [&](int index, std::wstring text, std::uint32_t colour) {
        return Line{0,           c.tops[index], width,         c.lineHeight,  std::move(text),
                    centredLine, colour,        c.bodyFont[0], c.bodyFont[1], c.bodyFont[2]};
    };
    return {
        Line{0, c.titleTop, width, 40, L"Keystrand", centredLine, draw::Red, 30, 10, 800},
        body(0, L"Macro Recorder " KEYSTRAND_VERSION_TEXT, draw::Blue),
        body(1, L"Records the keys you press", contextColour),
        body(2, L"and plays them back.", contextColour),
        body(3, L"(C) 2026 Keystrand", contextColour),
        body(4, contactAddress, contextColour),
        Line{0, c.tops[5], width, c.lineHeight, web, centredLine, contextColour, c.webFont[0], c.webFont[1],
             c.webFont[2]},
    };
}

TEST_P(AboutPageOnScreen, DrawsEveryLineWhereItBelongs) {
    const PageCase& c = GetParam();
    sim::Device device(screenOf(c.width, c.height));
    device.startKeystrand(L"");
    device.clearDrawing();
    framesupport::openAbout(device);
    Window about = device.foregroundWindow();
    ASSERT_NE(about, nullptr);
    ASSERT_EQ(device.describe(about).className.empty(), false);

    // Full screen: every line spans the screen's width.
    EXPECT_EQ(framesupport::linesDrawnOn(device, about), expectedPage(c, c.width, webAddress));
    framesupport::expectFontsBalanced(device.drawing());
}

INSTANTIATE_TEST_SUITE_P(
    About, AboutPageOnScreen,
    testing::Values(
        // small and short: the body font everywhere, the narrow web font
        PageCase{.width = 176,
                 .height = 220,
                 .titleTop = 0,
                 .tops = {28, 46, 64, 82, 100, 118},
                 .lineHeight = 17,
                 .bodyFont = {17, 5, 10},
                 .webFont = {17, 4, 10}},
        // large and tall: the context's font, taller lines, each 28 below the one above
        PageCase{.width = 240,
                 .height = 320,
                 .titleTop = 3,
                 .tops = {38, 66, 94, 122, 150, 178},
                 .lineHeight = 27,
                 .bodyFont = {noFont, noFont, noFont},
                 .webFont = {27, 5, 600}},
        PageCase{.width = 241,
                 .height = 320,
                 .titleTop = 3,
                 .tops = {38, 66, 94, 122, 150, 178},
                 .lineHeight = 27,
                 .bodyFont = {noFont, noFont, noFont},
                 .webFont = {27, 5, 600}},
        // large but not tall: short lines in the context's font
        PageCase{.width = 320,
                 .height = 240,
                 .titleTop = 0,
                 .tops = {28, 46, 64, 82, 100, 118},
                 .lineHeight = 17,
                 .bodyFont = {noFont, noFont, noFont},
                 .webFont = {17, 5, 600}},
        // tall but small: tall lines in the small fonts, and the title stays at the top
        PageCase{.width = 176,
                 .height = 320,
                 .titleTop = 0,
                 .tops = {38, 66, 94, 122, 150, 178},
                 .lineHeight = 27,
                 .bodyFont = {17, 5, 10},
                 .webFont = {17, 4, 10}}),
    framesupport::sizeName<PageCase>);

TEST(About, MissingThirdTextLineIsLeftOutAndNothingElseMoves) {
    const PageCase c{.width = 240,
                     .height = 320,
                     .titleTop = 3,
                     .tops = {38, 66, 94, 122, 150, 178},
                     .lineHeight = 27,
                     .bodyFont = {noFont, noFont, noFont},
                     .webFont = {27, 5, 600}};
    sim::DeviceOptions options = screenOf(c.width, c.height);
    options.textOverrides = {{text::AboutLine3, L""}};
    sim::Device device(options);
    device.startKeystrand(L"");
    device.clearDrawing();
    framesupport::openAbout(device);
    std::vector<Line> expected = expectedPage(c, c.width, webAddress);
    expected.erase(expected.begin() + 4);
    EXPECT_EQ(framesupport::linesDrawnOn(device, device.foregroundWindow()), expected);
}

// The language flag decides the web line and nothing else.
TEST(About, ChineseFlagChangesOnlyTheWebLine) {
    std::vector<Line> pages[2];
    for (int chinese = 0; chinese < 2; ++chinese) {
        sim::Device device(screenOf(240, 320));
        int program = device.startKeystrand(L"");
        device.runOn(program, [&] { appState.chineseUi = chinese == 1; });
        device.clearDrawing();
        framesupport::openAbout(device);
        pages[chinese] = framesupport::linesDrawnOn(device, device.foregroundWindow());
    }
    ASSERT_EQ(pages[0].size(), 7u);
    ASSERT_EQ(pages[1].size(), 7u);
    EXPECT_EQ(pages[0].back().text, webAddress);
    EXPECT_EQ(pages[1].back().text, webAddressChinese);
    pages[1].back().text = webAddress;
    EXPECT_EQ(pages[0], pages[1]);
}

TEST(About, ChineseDeviceShowsItsOwnTextsAndTheChineseWebAddress) {
    sim::Device device(screenOf(176, 220, framesupport::chinese));
    device.startKeystrand(L"");
    device.clearDrawing();
    framesupport::openAbout(device, "菜单", "关于");
    std::vector<Line> lines = framesupport::linesDrawnOn(device, device.foregroundWindow());
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1].text, L"宏录制器 " KEYSTRAND_VERSION_TEXT);
    EXPECT_EQ(lines[2].text, L"录制您按下的键");
    EXPECT_EQ(lines[6].text, webAddressChinese);
}

// ---- Closing.

struct CloseCase {
    const char* name;
    bool byKey;
    std::uint32_t key;        // when byKey
    platform::WParam command; // else: a command message with this first parameter
    bool closes;
};

void PrintTo(const CloseCase& c, std::ostream* out) {
    *out << c.name;
}

class AboutClosing : public testing::TestWithParam<CloseCase> {};

TEST_P(AboutClosing, EndsWithZeroOnDoneAndBackOnly) {
    const CloseCase& c = GetParam();
    sim::Device device(screenOf(240, 320));
    int program = device.startKeystrand(L"");
    Window main = framesupport::mainWindowOf(device, program);
    std::optional<Result> endCode;
    ASSERT_FALSE(device.runOn(program, [&] { endCode = runModalDialog(main, aboutDialogProc); }));
    Window about = device.foregroundWindow();
    ASSERT_NE(about, main);

    if (c.byKey) {
        device.pressKey(c.key);
    } else {
        device.runOn(program, [&] { platform::sendMessage(about, msg::Command, c.command, 0); });
    }
    if (c.closes) {
        EXPECT_EQ(endCode, 0);
        EXPECT_EQ(device.foregroundWindow(), main);
        Window menuBar = reinterpret_cast<Window>(1);
        device.runOn(program, [&] { menuBar = appState.about.aboutMenuBar; });
        EXPECT_EQ(menuBar, nullptr);
    } else {
        EXPECT_EQ(endCode, std::nullopt);
        EXPECT_EQ(device.foregroundWindow(), about);
        // Done still closes it, and the modal run returns while endCode is still there to take its result.
        person::expectSoftKey(device, "Done");
        EXPECT_EQ(endCode, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    About, AboutClosing,
    testing::Values(
        CloseCase{.name = "DoneSoftKey", .byKey = true, .key = key::SoftLeft, .command = 0, .closes = true},
        CloseCase{.name = "Back", .byKey = true, .key = key::Back, .command = 0, .closes = true},
        CloseCase{.name = "RightSoftKeyHasNothing",
                  .byKey = true,
                  .key = key::SoftRight,
                  .command = 0,
                  .closes = false},
        CloseCase{.name = "Action", .byKey = true, .key = key::Action, .command = 0, .closes = false},
        CloseCase{.name = "Cancel", .byKey = false, .key = 0, .command = cmd::Cancel, .closes = false},
        // the command number is the low word; the high word is a notification code
        CloseCase{.name = "OkWithNotification",
                  .byKey = false,
                  .key = 0,
                  .command = (5u << 16) | cmd::Ok,
                  .closes = true},
        CloseCase{.name = "HighWordAlone", .byKey = false, .key = 0, .command = 1u << 16, .closes = false}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// What the page receives when the user opens it from the menu and leaves it with Back.
TEST(About, MessageFlowFromTheMenuToBack) {
    sim::Device device(screenOf(176, 220));
    int program = device.startKeystrand(L"");
    device.startMessageLog(nullptr);
    framesupport::openAbout(device);
    Window about = device.foregroundWindow();
    Window menuBar = nullptr;
    device.runOn(program, [&] { menuBar = appState.about.aboutMenuBar; });
    ASSERT_NE(menuBar, nullptr);
    device.pressKey(key::Back);

    std::vector<std::pair<std::uint32_t, LParam>> seen;
    for (const sim::ReceivedMessage& received : device.takeMessageLog()) {
        if (received.window == about &&
            (received.message == msg::InitDialog || received.message == msg::Paint ||
             received.message == msg::HotKey || received.message == msg::Command ||
             received.message == msg::Destroy)) {
            seen.emplace_back(received.message,
                              received.message == msg::HotKey ? received.second & 0xFFFF0000 : 0);
        }
    }
    const std::vector<std::pair<std::uint32_t, LParam>> expected = {
        {msg::InitDialog, 0},
        {msg::Paint, 0},
        {msg::HotKey, static_cast<LParam>(key::Back) << 16},
        {msg::Destroy, 0},
    };
    EXPECT_EQ(seen, expected);
    bool alive = true;
    device.runOn(program, [&] { alive = platform::isWindow(menuBar) || platform::isWindow(about); });
    EXPECT_FALSE(alive);
    EXPECT_TRUE(device.isRunning(program));
}

} // namespace
