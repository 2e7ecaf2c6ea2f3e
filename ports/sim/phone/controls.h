// The controls ("Static", "Edit", "Listbox", "Button", the up-down) and the soft-key bar: the phone's own
// window classes, each with a procedure of its own.
#pragma once

namespace sim {

struct WindowManager;

// Registers them with the window manager, as a program registers its classes.
void registerControls(WindowManager& windows);

} // namespace sim
