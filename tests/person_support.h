// Driving the simulated phone as a person does, by what its screen shows (soft-key labels, menu items,
// list entries), and reading what the phone injected from its trace.
#pragma once

#include "platform/numbers.h"
#include "ports/sim/device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace person {

inline std::vector<std::string> screenLines(sim::Device& device) {
    std::vector<std::string> lines;
    std::istringstream in(device.screen());
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The soft key whose label the bar shows, "[left] [right]".
inline void pressSoftKey(sim::Device& device, const std::string& label) {
    for (const std::string& line : screenLines(device)) {
        if (line.starts_with("[" + label + "] [")) {
            device.pressKey(key::SoftLeft);
            return;
        }
        if (line.starts_with("[") && line.ends_with("[" + label + "]")) {
            device.pressKey(key::SoftRight);
            return;
        }
    }
    ADD_FAILURE() << "no soft key " << label << " on\n" << device.screen();
}

// Menu, then the item with this label ("   >1 Record").
inline void chooseFromMenu(sim::Device& device, const std::string& label) {
    pressSoftKey(device, "Menu");
    for (const std::string& line : screenLines(device)) {
        if (line.size() > 6 && line.ends_with(" " + label) && line.starts_with("   ")) {
            device.pressKey(static_cast<std::uint32_t>(line[4]));
            return;
        }
    }
    ADD_FAILURE() << "no menu item " << label << " on\n" << device.screen();
}

// Moves the focused list ("> list") to the entry with this text.
inline void selectEntry(sim::Device& device, const std::string& entry) {
    for (int tries = 0; tries < 32; ++tries) {
        bool inFocusedList = false;
        for (const std::string& line : screenLines(device)) {
            if (line.starts_with("> list")) {
                inFocusedList = true;
            } else if (inFocusedList && line.starts_with("    * ")) {
                if (line.substr(6) == entry) {
                    return;
                }
                break;
            } else if (inFocusedList && !line.starts_with("    ")) {
                break;
            }
        }
        device.pressKey(key::Right);
    }
    ADD_FAILURE() << "no entry " << entry << " on\n" << device.screen();
}

// Keystrand's own Start Menu entry brings the running one to the front.
inline void bringKeystrandToFront(sim::Device& device) {
    device.open(L"\\Windows\\Start Menu\\Keystrand.lnk");
}

inline void startRecordingIntoNotes(sim::Device& device) {
    bringKeystrandToFront(device);
    chooseFromMenu(device, "Record");
    device.pressKey(key::Down);
    selectEntry(device, "Notes.lnk");
    pressSoftKey(device, "OK");
    device.wait(100);
    device.typeText(L"a");
}

// ---- What the device traced.

struct Injected {
    std::int64_t time;
    std::uint32_t code;
    bool down;
};

inline std::vector<Injected> injectedFrom(const sim::Device& device, std::int64_t from) {
    std::vector<Injected> keys;
    for (const std::string& line : device.trace()) {
        std::istringstream in(line);
        std::int64_t time = 0;
        std::string word, direction;
        std::uint32_t code = 0;
        in >> time >> word >> code >> direction;
        if (word == "inject" && time >= from) {
            keys.push_back({time, code, direction == "down"});
        }
    }
    return keys;
}

inline std::set<std::uint32_t> stillHeld(const sim::Device& device) {
    std::set<std::uint32_t> held;
    for (const Injected& key : injectedFrom(device, 0)) {
        if (key.down) {
            held.insert(key.code);
        } else {
            held.erase(key.code);
        }
    }
    return held;
}

inline std::int64_t traceTime(const sim::Device& device, const std::string& event) {
    for (const std::string& line : device.trace()) {
        if (line.ends_with(" " + event)) {
            return std::stoll(line);
        }
    }
    return -1;
}

} // namespace person
