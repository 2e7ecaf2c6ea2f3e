// The main window: owner of the program-wide resources, dispatcher of the menu commands and timers.
#pragma once

#include "platform/types.h"

#include <cstdint>

platform::Result mainWindowProc(platform::Window window, std::uint32_t message, platform::WParam first,
                                platform::LParam second);
