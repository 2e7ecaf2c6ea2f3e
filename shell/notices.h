// Texts loaded by number, and the message box that every failure shows.
#pragma once

#include "platform/ids.h"
#include "platform/types.h"

#include <cstdint>

// Loads text id into appState.textBuffer (cut to fit, always terminated) and gives its length; 0 when
// missing.
int loadText(std::uint32_t id);
// A message box owned by owner with appTitle as caption; gives the button pressed.
int showMessage(platform::Window owner, const wchar_t* text, std::uint32_t style);

// A notice's text, composed where it is shown: text id, followed by a path when one is given.
struct NoticeText {
    wchar_t text[textBufferCapacity];
};
NoticeText composeNotice(std::uint32_t id, const wchar_t* path = nullptr);
