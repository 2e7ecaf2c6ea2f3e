// What read_screen and its hook library in the menu's process say to each other.
#pragma once

#include <windows.h>

namespace menureader {

// Sent to the popup menu's window as WM_NULL's first parameter, the window for the answer as the second.
constexpr WPARAM askItems = 0x4B53;
// The answer's kind (WM_COPYDATA's dwData).
constexpr ULONG_PTR items = 1;
constexpr ULONG_PTR unreadable = 2;
constexpr int itemsCapacity = 2048;

} // namespace menureader
