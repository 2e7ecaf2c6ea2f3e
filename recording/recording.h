// A recording's life: Record starts it, the release of End ends it (the hook notes that), its finish offers
// the save, and Play or a hook that cannot be installed abandons it. The others ask this file; none changes
// a recording itself.
#pragma once

#include "platform/types.h"
#include "shell/macro.h"

// Record, in two steps, so that the main window can stop a playback before each: the picker (false when
// it was cancelled), then the keys of the chosen program until End.
bool chooseRecordingTarget();
void startRecording();
// The picker's OK: the chosen program's path and the list's first record, both the recording's from now.
void startRecordingOf(wchar_t* path, MacroEvent* first);
// The queued finish: the save dialog when keys were captured, then the main window again.
void recordingFinishedCommand(platform::LParam keysWereCaptured);
// The picker or a recording gives way to Play. Gives true when a recording ended, which plays nothing. No
// playback runs beside the picker or a recording: Record stops it first, and a Play that came while the
// picker was open left the picker's state.
bool giveRecordingWayToPlay();
// Whatever the recording still holds, when the program closes.
void releaseRecording();
