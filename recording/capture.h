// Keyboard capture: the low-level hook, the captured event list, and the Record and
// Recording-finished commands.
#pragma once

#include "platform/types.h"

#include <cstdint>

bool resolveHookEntries();
bool installKeyboardHook();
void removeKeyboardHook();
platform::Result keyboardHookProc(int code, platform::WParam message, platform::LParam record);
void appendKeyEvent(const platform::KeyRecord* record, bool release);
// Stops a running playback as the user's End does, through the call that the playback left.
void stopRunningPlayback();
