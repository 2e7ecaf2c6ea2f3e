#pragma once

#include "platform/types.h"

#include <cstdint>

platform::Result targetPickerProc(platform::Window dialog, std::uint32_t message, platform::WParam first,
                                  platform::LParam second);
void buildTargetPicker(platform::Window dialog);
