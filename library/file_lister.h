// Fills a list box with the entries of one of three fixed places, by names relative to that place.
#pragma once

#include "library/places.h"
#include "platform/types.h"

#include <cstdint>

std::int32_t fillFileList(platform::Window owner, platform::Window listBox, ListLocation location);
std::int32_t listFolder(const wchar_t* folder, ListLocation location, platform::Window listBox, int depth);
