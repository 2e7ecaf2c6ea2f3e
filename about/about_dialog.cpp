#include "about/about_dialog.h"

#include "platform/ids.h"
#include "platform/layout.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "shell/app_state.h"
#include "shell/dialog_frame.h"
#include "shell/main_screen.h"
#include "shell/notices.h"

using platform::DrawContext;
using platform::Font;
using platform::LParam;
using platform::Result;
using platform::Window;
using platform::WParam;

namespace {

int lineTop(aboutpage::LineTop line, int step) {
    return line.base + line.steps * step;
}

Result onPaint(Window dialog) {
    platform::PaintRecord paint{};
    DrawContext context = platform::beginPaint(dialog, &paint);
    // Large screens keep the context's own font for the body: it is already big enough there.
    Font bodyFont = !appState.largeScreen ? createLineFont(aboutpage::BodyFont) : nullptr;
    paintAboutScreen(dialog, context, bodyFont);
    if (bodyFont != nullptr) {
        platform::deleteFont(bodyFont);
    }
    platform::endPaint(dialog, &paint);
    return notHandled;
}

Result onCommand(Window dialog, WParam first) {
    if (commandId(first) != cmd::Ok) {
        return notHandled;
    }
    platform::endDialog(dialog, dialogframe::EndCodeClosed);
    return handled;
}

// Back leaves the page, as it leaves any page on the phone.
Result onHotKey(Window dialog, LParam second) {
    if (!isBackHotKey(second)) {
        return notHandled;
    }
    platform::endDialog(dialog, dialogframe::EndCodeClosed);
    return handled;
}

Result onDestroy() {
    destroyMenuBar(appState.about.aboutMenuBar);
    return notHandled;
}

} // namespace

void paintAboutScreen(Window dialog, DrawContext context, Font bodyFont) {
    int tall = platform::screenMetric(metric::ScreenHeight) > screen::TallHeight ? 1 : 0;
    int step = aboutpage::TallStep * tall;
    int lineHeight = step + aboutpage::LineHeight;
    int width = platform::clientRect(dialog).right;

    int titleTop = appState.largeScreen && tall != 0 ? aboutpage::TitleTopTallLarge : 0;
    drawTitleLine(context, aboutpage::TitleFont.width, aboutpage::TitleFont.height,
                  aboutpage::TitleFont.weight, 0, titleTop, width, aboutpage::TitleHeight);
    drawVersionLine(context, bodyFont, 0, lineTop(aboutpage::VersionLine, step), width, lineHeight);

    loadText(text::AboutLine1);
    drawTextLine(context, bodyFont, 0, lineTop(aboutpage::TextLine1, step), width, lineHeight,
                 appState.textBuffer, draw::Centre);
    loadText(text::AboutLine2);
    drawTextLine(context, bodyFont, 0, lineTop(aboutpage::TextLine2, step), width, lineHeight,
                 appState.textBuffer, draw::Centre);
    if (loadText(text::AboutLine3) > 0) {
        drawTextLine(context, bodyFont, 0, lineTop(aboutpage::TextLine3, step), width, lineHeight,
                     appState.textBuffer, draw::Centre);
    }
    drawTextLine(context, bodyFont, 0, lineTop(aboutpage::ContactLine, step), width, lineHeight,
                 contactAddress, draw::Centre);

    FontSize webSize = appState.largeScreen
                           ? FontSize{lineHeight, aboutpage::LargeWebFontWidth, aboutpage::LargeWebFontWeight}
                           : aboutpage::SmallWebFont;
    Font webFont = createLineFont(webSize);
    drawTextLine(context, webFont, 0, lineTop(aboutpage::WebLine, step), width, lineHeight,
                 appState.chineseUi ? webAddressChinese : webAddress, draw::Centre);
    if (webFont != nullptr) {
        platform::deleteFont(webFont);
    }
}

Result aboutDialogProc(Window dialog, std::uint32_t message, WParam first, LParam second) {
    switch (message) {
    case msg::InitDialog: return initDialogFrame(dialog, menubar::Done, appState.about.aboutMenuBar, nullptr);
    case msg::Paint: return onPaint(dialog);
    case msg::Command: return onCommand(dialog, first);
    case msg::HotKey: return onHotKey(dialog, second);
    case msg::Destroy: return onDestroy();
    default: return notHandled;
    }
}
