// Drawing through GDI.
#include "platform/services.h"
#include "ports/win32/port.h"

namespace {

using namespace win32port;

static_assert(sizeof(PAINTSTRUCT) <= sizeof(platform::PaintRecord::platformData));

PAINTSTRUCT* paintOf(platform::PaintRecord* paint) {
    return reinterpret_cast<PAINTSTRUCT*>(paint->platformData);
}

HGDIOBJ toObject(const void* object) {
    return reinterpret_cast<HGDIOBJ>(const_cast<void*>(object));
}

// The phone's screen outside every window is, on a PC, nowhere: the state icon goes to the notification
// area (showStateIcon), and nothing reaches the screen itself. A memory context of its own stands for the
// screen, so that what is drawn on it lands nowhere.
HDC offScreen() {
    static HDC context = CreateCompatibleDC(nullptr);
    return context;
}

} // namespace

namespace platform {

DrawContext beginPaint(Window window, PaintRecord* paint) {
    paint->context = toContext(BeginPaint(toHwnd(window), paintOf(paint)));
    return paint->context;
}

void endPaint(Window window, PaintRecord* paint) {
    EndPaint(toHwnd(window), paintOf(paint));
}

DrawContext screenContext() {
    return toContext(offScreen());
}

// Kept for the program's life: it is asked for once a second.
void releaseContext(DrawContext) {}

DrawContext createCompatibleContext(DrawContext context) {
    return toContext(CreateCompatibleDC(toDc(context)));
}

void deleteContext(DrawContext context) {
    DeleteDC(toDc(context));
}

bool copyBlock(DrawContext target, int x, int y, int width, int height, DrawContext source, int sourceX,
               int sourceY, std::uint32_t operation) {
    return BitBlt(toDc(target), x, y, width, height, toDc(source), sourceX, sourceY, operation) != FALSE;
}

Brush stockBrush(int index) {
    return reinterpret_cast<Brush>(GetStockObject(index));
}

Font createFont(const FontDescription* description) {
    LOGFONTW font{};
    font.lfHeight = description->height;
    font.lfWidth = description->width;
    font.lfEscapement = description->escapement;
    font.lfOrientation = description->orientation;
    font.lfWeight = description->weight;
    font.lfItalic = description->italic;
    font.lfUnderline = description->underline;
    font.lfStrikeOut = description->strikeOut;
    font.lfCharSet = description->charSet;
    font.lfOutPrecision = description->outPrecision;
    font.lfClipPrecision = description->clipPrecision;
    font.lfQuality = description->quality;
    font.lfPitchAndFamily = description->pitchAndFamily;
    lstrcpynW(font.lfFaceName, description->faceName, LF_FACESIZE);
    return reinterpret_cast<Font>(CreateFontIndirectW(&font));
}

Font selectFont(DrawContext context, Font font) {
    return reinterpret_cast<Font>(SelectObject(toDc(context), toObject(font)));
}

Bitmap selectBitmap(DrawContext context, Bitmap bitmap) {
    return reinterpret_cast<Bitmap>(SelectObject(toDc(context), toObject(bitmap)));
}

void deleteFont(Font font) {
    DeleteObject(toObject(font));
}

void deleteBitmap(Bitmap bitmap) {
    DeleteObject(toObject(bitmap));
}

std::uint32_t setTextColor(DrawContext context, std::uint32_t colour) {
    return SetTextColor(toDc(context), colour);
}

// A line's text goes over the page as it is: a dialog's page is grey on a PC, and an opaque background would
// put each line on a white box of its rectangle's height. Every line is drawn in a paint, on a page that was
// just erased.
int drawText(DrawContext context, const wchar_t* text, int length, Rect* rect, std::uint32_t format) {
    HDC dc = toDc(context);
    int previousMode = SetBkMode(dc, TRANSPARENT);
    RECT area{rect->left, rect->top, rect->right, rect->bottom};
    int height = DrawTextW(dc, text, length, &area, format);
    if (previousMode != 0) {
        SetBkMode(dc, previousMode);
    }
    *rect = Rect{area.left, area.top, area.right, area.bottom};
    return height;
}

bool drawIcon(DrawContext context, int x, int y, Icon icon, int width, int height, std::uint32_t frame,
              Brush background, std::uint32_t flags) {
    if (toDc(context) == offScreen()) {
        return true;
    }
    return DrawIconEx(toDc(context), x, y, reinterpret_cast<HICON>(icon), width, height, frame,
                      reinterpret_cast<HBRUSH>(background), flags) != FALSE;
}

void showStateIcon(Icon icon, const wchar_t* tip) {
    win32port::showStateIcon(reinterpret_cast<HICON>(icon), tip);
}

} // namespace platform
