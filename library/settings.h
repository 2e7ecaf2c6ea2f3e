// The one persistent setting, "MacroFile": which macro to play next.
#pragma once

void writeSetting(const wchar_t* text, const wchar_t* keyPath, const wchar_t* valueName);
// Newly allocated text that the caller releases, or null.
wchar_t* readSetting(const wchar_t* keyPath, const wchar_t* valueName);

// A path that a start handed over, kept until the Play it posted takes it. False when the queue is full or
// the path does not fit: the start then asks for the stored one.
bool queueHandedOverPath(const wchar_t* path);
// The oldest path handed over, into file::PathCapacity units; false when none waits.
bool takeHandedOverPath(wchar_t* path);
