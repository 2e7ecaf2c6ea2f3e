// The shell: opening a program, a shortcut or a file through its association, and the soft-key bars as the
// resources lay them out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

class Kernel;

// A soft-key menu bar as the resources lay it out.
struct BarLayout {
    std::uint32_t leftCommand = 0, leftLabel = 0;
    bool hasRight = false;
    std::uint32_t rightCommand = 0, rightLabel = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> items; // command, label
    bool found = false;
};
BarLayout layoutOf(std::uint32_t bar);

struct Shell {
    explicit Shell(Kernel& device) : phone(device) {}
    Kernel& phone;

    bool shellExecute(std::wstring_view file, std::wstring_view parameters);
    // Starts one of the phone's own programs, or brings it to the front when it runs.
    bool startBuiltin(const std::string& name);
};

} // namespace sim
