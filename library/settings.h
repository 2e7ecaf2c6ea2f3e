// The one persistent setting, "MacroFile": which macro to play next.
#pragma once

void writeSetting(const wchar_t* text, const wchar_t* keyPath, const wchar_t* valueName);
// Newly allocated text that the caller releases, or null.
wchar_t* readSetting(const wchar_t* keyPath, const wchar_t* valueName);
