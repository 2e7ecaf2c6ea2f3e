// The main screen (picture, title and version lines over it) and the status icon drawn on the screen.
#include "app_state_printer.h"
#include "frame_support.h"

#include "platform/layout.h"
#include "shell/main_screen.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using framesupport::centredLine;
using framesupport::Line;
using framesupport::screenOf;
using platform::LParam;
using platform::Result;
using platform::Window;
using platform::WParam;

const std::wstring versionLineEnglish = L"Macro Recorder " KEYSTRAND_VERSION_TEXT;

Result plainProc(Window window, std::uint32_t message, WParam first, LParam second) {
    return platform::defaultWindowProc(window, message, first, second);
}

// A child window of the given client size for the main screen to be painted into.
Window makePad(int width, int height) {
    platform::WindowClass padClass{};
    padClass.procedure = plainProc;
    padClass.instance = appState.instance;
    padClass.className = L"MainScreenPad";
    platform::registerClass(&padClass);
    return platform::createWindow(0, L"MainScreenPad", L"", style::Child | style::Visible, 0, 0, width,
                                  height, appState.mainWindow, 1, appState.instance, nullptr);
}

struct PictureCase {
    int width; // of the client area
    int height;
    int x; // where the picture goes
    int y;
};

void PrintTo(const PictureCase& c, std::ostream* out) {
    *out << c.width << "x" << c.height;
}

class PictureOnClient : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureOnClient, IsCentredWithTitleAndVersionOverItsLowerHalf) {
    const PictureCase& c = GetParam();
    sim::Device device(screenOf(176, 220));
    int program = device.startKeystrand(L"");
    Window pad = nullptr;
    device.runOn(program, [&] { pad = makePad(c.width, c.height); });
    ASSERT_NE(pad, nullptr);
    device.clearDrawing();
    device.runOn(program, [&] { paintMainScreen(pad); });

    std::vector<sim::DrawOp> ops = framesupport::opsOn(device, pad);
    std::vector<sim::DrawOp> copies;
    for (const sim::DrawOp& op : ops) {
        if (op.kind == sim::DrawOp::Kind::CopyBlock) {
            copies.push_back(op);
        }
    }
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].x, c.x);
    EXPECT_EQ(copies[0].y, c.y);
    EXPECT_EQ(copies[0].width, 140);
    EXPECT_EQ(copies[0].height, 126);
    EXPECT_EQ(copies[0].resourceId, resource::MainBitmap);

    const std::vector<Line> expected = {
        {c.x, c.y + 63, 140, 63, L"Keystrand", centredLine, draw::Red, 28, 7, 600},
        {c.x, c.y + 94, 140, 126, versionLineEnglish, centredLine, draw::Blue, 24, 6, 400},
    };
    EXPECT_EQ(framesupport::linesDrawnOn(device, pad), expected);
    framesupport::expectFontsBalanced(device.drawing());
}

INSTANTIATE_TEST_SUITE_P(MainScreen, PictureOnClient,
                         testing::Values(PictureCase{.width = 176, .height = 180, .x = 18, .y = 27},
                                         PictureCase{.width = 240, .height = 268, .x = 50, .y = 71},
                                         // smaller than the picture: the offset is truncated toward zero
                                         PictureCase{.width = 139, .height = 125, .x = 0, .y = 0},
                                         PictureCase{.width = 137, .height = 123, .x = -1, .y = -1},
                                         PictureCase{.width = 100, .height = 60, .x = -20, .y = -33}),
                         framesupport::sizeName<PictureCase>);

