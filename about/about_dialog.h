// The About page: title, product line with the version, a few lines of text, the contact and web addresses.
// Back or Done closes it.
#pragma once

#include "platform/types.h"

#include <cstdint>

platform::Result aboutDialogProc(platform::Window dialog, std::uint32_t message, platform::WParam first,
                                 platform::LParam second);
void paintAboutScreen(platform::Window dialog, platform::DrawContext context, platform::Font bodyFont);
