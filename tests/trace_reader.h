// What the simulated phone traced and holds, read one way for every test: the keys that programs injected,
// the keys that reached Notes, the events of the trace and their times, the files written, the text of a
// file or a registry value.
#pragma once

#include "platform/ids.h"
#include "platform/numbers.h"
#include "ports/sim/device.h"
#include "ports/sim/storage.h"
#include "ports/sim/text.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Key codes that the phone's keypad has no name for in the program: a letter's code is its upper-case
// character, as the phone types it.
namespace key {
inline constexpr std::uint32_t Control = 17;
inline constexpr std::uint32_t A = 'A';
inline constexpr std::uint32_t B = 'B';
inline constexpr std::uint32_t C = 'C';
inline constexpr std::uint32_t D = 'D';
inline constexpr std::uint32_t H = 'H';
inline constexpr std::uint32_t I = 'I';
inline constexpr std::uint32_t J = 'J';
inline constexpr std::uint32_t M = 'M';
inline constexpr std::uint32_t Z = 'Z';
} // namespace key

namespace trace {

// A key as a program injected it or as it reached Notes: when (virtual ms), which, pressed or released.
struct Key {
    std::int64_t time;
    std::uint32_t code;
    bool down;
    bool operator==(const Key&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Key& k) {
    return out << k.time << " " << k.code << (k.down ? " down" : " up");
}

inline Key down(std::int64_t time, std::uint32_t code) {
    return {time, code, true};
}
inline Key up(std::int64_t time, std::uint32_t code) {
    return {time, code, false};
}

// Where reading starts: the lines traced before a mark are passed over.
struct Mark {
    std::size_t line = 0;
};

inline Mark mark(const sim::Device& device) {
    return {device.trace().size()};
}

// One line of the trace, "<time> <event>"; a copy, so that it outlives the lines traced after it.
struct Line {
    std::int64_t time;
    std::string event;
};

inline std::vector<Line> lines(const sim::Device& device, Mark from = {}) {
    std::vector<Line> read;
    const std::vector<std::string>& all = device.trace();
    for (std::size_t i = from.line; i < all.size(); ++i) {
        std::string_view line = all[i];
        std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos) {
            continue;
        }
        read.push_back({std::stoll(std::string(line.substr(0, blank))), std::string(line.substr(blank + 1))});
    }
    return read;
}

// How many events are exactly this one.
inline int count(const sim::Device& device, std::string_view event, Mark from = {}) {
    int found = 0;
    for (const Line& line : lines(device, from)) {
        found += line.event == event ? 1 : 0;
    }
    return found;
}

// How many times this event was traced at this time.
inline int countAt(const sim::Device& device, std::int64_t time, std::string_view event) {
    int found = 0;
    for (const Line& line : lines(device)) {
        found += line.time == time && line.event == event ? 1 : 0;
    }
    return found;
}

// How many events begin with these words ("hook installed", "start keystrand#2").
inline int countStartingWith(const sim::Device& device, std::string_view words, Mark from = {}) {
    int found = 0;
    for (const Line& line : lines(device, from)) {
        found += line.event.starts_with(words) ? 1 : 0;
    }
    return found;
}

// The time of the first event that is exactly this one; -1 when none is.
inline std::int64_t firstTime(const sim::Device& device, std::string_view event, Mark from = {}) {
    for (const Line& line : lines(device, from)) {
        if (line.event == event) {
            return line.time;
        }
    }
    return -1;
}

// The time of the last event that begins with these words; -1 when none does.
inline std::int64_t lastTimeStartingWith(const sim::Device& device, std::string_view words) {
    std::int64_t time = -1;
    for (const Line& line : lines(device)) {
        if (line.event.starts_with(words)) {
            time = line.time;
        }
    }
    return time;
}

// "<time> <code> down|up", the form of an "inject" event's words and of a key that reached Notes.
inline bool readKey(std::int64_t time, std::string_view words, Key& key) {
    std::size_t blank = words.find(' ');
    if (blank == std::string_view::npos) {
        return false;
    }
    std::string_view direction = words.substr(blank + 1);
    if (direction != "down" && direction != "up") {
        return false;
    }
    key = {time, static_cast<std::uint32_t>(std::stoul(std::string(words.substr(0, blank)))),
           direction == "down"};
    return true;
}

// Every key that a program injected, in order: the "inject <code> down|up" events.
inline std::vector<Key> injected(const sim::Device& device, Mark from = {}) {
    std::vector<Key> keys;
    constexpr std::string_view word = "inject ";
    for (const Line& line : lines(device, from)) {
        Key k{};
        if (line.event.starts_with(word) && readKey(line.time, line.event.substr(word.size()), k)) {
            keys.push_back(k);
        }
    }
    return keys;
}

// Those injected at this time or later.
inline std::vector<Key> injectedFrom(const sim::Device& device, std::int64_t time) {
    std::vector<Key> keys;
    for (const Key& k : injected(device)) {
        if (k.time >= time) {
            keys.push_back(k);
        }
    }
    return keys;
}

// The same keys with their times counted from origin.
inline std::vector<Key> relativeTo(std::vector<Key> keys, std::int64_t origin) {
    for (Key& k : keys) {
        k.time -= origin;
    }
    return keys;
}

inline std::vector<std::uint32_t> codes(const std::vector<Key>& keys) {
    std::vector<std::uint32_t> found;
    for (const Key& k : keys) {
        found.push_back(k.code);
    }
    return found;
}

// The codes pressed and not released again.
inline std::set<std::uint32_t> stillDown(const std::vector<Key>& keys) {
    std::set<std::uint32_t> held;
    for (const Key& k : keys) {
        if (k.down) {
            held.insert(k.code);
        } else {
            held.erase(k.code);
        }
    }
    return held;
}

// The keys injected and never released.
inline std::set<std::uint32_t> stillHeld(const sim::Device& device) {
    return stillDown(injected(device));
}

// An injected key as it reached the window in front, with the Keystrand program that owned that window (-1:
// the phone's own, or none).
struct Delivered {
    Key key;
    int frontProgram;
};

inline std::vector<Delivered> delivered(const sim::Device& device) {
    std::vector<Delivered> keys;
    for (const sim::InjectedKey& k : device.injections()) {
        keys.push_back({{static_cast<std::int64_t>(k.time), k.code, k.down}, k.frontProgram});
    }
    return keys;
}

// The keys that reached Notes, in order.
inline std::vector<Key> notesKeys(const sim::Device& device) {
    std::vector<Key> keys;
    for (const std::string& line : device.notesKeys()) {
        std::size_t blank = line.find(' ');
        Key k{};
        if (blank != std::string::npos &&
            readKey(std::stoll(line.substr(0, blank)), std::string_view(line).substr(blank + 1), k)) {
            keys.push_back(k);
        }
    }
    return keys;
}

// The paths of the files written or put in place ("file written <path> <size> bytes", "file replaced
// <path>").
inline std::vector<std::wstring> filesWritten(const sim::Device& device, Mark from = {}) {
    std::vector<std::wstring> paths;
    constexpr std::string_view written = "file written ";
    constexpr std::string_view replaced = "file replaced ";
    for (const Line& line : lines(device, from)) {
        if (line.event.starts_with(written)) {
            std::string_view rest = std::string_view(line.event).substr(written.size());
            std::size_t size = rest.rfind(' ', rest.rfind(' ') - 1);
            paths.push_back(sim::fromUtf8(rest.substr(0, size)));
        } else if (line.event.starts_with(replaced)) {
            paths.push_back(sim::fromUtf8(line.event.substr(replaced.size())));
        }
    }
    return paths;
}

// UTF-16LE bytes as text, each code unit one character.
inline std::wstring utf16Text(const std::vector<std::uint8_t>& bytes) {
    std::wstring text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return text;
}

// A file on the phone's storage as text; empty when there is no such file.
inline std::wstring fileText(sim::Device& device, const std::wstring& path) {
    auto bytes = device.storage().readAll(path);
    return bytes ? utf16Text(*bytes) : std::wstring();
}

// A registry value on the phone as text, terminators and all; none when there is no such value.
inline std::optional<std::wstring> valueText(sim::Device& device, const std::wstring& key,
                                             const std::wstring& name) {
    auto value = device.storage().value(key, name);
    if (!value) {
        return std::nullopt;
    }
    return utf16Text(value->second);
}

} // namespace trace