TEST(MainScreen, ColoursAreRestoredAfterTheLines) {
    sim::Device device(screenOf(240, 320));
    int program = device.startKeystrand(L"");
    Window pad = nullptr;
    device.runOn(program, [&] { pad = makePad(200, 200); });
    device.clearDrawing();
    std::uint32_t before = 0;
    std::uint32_t after = 0;
    device.runOn(program, [&] {
        platform::PaintRecord paint{};
        platform::DrawContext context = platform::beginPaint(pad, &paint);
        before = platform::setTextColor(context, 0x00123456);
        drawTitleLine(context, 7, 28, 600, 0, 0, 200, 40);
        drawVersionLine(context, nullptr, 0, 40, 200, 40);
        after = platform::setTextColor(context, before);
        platform::endPaint(pad, &paint);
    });
    EXPECT_EQ(after, 0x00123456u);
    // The version line without a font of its own is drawn in the context's current one.
    std::vector<Line> lines = framesupport::linesDrawnOn(device, pad);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].colour, draw::Blue);
    EXPECT_EQ(lines[1].text, versionLineEnglish);
}

// The real main window on the screens that matter: the picture in the middle of its client area.
struct ScreenCase {
    int width;
    int height;
};

void PrintTo(const ScreenCase& c, std::ostream* out) {
    *out << c.width << "x" << c.height;
}

class MainWindowOnScreen : public testing::TestWithParam<ScreenCase> {};

TEST_P(MainWindowOnScreen, PaintsThePictureInTheMiddleOfItsClientArea) {
    const ScreenCase& c = GetParam();
    sim::Device device(screenOf(c.width, c.height));
    int program = device.startKeystrand(L"");
    Window main = framesupport::mainWindowOf(device, program);
    platform::Rect client{};
    device.runOn(program, [&] { client = platform::clientRect(main); });
    device.clearDrawing();
    device.runOn(program, [&] { platform::sendMessage(main, msg::Paint, 0, 0); });

    std::vector<Line> lines = framesupport::linesDrawnOn(device, main);
    ASSERT_EQ(lines.size(), 2u);
    // Centred: as much room left of the picture as right of it, give or take the odd pixel.
    int left = lines[0].x;
    int right = client.right - (left + 140);
    EXPECT_GE(left, 0);
    EXPECT_LE(right - left, 1);
    EXPECT_GE(right - left, 0);
    int top = lines[0].y - 63;
    int bottom = client.bottom - (top + 126);
    EXPECT_LE(bottom - top, 1);
    EXPECT_GE(bottom - top, 0);
    EXPECT_EQ(lines[1].y, top + 94);
    EXPECT_EQ(lines[0].text, L"Keystrand");
}

INSTANTIATE_TEST_SUITE_P(MainScreen, MainWindowOnScreen,
                         testing::Values(ScreenCase{.width = 176, .height = 220},
                                         ScreenCase{.width = 240, .height = 320},
                                         ScreenCase{.width = 241, .height = 320},
                                         ScreenCase{.width = 320, .height = 240}),
                         framesupport::sizeName<ScreenCase>);

TEST(MainScreen, VersionLineIsTheProductLineInTheDevicesLanguage) {
    sim::Device device(screenOf(176, 220, framesupport::chinese));
    int program = device.startKeystrand(L"");
    Window main = framesupport::mainWindowOf(device, program);
    device.clearDrawing();
    device.runOn(program, [&] { platform::sendMessage(main, msg::Paint, 0, 0); });
    std::vector<Line> lines = framesupport::linesDrawnOn(device, main);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, L"宏录制器 " KEYSTRAND_VERSION_TEXT);
}

// The version line is the product line, a blank and the version; a product line too long for the buffer is
// cut so that the version still shows.
const std::wstring versionShown = L" " KEYSTRAND_VERSION_TEXT;
// The longest product line that the text buffer holds in front of it, with its terminating zero.
const std::size_t longestProductLine = textBufferCapacity - 1 - versionShown.size();

struct VersionCase {
    const char* name;
    std::wstring productLine; // empty: the text is missing
    std::wstring shown;
};

void PrintTo(const VersionCase& c, std::ostream* out) {
    *out << c.name;
}

