// The soft-key menu bars as the resources lay them out: what the shell's bar shows and what its keys do.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace sim {

struct BarLayout {
    std::uint32_t leftCommand = 0, leftLabel = 0;
    bool hasRight = false;
    std::uint32_t rightCommand = 0, rightLabel = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> items; // command, label
    bool found = false;
};
BarLayout layoutOf(std::uint32_t bar);

} // namespace sim
