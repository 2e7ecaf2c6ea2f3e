// The main screen (picture, title and version lines) and the status icon drawn on the screen.
#pragma once

#include "platform/layout.h"
#include "platform/types.h"

#include <cstdint>

void paintMainScreen(platform::Window window);
void drawStateIcon(platform::Icon icon);
void drawTextLine(platform::DrawContext context, platform::Font font, int x, int y, int width, int height,
                  const wchar_t* text, std::uint32_t flags);
void drawTitleLine(platform::DrawContext context, int characterWidth, int characterHeight, int weight, int x,
                   int y, int width, int height);
void drawVersionLine(platform::DrawContext context, platform::Font font, int x, int y, int width, int height);
// A font with only its height, average width and weight set; null when it cannot be made.
platform::Font createLineFont(const FontSize& size);