class VersionLine : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionLine, EndsWithTheVersion) {
    const VersionCase& c = GetParam();
    sim::DeviceOptions options = screenOf(240, 320);
    options.textOverrides = {{text::ProductLine, c.productLine}};
    sim::Device device(options);
    int program = device.startKeystrand(L"");
    Window main = framesupport::mainWindowOf(device, program);
    device.clearDrawing();
    device.runOn(program, [&] { platform::sendMessage(main, msg::Paint, 0, 0); });
    std::vector<Line> lines = framesupport::linesDrawnOn(device, main);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    MainScreen, VersionLine,
    testing::Values(VersionCase{.name = "Missing", .productLine = L"", .shown = versionShown},
                    VersionCase{
                        .name = "Short", .productLine = L"Kestrel", .shown = L"Kestrel" + versionShown},
                    VersionCase{.name = "Fits",
                                .productLine = std::wstring(longestProductLine, L'x'),
                                .shown = std::wstring(longestProductLine, L'x') + versionShown},
                    VersionCase{.name = "OneTooLong",
                                .productLine = std::wstring(longestProductLine, L'x') + L"y",
                                .shown = std::wstring(longestProductLine, L'x') + versionShown},
                    VersionCase{.name = "LongerThanTheBuffer",
                                .productLine = std::wstring(400, L'z'),
                                .shown = std::wstring(longestProductLine, L'z') + versionShown}),
    [](const testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

// ---- The status icon.

struct IconCase {
    int width;
    int height;
    int x;
    int y;
};

void PrintTo(const IconCase& c, std::ostream* out) {
    *out << c.width << "x" << c.height;
}

class StatusIconOnScreen : public testing::TestWithParam<IconCase> {};

std::vector<sim::DrawOp> iconsOnScreen(const sim::Device& device) {
    std::vector<sim::DrawOp> icons;
    for (const sim::DrawOp& op : device.drawing()) {
        if (op.kind == sim::DrawOp::Kind::DrawIcon) {
            icons.push_back(op);
        }
    }
    return icons;
}

TEST_P(StatusIconOnScreen, ShowsTheStateEverySecondEvenWithTheMainWindowHidden) {
    const IconCase& c = GetParam();
    sim::Device device(screenOf(c.width, c.height));
    int program = device.startKeystrand(L"");
    Window main = framesupport::mainWindowOf(device, program);
    device.clearDrawing();
    device.wait(1000);
    std::vector<sim::DrawOp> icons = iconsOnScreen(device);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_TRUE(icons[0].onScreen);
    EXPECT_EQ(icons[0].x, c.x);
    EXPECT_EQ(icons[0].y, c.y);
    EXPECT_EQ(icons[0].resourceId, resource::IdleIcon);

    // Each state its own icon; hidden or not, it keeps coming every second at the same place.
    const std::pair<ApplicationState, std::uint32_t> states[] = {
        {Playing, resource::PlayingIcon},
        {ChoosingTarget, resource::ChoosingTargetIcon},
        {Recording, resource::RecordingIcon}};
    for (const auto& [state, icon] : states) {
        SCOPED_TRACE(state);
        device.runOn(program, [&, state = state] {
            appState.state = state;
            platform::showWindow(main, state == Recording ? show::Hide : show::Normal);
        });
        device.clearDrawing();
        device.wait(3000);
        icons = iconsOnScreen(device);
        ASSERT_EQ(icons.size(), 3u);
        for (const sim::DrawOp& op : icons) {
            EXPECT_TRUE(op.onScreen);
            EXPECT_EQ(op.x, c.x);
            EXPECT_EQ(op.y, c.y);
            EXPECT_EQ(op.resourceId, icon);
        }
    }
    EXPECT_FALSE(device.describe(main).visible);
    device.runOn(program, [&] { appState.state = Idle; });
}

INSTANTIATE_TEST_SUITE_P(MainScreen, StatusIconOnScreen,
                         testing::Values(IconCase{.width = 176, .height = 220, .x = 89, .y = 2},
                                         IconCase{.width = 239, .height = 320, .x = 89, .y = 2},
                                         IconCase{.width = 240, .height = 320, .x = 125, .y = 6},
                                         IconCase{.width = 241, .height = 320, .x = 125, .y = 6},
                                         IconCase{.width = 320, .height = 240, .x = 182, .y = 5},
                                         IconCase{.width = 321, .height = 240, .x = 125, .y = 6}),
                         framesupport::sizeName<IconCase>);

} // namespace
