// Which of the phone's own programs run, what they keep, and how long each takes to show its window.
#include "ports/sim/device_records.h"
#include "ports/sim/programs/programs.h"

#include <algorithm>
#include <charconv>

namespace sim {

std::optional<StartDelay> parseStartDelay(std::string_view text) {
    auto equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        return std::nullopt;
    }
    std::string program;
    for (char c : text.substr(0, equals)) {
        bool nameChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        if (!nameChar) {
            return std::nullopt;
        }
        program += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    // Keystrand shows its window when its own code does; only the phone's programs wait.
    if (program == "keystrand") {
        return std::nullopt;
    }
    std::string_view digits = text.substr(equals + 1);
    std::uint32_t milliseconds = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), milliseconds);
    if (digits.empty() || digits.front() == '-' || digits.front() == '+' || error != std::errc() ||
        end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return StartDelay{program, milliseconds};
}

} // namespace sim

namespace sim::programs {

namespace {
Builtins* gBuiltins = nullptr;
} // namespace

Builtins::Builtins(Needs n) : needs(std::move(n)) {
    gBuiltins = this;
}

Builtins& Builtins::current() {
    return *gBuiltins;
}

void Builtins::forgetWindow(const Win* w) {
    if (notes == w) {
        notes = nullptr;
    }
    if (cooperating == w) {
        cooperating = nullptr;
    }
    std::erase_if(running, [&](const auto& entry) { return entry.second == w; });
    std::erase(starting, w);
}

std::uint32_t startDelayOf(const DeviceOptions& options, const std::string& name) {
    std::uint32_t delay = 0;
    for (const StartDelay& d : options.startDelays) {
        if (d.program == name) {
            delay = d.milliseconds;
        }
    }
    return delay;
}

} // namespace sim::programs
