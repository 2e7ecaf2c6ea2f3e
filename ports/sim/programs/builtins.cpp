// Which of the phone's own programs run, and what they keep.
#include "ports/sim/phone/kernel.h"
#include "ports/sim/programs/programs.h"

#include <algorithm>

namespace sim::programs {

void Builtins::forgetWindow(const Win* w) {
    if (notes == w) {
        notes = nullptr;
    }
    if (cooperating == w) {
        cooperating = nullptr;
    }
    std::erase_if(running, [&](const auto& entry) { return entry.second == w; });
}

} // namespace sim::programs
