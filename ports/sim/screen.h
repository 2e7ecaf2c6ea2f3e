// The screen as text: the window in front under a header with its title and the screen's size, then its
// contents, its soft-key bar and the message boxes open, as `screen` prints it.
#pragma once

#include <string>

namespace sim {

class Kernel;

std::string screenText(const Kernel& k);

} // namespace sim
