#pragma once

#include "library/macro_file.h"
#include "platform/types.h"

#include <cstdint>

platform::Result saveDialogProc(platform::Window dialog, std::uint32_t message, platform::WParam first,
                                platform::LParam second);
void buildSaveDialog(platform::Window dialog);
// Opens path for a new macro. A taken name asks the overwrite question, owned by dialog: Yes opens it to be
// replaced, anything else gives Declined and leaves the file as it was.
MacroFile openForSaving(platform::Window dialog, const wchar_t* path);
