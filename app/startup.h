// Program start-up: takes over a macro path from the command line, hands the request to a running
// instance or creates the main window, and runs the message loop.
#pragma once

#include "platform/entry.h"
#include "platform/types.h"

#include <cstdint>

void detectUiLanguage();
std::uint16_t registerMainWindowClass(platform::Module instance);
bool createMainWindow(platform::Module instance, int showCommand);
