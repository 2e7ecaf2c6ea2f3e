// A person at the simulated phone: every action finds what it presses by what the screen shows (a soft
// key's label, a menu item's label, a list entry's text), never by position, so a reordered menu or a new
// list entry cannot make a test press the wrong thing.
#pragma once

#include "platform/numbers.h"
#include "ports/sim/device.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace person {

// What the soft-key bar of the window in front shows, as `screen` prints it: "[left] [right]", and while
// a soft key's popup is open, its items in order.
struct SoftKeys {
    std::string left, right;
    std::vector<std::string> items;
};

inline SoftKeys softKeysOnScreen(sim::Device& device) {
    SoftKeys keys;
    std::istringstream lines(device.screen());
    std::string line;
    bool inPopup = false;
    while (std::getline(lines, line)) {
        if (line == "  menu:") {
            inPopup = true;
            continue;
        }
        if (inPopup && line.starts_with("   ")) {
            // "   >1 Record" or "    2 Delete": a marker, the item's digit, a blank, the label.
            std::size_t blank = line.find(' ', 4);
            keys.items.push_back(blank == std::string::npos ? std::string() : line.substr(blank + 1));
            continue;
        }
        inPopup = false;
        std::size_t middle = line.find("] [");
        if (line.starts_with('[') && line.ends_with(']') && middle != std::string::npos) {
            keys.left = line.substr(1, middle - 1);
            keys.right = line.substr(middle + 3, line.size() - middle - 4);
        }
    }
    return keys;
}

// Each action gives false when the screen does not show what it looks for, and then presses nothing more.

// Presses the soft key that shows this label.
inline bool pressSoftKey(sim::Device& device, std::string_view label) {
    SoftKeys keys = softKeysOnScreen(device);
    if (keys.left == label) {
        device.pressKey(key::SoftLeft);
    } else if (keys.right == label) {
        device.pressKey(key::SoftRight);
    } else {
        return false;
    }
    return true;
}

// Opens the soft key's popup and picks the item with this label by its digit.
inline bool chooseMenuItem(sim::Device& device, std::string_view softKey, std::string_view item) {
    if (!pressSoftKey(device, softKey)) {
        return false;
    }
    std::vector<std::string> items = softKeysOnScreen(device).items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == item) {
            device.pressKey(static_cast<std::uint32_t>('1' + i));
            return true;
        }
    }
    return false;
}

inline bool isList(const sim::WindowInfo& info) {
    return info.className == controlclass::Listbox;
}

inline std::optional<std::size_t> entryIndex(const sim::WindowInfo& list, std::wstring_view text,
                                             bool wholeText) {
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        if (wholeText ? list.entries[i] == text : list.entries[i].starts_with(text)) {
            return i;
        }
    }
    return std::nullopt;
}

// Moves the focus down the dialog to the list that holds the entry, then moves that list's selection to
// it with left and right, as the phone's spinner lists go.
inline bool selectListEntry(sim::Device& device, std::wstring_view text, bool wholeText = true) {
    for (int moves = 0; moves < 8; ++moves) {
        sim::WindowInfo focused = device.describe(device.focusWindow());
        if (isList(focused)) {
            if (std::optional<std::size_t> wanted = entryIndex(focused, text, wholeText)) {
                for (std::size_t steps = 0; steps <= focused.entries.size(); ++steps) {
                    sim::WindowInfo now = device.describe(device.focusWindow());
                    if (now.selection >= 0 && static_cast<std::size_t>(now.selection) == *wanted) {
                        return true;
                    }
                    device.pressKey(now.selection >= 0 && static_cast<std::size_t>(now.selection) > *wanted
                                        ? key::Left
                                        : key::Right);
                }
                return false;
            }
        }
        device.pressKey(key::Down);
    }
    return false;
}

// Moves the focus down the dialog to the control that shows this text: a check box's label.
inline bool focusControl(sim::Device& device, std::wstring_view text) {
    for (int moves = 0; moves < 8; ++moves) {
        if (device.describe(device.focusWindow()).text == text) {
            return true;
        }
        device.pressKey(key::Down);
    }
    return false;
}

// The same, then presses it with the Action key.
inline bool pressControl(sim::Device& device, std::wstring_view text) {
    if (!focusControl(device, text)) {
        return false;
    }
    device.pressKey(key::Action);
    return true;
}

} // namespace person
