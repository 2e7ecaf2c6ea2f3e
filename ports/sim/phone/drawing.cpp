// Drawing: contexts by handle, each with the font, colour and bitmap selected into it, and the operations
// drawn through them, recorded in order.
#include "ports/sim/phone/drawing.h"

#include "ports/sim/phone/window.h"
#include "ports/sim/text.h"

namespace sim {
namespace {

DrawOp opFor(const DrawCtx& c, DrawOp::Kind kind) {
    DrawOp op;
    op.kind = kind;
    op.onScreen = c.screen;
    op.window = c.window != nullptr ? c.window->h() : nullptr;
    return op;
}

void setFont(DrawOp& op, const FontRec& font) {
    op.fontHeight = font.height;
    op.fontWidth = font.width;
    op.fontWeight = font.weight;
}

} // namespace

DrawCtx* Drawing::context(platform::DrawContext c) {
    auto it = contexts.find(reinterpret_cast<std::uintptr_t>(c));
    return it != contexts.end() ? &it->second : nullptr;
}

platform::DrawContext Drawing::newContext(DrawCtx c) {
    std::uintptr_t handle = nextContext;
    nextContext += 0x10;
    c.font = defaultFont;
    contexts[handle] = c;
    return reinterpret_cast<platform::DrawContext>(handle);
}

void Drawing::releaseContext(platform::DrawContext c) {
    contexts.erase(reinterpret_cast<std::uintptr_t>(c));
}

void Drawing::forgetWindow(const Win* w) {
    for (auto& [handle, c] : contexts) {
        if (c.window == w) {
            c.window = nullptr;
        }
    }
}

platform::DrawContext Drawing::beginPaint(Win& w) {
    w.invalid = false;
    w.paintTexts.clear();
    DrawCtx c;
    c.window = &w;
    return newContext(c);
}

void Drawing::copyBlock(const DrawCtx& target, int x, int y, int width, int height, const DrawCtx& source) {
    DrawOp op = opFor(target, DrawOp::Kind::CopyBlock);
    op.x = x;
    op.y = y;
    op.width = width;
    op.height = height;
    op.resourceId = source.bitmap;
    ops.push_back(op);
}

platform::Font Drawing::createFont(const platform::FontDescription& description) {
    std::uintptr_t handle = nextFont;
    nextFont += 0x10;
    FontRec font{description.height, description.width, description.weight};
    fonts[handle] = font;
    DrawOp op;
    op.kind = DrawOp::Kind::CreateFont;
    setFont(op, font);
    ops.push_back(op);
    return reinterpret_cast<platform::Font>(handle);
}

platform::Font Drawing::selectFont(DrawCtx& c, platform::Font font) {
    auto previous = c.font;
    c.font = reinterpret_cast<std::uintptr_t>(font);
    DrawOp op = opFor(c, DrawOp::Kind::SelectFont);
    if (auto it = fonts.find(c.font); it != fonts.end()) {
        setFont(op, it->second);
    }
    ops.push_back(op);
    return reinterpret_cast<platform::Font>(previous);
}

platform::Bitmap Drawing::selectBitmap(DrawCtx& c, platform::Bitmap bitmap) {
    std::uint32_t previous = c.bitmap;
    auto value = reinterpret_cast<std::uintptr_t>(bitmap);
    c.bitmap = value > bitmapBase ? static_cast<std::uint32_t>(value - bitmapBase) : 0;
    DrawOp op = opFor(c, DrawOp::Kind::SelectBitmap);
    op.resourceId = c.bitmap;
    ops.push_back(op);
    return previous != 0 ? reinterpret_cast<platform::Bitmap>(bitmapBase + previous) : nullptr;
}

void Drawing::deleteFont(platform::Font font) {
    auto it = fonts.find(reinterpret_cast<std::uintptr_t>(font));
    if (it == fonts.end()) {
        return;
    }
    DrawOp op;
    op.kind = DrawOp::Kind::DeleteFont;
    setFont(op, it->second);
    ops.push_back(op);
    fonts.erase(it);
}

std::uint32_t Drawing::setTextColor(DrawCtx& c, std::uint32_t colour) {
    std::uint32_t previous = c.colour;
    c.colour = colour;
    DrawOp op = opFor(c, DrawOp::Kind::SetTextColor);
    op.colour = colour;
    ops.push_back(op);
    return previous;
}

void Drawing::drawText(const DrawCtx& c, std::wstring text, const platform::Rect* rect,
                       std::uint32_t format) {
    DrawOp op = opFor(c, DrawOp::Kind::DrawText);
    op.text = text;
    op.format = format;
    op.colour = c.colour;
    if (rect != nullptr) {
        op.x = rect->left;
        op.y = rect->top;
        op.width = rect->right - rect->left;
        op.height = rect->bottom - rect->top;
    }
    if (auto it = fonts.find(c.font); it != fonts.end()) {
        setFont(op, it->second);
    }
    ops.push_back(op);
    if (c.window != nullptr) {
        c.window->paintTexts.push_back(std::move(text));
    }
}

void Drawing::showTip(std::wstring_view tip) {
    if (tip != stateTip) {
        stateTip = std::wstring(tip);
        trace("state tip " + narrow(tip));
    }
}

void Drawing::drawIcon(const DrawCtx& c, int x, int y, std::uint32_t id, int width, int height) {
    DrawOp op = opFor(c, DrawOp::Kind::DrawIcon);
    op.x = x;
    op.y = y;
    op.width = width;
    op.height = height;
    op.resourceId = id;
    ops.push_back(op);
    if (c.screen && id != lastScreenIcon) {
        lastScreenIcon = id;
        trace("state icon " + std::to_string(id));
    }
}

} // namespace sim
