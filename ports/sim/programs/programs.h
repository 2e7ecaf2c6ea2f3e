// The phone's own programs: each a window procedure of the device's, started by the shell by name.
#pragma once

#include "platform/types.h"

#include <cstdint>

namespace sim::programs {

// Notes: shows the letters typed into it and keeps every key that reached it.
platform::Result notesProc(platform::Window window, std::uint32_t message, platform::WParam first,
                           platform::LParam second);
// The cooperating program: a background window that keeps the commands it is sent.
platform::Result cooperatingProc(platform::Window window, std::uint32_t message, platform::WParam first,
                                 platform::LParam second);

} // namespace sim::programs
