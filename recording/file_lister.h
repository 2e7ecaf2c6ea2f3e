// Fills a list box with the entries of one of three fixed places, by names relative to that place.
#pragma once

#include "platform/types.h"

#include <cstdint>

enum ListLocation : std::int32_t {
    StartMenu = 0,
    WindowsFolder = 1,
    MacroFolder = 2,
};

// A special folder's path (empty when the lookup fails) followed by tail formatted with name, into path
// of file::PathCapacity characters; false when it would not fit.
bool formFolderPath(platform::Window owner, wchar_t* path, int folder, const wchar_t* tail,
                    const wchar_t* name = nullptr);
std::int32_t fillFileList(platform::Window owner, platform::Window listBox, ListLocation location);
std::int32_t listFolder(const wchar_t* folder, ListLocation location, platform::Window listBox, int depth);
