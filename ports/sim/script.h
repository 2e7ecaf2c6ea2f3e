// keystrand-sim's script: one action a line, run against a device.
#pragma once

#include "ports/sim/device.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// A key name of the script (soft1, back, a digit or letter, a decimal code of two or three digits...).
std::optional<std::uint32_t> scriptKey(const std::string& name);
// Every key name that scriptKey takes, in words.
std::string scriptKeyNames();
// The actions and the keys, as the usage lists them.
std::string scriptActionsHelp();

// A decimal number of the script: digits only, at most 4294967295; nullopt otherwise.
std::optional<std::uint32_t> scriptNumber(std::string_view text);

struct ScriptResult {
    bool ok = true;
    std::string error;         // with the line number, when not ok
    bool endsWithWait = false; // the last action was a wait: the script said how long the phone runs
    int exitCode = 0;          // runSession: the exit code of the program it was given
};

// Runs every action of the script; out receives the trace as it grows and what `screen` prints. A message
// box that is open (since the start, or opened by a line) must be answered by the next line, `answer ...`;
// any other line, or the end of the script, with a box open is an error.
ScriptResult runScript(Device& device, std::istream& script,
                       const std::function<void(const std::string&)>& out);

// keystrand-sim's whole run: the script, then virtual time (at most a minute) until every program on the
// device has exited, unless the script ended with a wait; then whatever still runs is closed as the phone
// closes a program, by a close message to its window. exitCode is program's.
ScriptResult runSession(Device& device, std::istream& script,
                        const std::function<void(const std::string&)>& out, int program);

} // namespace sim
