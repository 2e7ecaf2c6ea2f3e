// Message flows compared with named tables of expected messages, the way Wine tests its window manager.
// A table lists the messages a window must receive, in order, each sent or posted, with the parameters
// that matter; an optional entry may be missing. Only the messages a table speaks of are compared: a
// received message counts when some entry has its number and, where that entry checks the first
// parameter, the same first parameter (so the playback's timer is watched while the status icon's timer,
// another first parameter, is not). An entry marked Every matches nothing and only widens what counts to
// every message of its number (and first parameter, where it checks one), so that a table can say "this
// command and no other". Works on any recorder's messages:
// the simulated phone's and the Win32 port's.
#pragma once

#include "platform/numbers.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sequence {

enum Flag : unsigned {
    Sent = 1u << 0,     // came through a send
    Posted = 1u << 1,   // came from the queue (posted, timers, input)
    First = 1u << 2,    // the first parameter is checked (under firstMask)
    Second = 1u << 3,   // the second parameter is checked (under secondMask)
    Optional = 1u << 4, // may be missing
    Every = 1u << 5,    // matches nothing; every message like it is compared
};

struct Expected {
    std::uint32_t message;
    unsigned flags;
    std::uintptr_t first = 0;
    std::intptr_t second = 0;
    std::uintptr_t firstMask = ~std::uintptr_t{0};
    std::intptr_t secondMask = ~std::intptr_t{0};
};

// One message as a recorder saw it.
struct Seen {
    std::uint32_t message;
    std::uintptr_t first;
    std::intptr_t second;
    bool posted;
};

inline bool firstMatches(const Seen& seen, const Expected& want) {
    return (want.flags & First) == 0 || (seen.first & want.firstMask) == (want.first & want.firstMask);
}

inline bool matches(const Seen& seen, const Expected& want) {
    if ((want.flags & Every) != 0 || seen.message != want.message || !firstMatches(seen, want)) {
        return false;
    }
    if ((want.flags & Second) != 0 && (seen.second & want.secondMask) != (want.second & want.secondMask)) {
        return false;
    }
    if ((want.flags & Sent) != 0 && seen.posted) {
        return false;
    }
    return (want.flags & Posted) == 0 || seen.posted;
}

// A message by its name where the system names it ("Command (273)"), else by its number.
inline std::string messageName(std::uint32_t message) {
    struct Named {
        std::uint32_t number;
        const char* name;
    };
    static constexpr Named names[] = {
        {msg::Create, "Create"},
        {msg::Destroy, "Destroy"},
        {msg::Activate, "Activate"},
        {msg::SetText, "SetText"},
        {msg::Paint, "Paint"},
        {msg::Close, "Close"},
        {msg::Quit, "Quit"},
        {msg::KeyDown, "KeyDown"},
        {msg::KeyUp, "KeyUp"},
        {msg::Char, "Char"},
        {msg::InitDialog, "InitDialog"},
        {msg::Command, "Command"},
        {msg::Timer, "Timer"},
        {msg::HotKey, "HotKey"},
        {msg::MenuBarOverrideKey, "MenuBarOverrideKey"},
    };
    for (const Named& named : names) {
        if (named.number == message) {
            return std::string(named.name) + " (" + std::to_string(message) + ")";
        }
    }
    return std::to_string(message);
}

inline std::string describe(const Seen& seen) {
    return messageName(seen.message) + (seen.posted ? " posted" : " sent") + " first " +
           std::to_string(seen.first) + " second " + std::to_string(seen.second);
}

inline std::string describe(const Expected& want) {
    std::string text = messageName(want.message);
    text += (want.flags & Sent) != 0 ? " sent" : (want.flags & Posted) != 0 ? " posted" : "";
    if ((want.flags & First) != 0) {
        text += " first " + std::to_string(want.first);
    }
    if ((want.flags & Second) != 0) {
        text += " second " + std::to_string(want.second);
    }
    return text + ((want.flags & Optional) != 0 ? " (optional)" : "");
}

// The messages of a log that the table speaks of, in order.
inline std::vector<Seen> watched(std::span<const Seen> log, std::span<const Expected> table) {
    std::vector<Seen> kept;
    for (const Seen& seen : log) {
        for (const Expected& want : table) {
            if (seen.message == want.message && firstMatches(seen, want)) {
                kept.push_back(seen);
                break;
            }
        }
    }
    return kept;
}

// Empty when the log holds the table's sequence; otherwise where and how it differs, named by context.
inline std::string mismatch(std::span<const Seen> log, std::span<const Expected> table,
                            std::string_view context) {
    std::vector<Seen> seen = watched(log, table);
    std::size_t at = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if ((table[i].flags & Every) != 0) {
            continue;
        }
        if (at < seen.size() && matches(seen[at], table[i])) {
            ++at;
        } else if ((table[i].flags & Optional) == 0) {
            return std::string(context) + ": message " + std::to_string(i) + ": expected " +
                   describe(table[i]) + ", got " +
                   (at < seen.size() ? describe(seen[at]) : std::string("nothing more"));
        }
    }
    if (at < seen.size()) {
        return std::string(context) + ": one more message than the table: " + describe(seen[at]);
    }
    return {};
}

} // namespace sequence
