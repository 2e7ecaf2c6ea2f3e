// The keyboard hook, which a recording and a playback share: its decision for each key, what it notes (the
// captured list, a stop, the end of a recording) and what it posts to the main window, which acts on it.
#pragma once

#include "platform/types.h"

#include <cstdint>

bool resolveHookEntries();
bool installKeyboardHook();
void removeKeyboardHook();
// The hook is not needed once no recording runs, no playback runs and no End that stopped one is down.
void removeKeyboardHookUnlessNeeded();
platform::Result keyboardHookProc(int code, platform::WParam message, platform::LParam record);
// The recording ends now as at End's release: the user asked for Keystrand another way (its state icon).
void endRecordingNow();

// What the hook makes of one key.
enum class HookDecision : std::uint8_t {
    PassOn,          // it goes on untouched
    Capture,         // the recording notes it, and it goes on
    Swallow,         // it reaches no program
    StopPlayback,    // the user's End: the playback stops for good, the main window finishes it
    EndStopReleased, // the release of that End: swallowed, and the hook may go
    EndRecording,    // End's release: the recording ends, the main window finishes it
    // End's release, where End is the recording's hot key and did not end it: it ends now, and goes on, as
    // its press went on to the hot key.
    EndRecordingPassOn,
    // A typed character that carries no key (a touch keyboard's, an input method's): it goes on, and the
    // recording, which holds keys only, notes that it could not keep it.
    SkipCharacter,
};

enum class KeyKind : std::uint8_t {
    End,
    Other,
    NoKey,     // code 0, which would read as a list's end record
    Character, // a character carried in the scan code, not a key
};

// What the hook knows when a key comes.
struct KeySituation {
    bool ownMark = false;  // Keystrand injected it
    bool injected = false; // some program injected it
    KeyKind key = KeyKind::Other;
    bool down = true;
    bool recording = false; // the state is Recording, or a recording's finish is still to run
    bool capturing = false; // the recording takes keys
    bool playbackRuns = false; // a playback is under way, its program launched or not yet
    bool stopDecided = false;  // the user's End has stopped the running playback
    bool endHeld = false;      // that End is still down
    bool endIsHotKey = false;  // End is the recording's hot key: its press ends the recording
    bool endNoted = false;     // the recording has ended; its finish is still to run
};

HookDecision decideKey(const KeySituation& situation);

// The user's End stopped the running playback: none of its keys may be injected from now on, whichever
// thread finishes it.
bool playbackStopDecided();
