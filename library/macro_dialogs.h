#pragma once

#include "platform/types.h"

#include <cstdint>

platform::Result chooseDialogProc(platform::Window dialog, std::uint32_t message, platform::WParam first,
                                  platform::LParam second);
platform::Result deleteDialogProc(platform::Window dialog, std::uint32_t message, platform::WParam first,
                                  platform::LParam second);
void buildChooseDialog(platform::Window dialog);
void buildDeleteDialog(platform::Window dialog);
// A newly allocated copy of the selected entry's text (the caller releases it) and its index, or null.
wchar_t* selectedListText(platform::Window listBox, int* index);
