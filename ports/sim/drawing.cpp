// Drawing, recorded as a list of operations.
#include "ports/sim/phone/kernel.h"

#include <algorithm>

namespace sim {

namespace {

DrawOp opFor(const DrawCtx& c, DrawOp::Kind kind) {
    DrawOp op;
    op.kind = kind;
    op.onScreen = c.screen;
    op.window = c.window != nullptr ? c.window->h() : nullptr;
    return op;
}

} // namespace

} // namespace sim

namespace platform {

using sim::DrawCtx;
using sim::DrawOp;
using sim::kernel;
using sim::Win;

DrawContext beginPaint(Window window, PaintRecord* paint) {
    sim::Kernel& k = kernel();
    Win* w = k.windowManager.win(window);
    if (w == nullptr) {
        return nullptr;
    }
    w->invalid = false;
    w->paintTexts.clear();
    DrawCtx c;
    c.window = w;
    DrawContext context = k.drawing.newContext(c);
    if (paint != nullptr) {
        paint->context = context;
    }
    return context;
}

void endPaint(Window window, PaintRecord* paint) {
    (void)window;
    if (paint != nullptr) {
        kernel().drawing.contexts.erase(reinterpret_cast<std::uintptr_t>(paint->context));
    }
}

DrawContext screenContext() {
    DrawCtx c;
    c.screen = true;
    return kernel().drawing.newContext(c);
}

void releaseContext(DrawContext context) {
    kernel().drawing.contexts.erase(reinterpret_cast<std::uintptr_t>(context));
}

DrawContext createCompatibleContext(DrawContext context) {
    (void)context;
    DrawCtx c;
    c.memory = true;
    return kernel().drawing.newContext(c);
}

void deleteContext(DrawContext context) {
    kernel().drawing.contexts.erase(reinterpret_cast<std::uintptr_t>(context));
}

bool copyBlock(DrawContext target, int x, int y, int width, int height, DrawContext source, int sourceX,
               int sourceY, std::uint32_t operation) {
    (void)sourceX;
    (void)sourceY;
    (void)operation;
    sim::Kernel& k = kernel();
    DrawCtx* t = k.drawing.context(target);
    DrawCtx* s = k.drawing.context(source);
    if (t == nullptr || s == nullptr) {
        return false;
    }
    DrawOp op = sim::opFor(*t, DrawOp::Kind::CopyBlock);
    op.x = x;
    op.y = y;
    op.width = width;
    op.height = height;
    op.resourceId = s->bitmap;
    k.drawing.ops.push_back(op);
    return true;
}

Brush stockBrush(int index) {
    return reinterpret_cast<Brush>(static_cast<std::uintptr_t>(0xB0000 + index));
}

Font createFont(const FontDescription* description) {
    sim::Kernel& k = kernel();
    if (description == nullptr) {
        return nullptr;
    }
    std::uintptr_t handle = k.drawing.nextFont;
    k.drawing.nextFont += 0x10;
    k.drawing.fonts[handle] = sim::FontRec{description->height, description->width, description->weight};
    DrawOp op;
    op.kind = DrawOp::Kind::CreateFont;
    op.fontHeight = description->height;
    op.fontWidth = description->width;
    op.fontWeight = description->weight;
    k.drawing.ops.push_back(op);
    return reinterpret_cast<Font>(handle);
}

Font selectFont(DrawContext context, Font font) {
    sim::Kernel& k = kernel();
    DrawCtx* c = k.drawing.context(context);
    if (c == nullptr || font == nullptr) {
        return nullptr;
    }
    auto previous = c->font;
    c->font = reinterpret_cast<std::uintptr_t>(font);
    DrawOp op = sim::opFor(*c, DrawOp::Kind::SelectFont);
    if (auto it = k.drawing.fonts.find(c->font); it != k.drawing.fonts.end()) {
        op.fontHeight = it->second.height;
        op.fontWidth = it->second.width;
        op.fontWeight = it->second.weight;
    }
    k.drawing.ops.push_back(op);
    return reinterpret_cast<Font>(previous);
}

Bitmap selectBitmap(DrawContext context, Bitmap bitmap) {
    sim::Kernel& k = kernel();
    DrawCtx* c = k.drawing.context(context);
    if (c == nullptr) {
        return nullptr;
    }
    std::uint32_t previous = c->bitmap;
    auto value = reinterpret_cast<std::uintptr_t>(bitmap);
    c->bitmap = value > sim::bitmapBase ? static_cast<std::uint32_t>(value - sim::bitmapBase) : 0;
    DrawOp op = sim::opFor(*c, DrawOp::Kind::SelectBitmap);
    op.resourceId = c->bitmap;
    k.drawing.ops.push_back(op);
    return previous != 0 ? reinterpret_cast<Bitmap>(sim::bitmapBase + previous) : nullptr;
}

void deleteFont(Font font) {
    sim::Kernel& k = kernel();
    auto handle = reinterpret_cast<std::uintptr_t>(font);
    auto it = k.drawing.fonts.find(handle);
    if (it == k.drawing.fonts.end()) {
        return;
    }
    DrawOp op;
    op.kind = DrawOp::Kind::DeleteFont;
    op.fontHeight = it->second.height;
    op.fontWidth = it->second.width;
    op.fontWeight = it->second.weight;
    k.drawing.ops.push_back(op);
    k.drawing.fonts.erase(it);
}

void deleteBitmap(Bitmap bitmap) {
    (void)bitmap;
}

std::uint32_t setTextColor(DrawContext context, std::uint32_t colour) {
    sim::Kernel& k = kernel();
    DrawCtx* c = k.drawing.context(context);
    if (c == nullptr) {
        return 0;
    }
    std::uint32_t previous = c->colour;
    c->colour = colour;
    DrawOp op = sim::opFor(*c, DrawOp::Kind::SetTextColor);
    op.colour = colour;
    k.drawing.ops.push_back(op);
    return previous;
}

int drawText(DrawContext context, const wchar_t* text, int length, Rect* rect, std::uint32_t format) {
    sim::Kernel& k = kernel();
    DrawCtx* c = k.drawing.context(context);
    if (c == nullptr || text == nullptr) {
        return 0;
    }
    std::wstring s = length < 0 ? std::wstring(text) : std::wstring(text, static_cast<std::size_t>(length));
    DrawOp op = sim::opFor(*c, DrawOp::Kind::DrawText);
    op.text = s;
    op.format = format;
    op.colour = c->colour;
    if (rect != nullptr) {
        op.x = rect->left;
        op.y = rect->top;
        op.width = rect->right - rect->left;
        op.height = rect->bottom - rect->top;
    }
    if (auto it = k.drawing.fonts.find(c->font); it != k.drawing.fonts.end()) {
        op.fontHeight = it->second.height;
        op.fontWidth = it->second.width;
        op.fontWeight = it->second.weight;
    }
    k.drawing.ops.push_back(op);
    if (c->window != nullptr) {
        c->window->paintTexts.push_back(s);
    }
    return 16;
}

bool drawIcon(DrawContext context, int x, int y, Icon icon, int width, int height, std::uint32_t frame,
              Brush background, std::uint32_t flags) {
    (void)frame;
    (void)background;
    (void)flags;
    sim::Kernel& k = kernel();
    DrawCtx* c = k.drawing.context(context);
    auto value = reinterpret_cast<std::uintptr_t>(icon);
    if (c == nullptr || value <= sim::iconBase || value > sim::iconBase + 0xFFFF) {
        return false;
    }
    auto id = static_cast<std::uint32_t>(value - sim::iconBase);
    DrawOp op = sim::opFor(*c, DrawOp::Kind::DrawIcon);
    op.x = x;
    op.y = y;
    op.width = width;
    op.height = height;
    op.resourceId = id;
    k.drawing.ops.push_back(op);
    if (c->screen && id != k.drawing.lastScreenIcon) {
        k.drawing.lastScreenIcon = id;
        k.trace("state icon " + std::to_string(id));
    }
    return true;
}

} // namespace platform
