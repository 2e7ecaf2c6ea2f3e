// Program start-up: takes over a macro path from the command line, hands the request to a running
// instance or creates the main window, and runs the message loop.
#pragma once

#include "platform/entry.h"
#include "platform/types.h"

#include <cstdint>

void detectUiLanguage();
// A copy-data message to the main window: a later start hands over the macro path it was given. The path
// is queued and Play posted, nothing waited on, so that a start is never held by a dialog or a notice that
// is open here.
platform::Result receiveHandedOverPath(platform::LParam record);
std::uint16_t registerMainWindowClass(platform::Module instance);
bool createMainWindow(platform::Module instance, int showCommand);
