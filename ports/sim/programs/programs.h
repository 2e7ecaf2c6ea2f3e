// The phone's own programs: each a window procedure of the device's, started by the shell by name.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sim {
struct Win;
struct DeviceOptions;
} // namespace sim

namespace sim::programs {

// Notes: shows the letters typed into it and keeps every key that reached it.
platform::Result notesProc(platform::Window window, std::uint32_t message, platform::WParam first,
                           platform::LParam second);
// The cooperating program: a background window that keeps the commands it is sent.
platform::Result cooperatingProc(platform::Window window, std::uint32_t message, platform::WParam first,
                                 platform::LParam second);

// What the phone's own programs keep, and which of them run.
struct Builtins {
    // What the programs ask of the phone.
    struct Needs {
        std::function<std::uint64_t()> now; // virtual ms since the phone started
        std::function<bool()> shiftDown;    // Shift is held: a letter is upper case
    };
    explicit Builtins(Needs needs);
    // The phone's, for the programs' window procedures, which get only a window.
    static Builtins& current();

    Needs needs;
    Win* notes = nullptr;
    std::wstring notesText;
    std::vector<std::string> notesKeys;
    Win* cooperating = nullptr;
    std::vector<std::uint32_t> cooperatingCommands;
    std::map<std::string, Win*> running; // by name
    std::vector<Win*> starting;          // started, window not shown yet (their start delay)
    // A window that goes: the program it was ends.
    void forgetWindow(const Win* w);
};

// How long the program of that name takes to show its window once started (0: at once).
std::uint32_t startDelayOf(const DeviceOptions& options, const std::string& name);

} // namespace sim::programs
