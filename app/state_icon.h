// The state icon, once a second: its icon on the phone's status bar, and the line that says what
// Keystrand does now and how to stop it.
#pragma once

#include <cstddef>

// The line for the state now, into capacity units.
void composeStateTip(wchar_t* tip, std::size_t capacity);
void showStateIcon();
