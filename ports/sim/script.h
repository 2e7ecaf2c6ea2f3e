// keystrand-sim's script: one action a line, run against a device.
#pragma once

#include "ports/sim/device.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// A key name of the script (soft1, back, a digit or letter, a decimal code of two or three digits...).
std::optional<std::uint32_t> scriptKey(const std::string& name);
// Every key name that scriptKey takes, in words.
std::string scriptKeyNames();
// The actions and the keys, as the usage lists them.
std::string scriptActionsHelp();

// A decimal number of the script: digits only, at most 4294967295; nullopt otherwise.
std::optional<std::uint32_t> scriptNumber(std::string_view text);

// What is wrong with folder as the phone's --device, in words; nothing for a folder that does not exist
// yet, an empty one (both become a new phone) or one that holds a phone.
std::optional<std::string> deviceFolderProblem(const std::filesystem::path& folder);

struct ScriptResult {
    bool ok = true;
    std::string error;         // with the line number, when not ok
    bool brokenRule = false;   // not ok because the phone broke one of its own rules (error says which)
    bool endsWithWait = false; // the last action was a wait: the script said how long the phone runs
    int exitCode = 0;          // runSession: the exit code of the program it was given
    // The lines whose answer no message box took, by the end of the script (runScript) or of the run
    // (runSession): a person would say so, the run goes on.
    std::vector<int> unusedAnswerLines;
    std::vector<int> answerLines;        // every line that gave an answer, in order
    std::size_t boxesAnsweredBefore = 0; // the boxes the device had answered before the script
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
