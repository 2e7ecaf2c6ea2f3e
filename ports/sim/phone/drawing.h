// Drawing: the operations drawn, the contexts and the fonts.
#pragma once

#include "platform/types.h"
#include "ports/sim/device_records.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct Win;

// Resource handles carry their id.
inline constexpr std::uintptr_t iconBase = 0x1C000000;
inline constexpr std::uintptr_t bitmapBase = 0x1B000000;
inline constexpr std::uintptr_t defaultFont = 0xF0001;

struct DrawCtx {
    Win* window = nullptr;
    bool screen = false;
    bool memory = false;
    std::uintptr_t font = 0;
    std::uint32_t colour = 0;
    std::uint32_t bitmap = 0;
};

struct FontRec {
    int height, width, weight;
};

struct Drawing {
    explicit Drawing(std::function<void(const std::string&)> traceEvent) : trace(std::move(traceEvent)) {}
    std::function<void(const std::string&)> trace;

    std::vector<DrawOp> ops;
    std::map<std::uintptr_t, DrawCtx> contexts;
    std::uintptr_t nextContext = 0xDC000;
    std::map<std::uintptr_t, FontRec> fonts;
    std::uintptr_t nextFont = 0xF0000;
    std::uint32_t lastScreenIcon = 0;
    DrawCtx* context(platform::DrawContext c);
    platform::DrawContext newContext(DrawCtx c); // with the default font
    void releaseContext(platform::DrawContext c);
    // A window that goes leaves its paint contexts without one.
    void forgetWindow(const Win* w);

    // The drawing calls, once the caller's contexts and handles are found. Each records its operation.
    // A window's paint begins: it is valid again and the texts it shows are drawn anew.
    platform::DrawContext beginPaint(Win& w);
    void copyBlock(const DrawCtx& target, int x, int y, int width, int height, const DrawCtx& source);
    platform::Font createFont(const platform::FontDescription& description);
    platform::Font selectFont(DrawCtx& c, platform::Font font); // gives the font it replaces
    platform::Bitmap selectBitmap(DrawCtx& c, platform::Bitmap bitmap);
    void deleteFont(platform::Font font);
    std::uint32_t setTextColor(DrawCtx& c, std::uint32_t colour);
    void drawText(const DrawCtx& c, std::wstring text, const platform::Rect* rect, std::uint32_t format);
    // The screen's state icon is traced when it changes.
    void drawIcon(const DrawCtx& c, int x, int y, std::uint32_t id, int width, int height);
    // What the state icon's tip says now; traced when it changes.
    std::wstring stateTip;
    void showTip(std::wstring_view tip);
};

} // namespace sim
