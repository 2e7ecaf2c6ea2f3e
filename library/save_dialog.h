#pragma once

#include "platform/types.h"

#include <cstdint>

platform::Result saveDialogProc(platform::Window dialog, std::uint32_t message, platform::WParam first,
                                platform::LParam second);
void buildSaveDialog(platform::Window dialog);
