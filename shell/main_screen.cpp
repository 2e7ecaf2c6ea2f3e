#include "shell/main_screen.h"

#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "shell/app_state.h"
#include "shell/wide_text.h"

using platform::DrawContext;
using platform::Font;

platform::Font createLineFont(const FontSize& size) {
    platform::FontDescription description{};
    description.height = size.height;
    description.width = size.width;
    description.weight = size.weight;
    return platform::createFont(&description);
}

void drawTextLine(DrawContext context, Font font, int x, int y, int width, int height, const wchar_t* text,
                  std::uint32_t flags) {
    if (text == nullptr) {
        return;
    }
    int length = static_cast<int>(textLength(text));
    Font previous = nullptr;
    if (font != nullptr) {
        previous = platform::selectFont(context, font);
    }
    platform::Rect rect{x, y, x + width, y + height};
    platform::drawText(context, text, length, &rect, flags | draw::SingleLine);
    if (font != nullptr) {
        platform::selectFont(context, previous);
    }
}

void drawTitleLine(DrawContext context, int characterWidth, int characterHeight, int weight, int x, int y,
                   int width, int height) {
    Font font = createLineFont(FontSize{characterHeight, characterWidth, weight});
    std::uint32_t previousColour = platform::setTextColor(context, draw::Red);
    drawTextLine(context, font, x, y, width, height, appState.appTitle, draw::Centre);
    platform::setTextColor(context, previousColour);
    if (font != nullptr) {
        platform::deleteFont(font);
    }
}

void drawVersionLine(DrawContext context, Font font, int x, int y, int width, int height) {
    std::uint32_t previousColour = platform::setTextColor(context, draw::Blue);
    // The product line is cut short enough that the version always fits behind it in the buffer.
    int room = textBufferCapacity - static_cast<int>(textLength(versionSuffix));
    int length = platform::loadString(appState.stringModule, text::ProductLine, appState.textBuffer, room);
    if (length < 0) {
        length = 0;
    }
    formatText(appState.textBuffer + length, static_cast<std::size_t>(textBufferCapacity - length), L"%s",
               {versionSuffix});
    drawTextLine(context, font, x, y, width, height, appState.textBuffer, draw::Centre);
    platform::setTextColor(context, previousColour);
}

void paintMainScreen(platform::Window window) {
    platform::PaintRecord paint{};
    DrawContext context = platform::beginPaint(window, &paint);
    platform::Rect client = platform::clientRect(window);
    // Integer division truncates toward zero, so a client smaller than the picture still starts near 0.
    int x = (client.right - resource::MainBitmapWidth) / 2;
    int y = (client.bottom - resource::MainBitmapHeight) / 2;

    DrawContext memory = platform::createCompatibleContext(context);
    platform::Bitmap previous = platform::selectBitmap(memory, appState.mainBitmap);
    platform::copyBlock(context, x, y, resource::MainBitmapWidth, resource::MainBitmapHeight, memory, 0, 0,
                        draw::SourceCopy);
    platform::selectBitmap(memory, previous);
    platform::deleteContext(memory);

    drawTitleLine(context, mainscreen::TitleFont.width, mainscreen::TitleFont.height,
                  mainscreen::TitleFont.weight, x, y + mainscreen::TitleTop, resource::MainBitmapWidth,
                  mainscreen::TitleHeight);
    Font versionFont = createLineFont(mainscreen::VersionFont);
    drawVersionLine(context, versionFont, x, y + mainscreen::VersionTop, resource::MainBitmapWidth,
                    mainscreen::VersionHeight);
    if (versionFont != nullptr) {
        platform::deleteFont(versionFont);
    }
    platform::endPaint(window, &paint);
}

void drawStateIcon(platform::Icon icon) {
    DrawContext screenContext = platform::screenContext();
    int x = statusicon::NarrowX;
    int y = statusicon::NarrowY;
    if (appState.wideScreen) {
        x = statusicon::WideX;
        y = statusicon::WideY;
    } else if (appState.largeScreen) {
        x = statusicon::LargeX;
        y = statusicon::LargeY;
    }
    platform::drawIcon(screenContext, x, y, icon, statusicon::OwnSize, statusicon::OwnSize, statusicon::Frame,
                       nullptr, draw::IconNormal);
    platform::releaseContext(screenContext);
}
