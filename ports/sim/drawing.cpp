// The drawing calls: adapters over the phone's drawing.
#include "ports/sim/phone/kernel.h"

namespace platform {

using sim::DrawCtx;
using sim::kernel;

DrawContext beginPaint(Window window, PaintRecord* paint) {
    sim::Kernel& k = kernel();
    sim::Win* w = k.windowManager.win(window);
    if (w == nullptr) {
        return nullptr;
    }
    DrawContext context = k.drawing.beginPaint(*w);
    if (paint != nullptr) {
        paint->context = context;
    }
    return context;
}

void endPaint(Window, PaintRecord* paint) {
    if (paint != nullptr) {
        kernel().drawing.releaseContext(paint->context);
    }
}

void showStateIcon(Icon, const wchar_t* tip) {
    kernel().drawing.showTip(tip != nullptr ? tip : L"");
}

DrawContext screenContext() {
    DrawCtx c;
    c.screen = true;
    return kernel().drawing.newContext(c);
}

void releaseContext(DrawContext context) {
    kernel().drawing.releaseContext(context);
}

DrawContext createCompatibleContext(DrawContext) {
    DrawCtx c;
    c.memory = true;
    return kernel().drawing.newContext(c);
}

void deleteContext(DrawContext context) {
    kernel().drawing.releaseContext(context);
}

bool copyBlock(DrawContext target, int x, int y, int width, int height, DrawContext source, int, int,
               std::uint32_t) {
    sim::Drawing& drawing = kernel().drawing;
    DrawCtx* t = drawing.context(target);
    DrawCtx* s = drawing.context(source);
    if (t == nullptr || s == nullptr) {
        return false;
    }
    drawing.copyBlock(*t, x, y, width, height, *s);
    return true;
}

Brush stockBrush(int index) {
    return reinterpret_cast<Brush>(static_cast<std::uintptr_t>(0xB0000 + index));
}

Font createFont(const FontDescription* description) {
    if (description == nullptr) {
        return nullptr;
    }
    return kernel().drawing.createFont(*description);
}

Font selectFont(DrawContext context, Font font) {
    sim::Drawing& drawing = kernel().drawing;
    DrawCtx* c = drawing.context(context);
    if (c == nullptr || font == nullptr) {
        return nullptr;
    }
    return drawing.selectFont(*c, font);
}

Bitmap selectBitmap(DrawContext context, Bitmap bitmap) {
    sim::Drawing& drawing = kernel().drawing;
    DrawCtx* c = drawing.context(context);
    if (c == nullptr) {
        return nullptr;
    }
    return drawing.selectBitmap(*c, bitmap);
}

void deleteFont(Font font) {
    kernel().drawing.deleteFont(font);
}

void deleteBitmap(Bitmap) {}

std::uint32_t setTextColor(DrawContext context, std::uint32_t colour) {
    sim::Drawing& drawing = kernel().drawing;
    DrawCtx* c = drawing.context(context);
    if (c == nullptr) {
        return 0;
    }
    return drawing.setTextColor(*c, colour);
}

int drawText(DrawContext context, const wchar_t* text, int length, Rect* rect, std::uint32_t format) {
    sim::Drawing& drawing = kernel().drawing;
    DrawCtx* c = drawing.context(context);
    if (c == nullptr || text == nullptr) {
        return 0;
    }
    drawing.drawText(*c,
                     length < 0 ? std::wstring(text) : std::wstring(text, static_cast<std::size_t>(length)),
                     rect, format);
    return 16;
}

bool drawIcon(DrawContext context, int x, int y, Icon icon, int width, int height, std::uint32_t, Brush,
              std::uint32_t) {
    sim::Drawing& drawing = kernel().drawing;
    DrawCtx* c = drawing.context(context);
    auto value = reinterpret_cast<std::uintptr_t>(icon);
    if (c == nullptr || value <= sim::iconBase || value > sim::iconBase + 0xFFFF) {
        return false;
    }
    drawing.drawIcon(*c, x, y, static_cast<std::uint32_t>(value - sim::iconBase), width, height);
    return true;
}

} // namespace platform
