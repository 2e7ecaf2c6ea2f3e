// The in-memory forms of a macro: a list of captured key events (format 2, and every recording) or a
// list of key strokes (format 1). Both lists end at the first record whose keyCode is 0.
#pragma once

#include <cstdint>

struct MacroEvent {
    std::uint32_t keyCode;
    std::uint32_t scanCode;
    std::uint32_t flags; // 0 press, 2 release
    std::uint32_t time;
    std::uint32_t extraInfo;
    std::int32_t offsetMs; // since the start of the recording
    MacroEvent* next;
};

struct MacroKeyStroke {
    std::uint8_t keyCode;
    std::int32_t delayMs; // wait before this stroke
    MacroKeyStroke* next;
};

// One macro as an activity holds it: the recording has one, the playback another, so that neither
// ever frees or rewrites the other's list.
struct MacroRecord {
    std::int32_t macroFormat = 2; // which pair below a load filled: 1 or 2
    wchar_t* targetPath = nullptr;
    MacroEvent* eventList = nullptr;
    wchar_t* strokeTargetPath = nullptr;
    MacroKeyStroke* strokeList = nullptr;
};
