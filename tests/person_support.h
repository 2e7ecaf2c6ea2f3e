// Strict forms of a person's actions for scenario tests, and what the phone injected, read from its trace.
#pragma once

#include "person.h"
#include "platform/numbers.h"
#include "ports/sim/device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace person {

// The actions of person.h that fail the test when the screen does not show what they look for.
inline void expectSoftKey(sim::Device& device, std::string_view label) {
    EXPECT_TRUE(pressSoftKey(device, label)) << "no soft key " << label << " on\n" << device.screen();
}

// Menu, then the item with this label.
inline void chooseFromMenu(sim::Device& device, std::string_view label) {
    EXPECT_TRUE(chooseMenuItem(device, "Menu", label)) << "no menu item " << label << " on\n"
                                                       << device.screen();
}

inline void selectEntry(sim::Device& device, std::wstring_view entry) {
    EXPECT_TRUE(selectListEntry(device, entry)) << "no such list entry on\n" << device.screen();
}

inline void expectControl(sim::Device& device, std::wstring_view text) {
    EXPECT_TRUE(pressControl(device, text)) << "no such control on\n" << device.screen();
}

// Keystrand's own Start Menu entry brings the running one to the front.
inline void bringKeystrandToFront(sim::Device& device) {
    device.open(L"\\Windows\\Start Menu\\Keystrand.lnk");
}

inline void startRecordingIntoNotes(sim::Device& device) {
    bringKeystrandToFront(device);
    chooseFromMenu(device, "Record");
    selectEntry(device, L"Notes.lnk");
    expectSoftKey(device, "OK");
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

// The time of the last trace line that holds this text; -1 when none does.
inline std::int64_t lastTraceTime(const sim::Device& device, const std::string& text) {
    std::int64_t time = -1;
    for (const std::string& line : device.trace()) {
        if (line.find(text) != std::string::npos) {
            time = std::stoll(line);
        }
    }
    return time;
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
