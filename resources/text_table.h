// The texts and menu bars of the language modules, generated from texts.tsv and menubars.tsv.
#pragma once

#include <cstddef>
#include <cstdint>

namespace resources {

struct TextEntry {
    std::uint32_t id;
    const wchar_t* english;
    const wchar_t* chinese;
};

enum class MenuSlot : std::uint8_t { Left, Right, Item };

struct MenuBarEntry {
    std::uint32_t bar;
    MenuSlot slot;
    std::uint32_t command; // 0 on a right key that opens the popup
    std::uint32_t label;   // text id
};

extern const TextEntry textTable[];
extern const std::size_t textTableSize;
extern const MenuBarEntry menuBarTable[];
extern const std::size_t menuBarTableSize;

} // namespace resources
