// What the tests of Keystrand's windows share: starting it on a screen size, finding its main window, and
// looking at the text lines drawn.
#pragma once

#include "message_sequence.h"
#include "person.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/device.h"
#include "shell/app_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace framesupport {

inline constexpr std::uint16_t english = 0x0409;
inline constexpr std::uint16_t chinese = 0x0804;
inline constexpr std::uint32_t centredLine = draw::Centre | draw::SingleLine;

// Names a case of a table by its screen size, as "176x220".
template <class Case> std::string sizeName(const testing::TestParamInfo<Case>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

inline sim::DeviceOptions screenOf(int width, int height, std::uint16_t language = english) {
    sim::DeviceOptions options;
    options.screenWidth = width;
    options.screenHeight = height;
    options.language = language;
    return options;
}

inline platform::Window mainWindowOf(sim::Device& device, int program) {
    platform::Window window = nullptr;
    device.runOn(program, [&] { window = appState.mainWindow; });
    return window;
}

// Menu, then About, by their labels in the phone's language.
inline void openAbout(sim::Device& device, std::string_view menu = "Menu", std::string_view about = "About") {
    EXPECT_TRUE(person::chooseMenuItem(device, menu, about)) << device.screen();
}

// The window's messages in a log (every window's with nullptr) hold the table's sequence.
inline void expectSequence(const std::vector<sim::ReceivedMessage>& log, platform::Window window,
                           std::span<const sequence::Expected> table, std::string_view context) {
    std::vector<sequence::Seen> seen;
    for (const sim::ReceivedMessage& received : log) {
        if (window == nullptr || received.window == window) {
            seen.push_back({received.message, received.first, received.second, received.posted});
        }
    }
    std::string difference = sequence::mismatch(seen, table, context);
    EXPECT_TRUE(difference.empty()) << difference;
}

// A drawn text line with everything that decides how it looks.
struct Line {
    int x, y, width, height;
    std::wstring text;
    std::uint32_t format;
    std::uint32_t colour;
    int fontHeight, fontWidth, fontWeight;
    bool operator==(const Line&) const = default;
};

inline void PrintTo(const Line& line, std::ostream* out) {
    *out << "{" << line.x << "," << line.y << " " << line.width << "x" << line.height << " \"";
    for (wchar_t c : line.text) {
        *out << (c < 128 ? static_cast<char>(c) : '?');
    }
    *out << "\" format " << line.format << " colour 0x" << std::hex << line.colour << std::dec << " font "
         << line.fontHeight << "/" << line.fontWidth << "/" << line.fontWeight << "}";
}

inline std::vector<Line> linesDrawnOn(const sim::Device& device, platform::Window window) {
    std::vector<Line> lines;
    for (const sim::DrawOp& op : device.drawing()) {
        if (op.kind == sim::DrawOp::Kind::DrawText && op.window == window && !op.onScreen) {
            lines.push_back(Line{op.x, op.y, op.width, op.height, op.text, op.format, op.colour,
                                 op.fontHeight, op.fontWidth, op.fontWeight});
        }
    }
    return lines;
}

inline std::vector<sim::DrawOp> opsOn(const sim::Device& device, platform::Window window) {
    std::vector<sim::DrawOp> ops;
    for (const sim::DrawOp& op : device.drawing()) {
        if (op.window == window && !op.onScreen) {
            ops.push_back(op);
        }
    }
    return ops;
}

// Every font made is deleted, and every font selected into a context is selected out again.
inline void expectFontsBalanced(const std::vector<sim::DrawOp>& ops) {
    ASSERT_FALSE(ops.empty());
    int created = 0;
    int deleted = 0;
    int selects = 0;
    for (const sim::DrawOp& op : ops) {
        created += op.kind == sim::DrawOp::Kind::CreateFont;
        deleted += op.kind == sim::DrawOp::Kind::DeleteFont;
        selects += op.kind == sim::DrawOp::Kind::SelectFont;
    }
    EXPECT_EQ(created, deleted);
    EXPECT_EQ(selects % 2, 0);
}

} // namespace framesupport
