// keystrand-sim: boots the simulated phone, starts Keystrand and runs a script of key presses against it.
#include "ports/sim/device.h"
#include "ports/sim/script.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// Gathers what the command line asks for, before any phone exists. The option functions below each
// parse one value into it and return false for a value that does not do; main finds them through
// the options table, and once the whole line is read it checks the folder, opens the script and
// boots the device from these settings. Keystrand is then started and the script run, and the
// outcome becomes the exit code: 2 for bad usage or a script error, 3 for a broken rule of the
// phone, otherwise the session's own.
struct Settings {
    sim::DeviceOptions device;
    std::string scriptPath;
};

// A whole number, decimal or 0x-hexadecimal, from 0 to max.
bool number(std::string_view text, std::uint32_t max, std::uint32_t& value) {
    int base = 10;
    // More than two characters are needed, so a bare "0x" stays decimal and fails at the x.
    // "0x0409" becomes "0409" in base 16, which is 1033.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    // Parsed in 64 bits so that a value just above 32 bits is caught by max instead of wrapping;
    // one too large even for 64 bits comes back as an error.
    std::uint64_t parsed = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, base);
    // from_chars stops quietly at the first character that is no digit, so "12ab" would pass as 12
    // without the comparison of end. value is written only after all of these tests, which lets
    // callers pass a settings field directly.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || parsed > max) {
        return false;
    }
    value = static_cast<std::uint32_t>(parsed);
    return true;
}

bool screenSize(std::string_view value, Settings& s) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Splits at the first x: "240x320" gives 240 and 320. The width can therefore not be
    // hexadecimal, as its own x would be taken for the separator; the height can, so "240x0x140"
    // also means 240 by 320.
    auto x = value.find('x');
    if (x == std::string_view::npos || !number(value.substr(0, x), 0xFFFF, width) ||
        !number(value.substr(x + 1), 0xFFFF, height) || width == 0 || height == 0) {
        return false;
    }
    s.device.screenWidth = static_cast<int>(width);
    s.device.screenHeight = static_cast<int>(height);
    return true;
}

bool language(std::string_view value, Settings& s) {
    std::uint32_t id = 0;
    // The limit of 0xFFFF is what keeps the cast to 16 bits below from losing anything.
    if (!number(value, 0xFFFF, id)) {
        return false;
    }
    s.device.language = static_cast<std::uint16_t>(id);
    return true;
}

bool tick(std::string_view value, Settings& s) {
    return number(value, UINT32_MAX, s.device.tickStart);
}

bool deviceRoot(std::string_view value, Settings& s) {
    s.device.root = std::string(value);
    return true;
}

bool hookCall(std::string_view value, Settings& s) {
    // The words must match exactly, case included; any other word leaves the setting as it was and
    // is refused.
    if (value == "fetch") {
        s.device.hookCall = sim::HookCall::AtNextFetch;
    } else if (value == "nested") {
        s.device.hookCall = sim::HookCall::NestedInInjection;
    } else if (value == "thread") {
        s.device.hookCall = sim::HookCall::OnItsOwnThread;
    } else {
        return false;
    }
    return true;
}

bool hookSeed(std::string_view value, Settings& s) {
    std::uint32_t seed = 0;
    if (!number(value, UINT32_MAX, seed)) {
        return false;
    }
    s.device.hookSeed = seed;
    return true;
}

bool sameTimeSeed(std::string_view value, Settings& s) {
    std::uint32_t seed = 0;
    if (!number(value, UINT32_MAX, seed)) {
        return false;
    }
    s.device.sameTimeSeed = seed;
    return true;
}

bool quantum(std::string_view value, Settings& s) {
    return number(value, UINT32_MAX, s.device.timerQuantumMs);
}

bool late(std::string_view value, Settings& s) {
    return number(value, UINT32_MAX, s.device.timerLatenessMs);
}

bool startDelay(std::string_view value, Settings& s) {
    std::optional<sim::StartDelay> delay = sim::parseStartDelay(value);
    if (!delay) {
        return false;
    }
    // Delays add up when the option is repeated, one entry for each use. The other options keep
    // the last value given.
    s.device.startDelays.push_back(*delay);
    return true;
}

bool scriptFile(std::string_view value, Settings& s) {
    // Only stored here; main opens the file after the whole command line has been accepted, and
    // there "-" stands for standard input.
    s.scriptPath = std::string(value);
    return true;
}

// One option that takes a value. The name is compared whole, dashes included, and take is a plain
// function pointer, so it can keep state only in the Settings it is given.
struct Option {
    std::string_view name;
    const char* problem; // what the usage message says when the value does not do
    bool (*take)(std::string_view value, Settings& s);
};

// A new option needs its function, a row here and its words in usageText. "--" and "--help" have
// no row because they take no value; main handles them before it searches the table.
constexpr Option options[] = {
    {"--screen", "--screen takes WxH, for instance 240x320", screenSize},
    {"--lang", "--lang takes a language id such as 0x0409 or 2052", language},
    {"--tick", "--tick takes a number", tick},
    {"--device", "--device takes a folder", deviceRoot},
    {"--hook", "--hook takes fetch, nested or thread", hookCall},
    {"--seed", "--seed takes a number", hookSeed},
    {"--same-time-seed", "--same-time-seed takes a number", sameTimeSeed},
    {"--quantum", "--quantum takes milliseconds", quantum},
    {"--late", "--late takes milliseconds", late},
    {"--start-delay",
     "--start-delay takes PROGRAM=MS for one of the phone's own programs, for instance notes=3000",
     startDelay},
    {"--script", "--script takes a file or -", scriptFile},
};

