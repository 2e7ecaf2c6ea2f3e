// Playback: a stored macro played into its program, one key record per timer tick.
#pragma once

#include "platform/types.h"

void playCommand(platform::LParam second);
void playbackTick();
