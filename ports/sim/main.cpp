// keystrand-sim: boots the simulated phone, starts Keystrand and runs a script of key presses against it.
#include "ports/sim/device.h"
#include "ports/sim/script.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int usage(const char* problem) {
    std::fprintf(stderr,
                 "keystrand-sim: %s\nusage: keystrand-sim [--screen WxH] [--lang ID] [--tick START] "
                 "[--device DIR] [--hook fetch|nested] [--quantum MS] [--late MS] [--script FILE|-] "
                 "[-- COMMAND-LINE]\n",
                 problem);
    return 2;
}

bool number(const std::string& text, unsigned long long& value) {
    if (text.empty()) {
        return false;
    }
    try {
        std::size_t used = 0;
        value = std::stoull(text, &used, 0);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

} // namespace

int main(int argc, char** argv) {
    sim::DeviceOptions options;
    std::string scriptPath;
    std::wstring commandLine;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        unsigned long long value = 0;
        if (arg == "--") {
            std::string joined;
            for (++i; i < argc; ++i) {
                // Appended in steps: GCC 12 at -O3 warns on "text" + std::string&& (-Wrestrict).
                if (!joined.empty()) {
                    joined += ' ';
                }
                joined += argv[i];
            }
            commandLine.assign(joined.begin(), joined.end());
            break;
        }
        const char* v = next();
        if (v == nullptr) {
            return usage(("missing value after " + arg).c_str());
        }
        std::string s = v;
        if (arg == "--screen") {
            unsigned long long w = 0, h = 0;
            auto x = s.find('x');
            if (x == std::string::npos || !number(s.substr(0, x), w) || !number(s.substr(x + 1), h) ||
                w == 0 || h == 0) {
                return usage("--screen takes WxH, for instance 240x320");
            }
            options.screenWidth = static_cast<int>(w);
            options.screenHeight = static_cast<int>(h);
        } else if (arg == "--lang") {
            if (!number(s, value)) {
                return usage("--lang takes a language id such as 0x0409 or 2052");
            }
            options.language = static_cast<std::uint16_t>(value);
        } else if (arg == "--tick") {
            if (!number(s, value)) {
                return usage("--tick takes a number");
            }
            options.tickStart = static_cast<std::uint32_t>(value);
        } else if (arg == "--device") {
            options.root = s;
        } else if (arg == "--hook") {
            if (s == "fetch") {
                options.hookCall = sim::HookCall::AtNextFetch;
            } else if (s == "nested") {
                options.hookCall = sim::HookCall::NestedInInjection;
            } else {
                return usage("--hook takes fetch or nested");
            }
        } else if (arg == "--quantum") {
            if (!number(s, value)) {
                return usage("--quantum takes milliseconds");
            }
            options.timerQuantumMs = static_cast<std::uint32_t>(value);
        } else if (arg == "--late") {
            if (!number(s, value)) {
                return usage("--late takes milliseconds");
            }
            options.timerLatenessMs = static_cast<std::uint32_t>(value);
        } else if (arg == "--script") {
            scriptPath = s;
        } else {
            return usage(("unknown option " + arg).c_str());
        }
    }

    std::ifstream file;
    std::istringstream empty;
    std::istream* script = &empty;
    if (scriptPath == "-") {
        script = &std::cin;
    } else if (!scriptPath.empty()) {
        file.open(scriptPath);
        if (!file) {
            return usage(("cannot read the script " + scriptPath).c_str());
        }
        script = &file;
    }

    sim::Device device(options);
    auto print = [](const std::string& text) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    };
    int program = device.startKeystrand(commandLine);
    sim::ScriptResult result = sim::runSession(device, *script, print, program);
    if (!result.ok) {
        std::fprintf(stderr, "keystrand-sim: script error: %s\n", result.error.c_str());
        return 2;
    }
    return result.exitCode;
}
