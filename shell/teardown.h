#pragma once

// Releases whatever macro lists the recording and the playback still hold.
void releaseHeldMacros();
