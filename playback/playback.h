// Playback: a stored macro played into its program, one key record per timer tick.
#pragma once

#include "platform/types.h"

#include <cstdint>

namespace playback {
// How long a playback waits for its program's window to come to the front before it gives up, and how
// often it looks meanwhile.
inline constexpr std::uint32_t FrontWaitLimitMs = 15000;
inline constexpr std::uint32_t FrontPollMs = 50;
// A key found later than this at its tick means that the machine stalled (a sleep that was never
// announced, say): the keys due meanwhile would all go out at once, into whatever is in front by then.
inline constexpr std::uint32_t StallLimitMs = 1000;
} // namespace playback

// A Play request, before a recording gives way to it: the auto-exit pause ends, and the run stays open
// when the user has taken over.
// What a Play notes before a recording may give way to it. A Play that a start posted takes the path that
// the start handed over, into handedOver (file::PathCapacity): gives false when there is none.
bool notePlayRequest(platform::LParam second, wchar_t* handedOver);
// handedOver: the path that the start handed over, or null to play what MacroFile names.
void playCommand(platform::LParam second, const wchar_t* handedOver);
// Stops a running playback before its end: no further record is played, and every key that it pressed
// and has not released is released, the last pressed first. Its list stays.
void stopPlayback();
// Stops it and releases its lists: a new load replaces them, and the program closes without them.
void releasePlayback();
// The user's End, or Record: a running playback stops at once and ends as if played to its end.
void endPlaybackByUser();
// The hook's command: End stopped the playback of this generation, which ends now if it still runs.
void endPlaybackStoppedByHook(platform::LParam generation);
void playbackTick();

// How far a playback under way has come, for what the state icon says.
struct PlaybackProgress {
    bool beforeFirstKey;        // none of its keys has gone out yet
    bool waitsForProgram;       // its first key is due, and its program is not in front yet
    std::uint32_t msToFirstKey; // while before its first key and not yet due
};
PlaybackProgress playbackProgress();
// The machine suspends or the session locks: a running playback stops, releases what it holds and says so.
void interruptPlayback();
// The end of the one-second pause after an auto-play run.
void autoExitTick();
