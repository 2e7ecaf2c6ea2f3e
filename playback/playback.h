// Playback: a stored macro played into its program, one key record per timer tick.
#pragma once

#include "platform/types.h"

void playCommand(platform::LParam second);
// Stops a running playback before its end: no further record is played, and every key that it pressed
// and has not released is released, the last pressed first. Its list stays.
void stopPlayback();
// Stops it and releases its lists: a new load replaces them, and the program closes without them.
void releasePlayback();
// The user's End: the playback stops at once and ends as if played to its end.
void endPlaybackByUser();
void playbackTick();
// The machine suspends or the session locks: a running playback stops, releases what it holds and says so.
void interruptPlayback();
// The end of the one-second pause after an auto-play run.
void autoExitTick();