// The synopsis, what a run does, and the script's actions and keys.
std::string usageText() {
    return "usage: keystrand-sim [--screen WxH] [--lang ID] [--tick START] [--device DIR]\n"
           "                     [--hook fetch|nested|thread] [--seed N] [--same-time-seed N]\n"
           "                     [--quantum MS] [--late MS] [--start-delay PROGRAM=MS] [--script FILE|-]\n"
           "                     [-- COMMAND-LINE]\n"
           "       keystrand-sim --help\n"
           "Boots a simulated phone, starts Keystrand on it with COMMAND-LINE, runs the script\n"
           "(- reads standard input) and prints the trace; exits with Keystrand's exit code,\n"
           "2 for a script error. Unless its last action is a wait, the phone runs on after the\n"
           "script until every Keystrand has exited, at most 60 s of virtual time.\n"
           "--hook thread calls the keyboard hook as if from a thread of its own, at any point where\n"
           "Keystrand gives the system up, and sometimes after its key has gone on; --seed N chooses\n"
           "those moments (the same seed, the same run). --same-time-seed N (not 0) draws the order of\n"
           "what falls due at one moment (timers, a program's window showing), one at a time.\n"
           "A broken rule of the phone itself is said on standard error; the exit code is then 3.\n" +
           sim::scriptActionsHelp();
}

// Returns the exit code so that main can report and leave in one statement.
int usage(const std::string& problem) {
    std::fprintf(stderr, "keystrand-sim: %s\n%s", problem.c_str(), usageText().c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    std::wstring commandLine;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Seen only where an option name is due. After an option that takes a value, "--" is that
        // value: "--seed --" is refused as no number.
        if (arg == "--") {
            // Everything after it is Keystrand's command line, joined by blanks.
            std::string joined;
            // Goes on with the outer loop's index, so no later argument is read as an option: "--
            // a --seed" gives the command line "a --seed".
            for (++i; i < argc; ++i) {
                if (!joined.empty()) {
                    joined += ' ';
                }
                joined += argv[i];
            }
            commandLine.assign(joined.begin(), joined.end());
            break;
        }
        // Acts at once, whatever follows it, but a bad option before it has already ended the run.
        // The text goes to standard output with code 0, while usage writes to standard error.
        if (arg == "--help") {
            std::fputs(usageText().c_str(), stdout);
            return 0;
        }
        const Option* option = nullptr;
        for (const Option& o : options) {
            if (o.name == arg) {
                option = &o;
            }
        }
        if (option == nullptr) {
            return usage("unknown option " + std::string(arg));
        }
        // Must come before the ++i below, which reads the next argument without a check of its
        // own.
        if (i + 1 >= argc) {
            return usage("missing value after " + std::string(arg));
        }
        if (!option->take(argv[++i], settings)) {
            return usage(option->problem);
        }
    }

    if (!settings.device.root.empty()) {
        if (auto problem = sim::deviceFolderProblem(settings.device.root)) {
            std::fprintf(stderr, "keystrand-sim: --device: %s\n", problem->c_str());
            return 2;
        }
    }

    std::ifstream file;
    // Without --script this empty stream is the script: it ends at once, so the session has no
    // actions to read. Both streams are declared out here because the script pointer must stay
    // valid through runSession.
    std::istringstream empty;
    std::istream* script = &empty;
    if (settings.scriptPath == "-") {
        script = &std::cin;
    } else if (!settings.scriptPath.empty()) {
        file.open(settings.scriptPath);
        if (!file) {
            return usage("cannot read the script " + settings.scriptPath);
        }
        script = &file;
    }

    // Only a warning; the run goes on and its exit code is not affected.
    if (!sim::phoneHasTexts(settings.device.language)) {
        std::fprintf(stderr,
                     "keystrand-sim: the phone has no texts in language 0x%04X: Keystrand shows English\n",
                     settings.device.language);
    }
    // Built only after the options, the folder and the script have been accepted, so a wrong
    // command line never boots a phone.
    sim::Device device(settings.device);
    auto print = [](const std::string& text) {
        std::fputs(text.c_str(), stdout);
        // Flushed after each piece, so the trace is already out when a later message goes to
        // standard error.
        std::fflush(stdout);
    };
    int program = 0;
    sim::ScriptResult result;
    try {
        // A rule may break while Keystrand is starting, before the session that would print the
        // trace. The handler prints what was recorded so far, and ok = false then skips the
        // session.
        program = device.startKeystrand(commandLine);
    } catch (const sim::InvariantBroken& broken) {
        for (const std::string& line : device.trace()) {
            print(line + "\n");
        }
        result.ok = false;
        result.error = broken.what();
        result.brokenRule = true;
    }
    if (result.ok) {
        result = sim::runSession(device, *script, print, program);
    }
    // Tested before ok, which the handler above clears as well; in the other order a broken rule
    // would be reported as a script error with code 2.
    if (result.brokenRule) {
        std::fprintf(stderr, "keystrand-sim: the simulated phone broke its own rule: %s\n",
                     result.error.c_str());
        return 3;
    }
    if (!result.ok) {
        std::fprintf(stderr, "keystrand-sim: script error: %s\n", result.error.c_str());
        return 2;
    }
    // An answer that no message box took is only mentioned; the exit code stays the session's.
    for (int line : result.unusedAnswerLines) {
        std::fprintf(stderr, "keystrand-sim: line %d: no message box took this answer\n", line);
    }
    return result.exitCode;
}
