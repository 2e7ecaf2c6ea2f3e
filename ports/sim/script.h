// keystrand-sim's script: one action a line, run against a device.
#pragma once

#include "ports/sim/device.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>

namespace sim {

// A key name of the script (soft1, back, a digit or letter, a decimal code of two or more digits...).
std::optional<std::uint32_t> scriptKey(const std::string& name);

struct ScriptResult {
    bool ok = true;
    std::string error; // with the line number, when not ok
};

// Runs every action of the script; out receives the trace as it grows and what `screen` prints.
ScriptResult runScript(Device& device, std::istream& script,
                       const std::function<void(const std::string&)>& out);

} // namespace sim
