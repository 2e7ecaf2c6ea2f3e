// A window on the phone, with what its class keeps of it.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace sim {

struct Program;
struct Win;

// What a class keeps of each of its windows, as a real control keeps it in its window's extra bytes.
struct EditData {
    std::size_t caret = 0;
};
struct ListData {
    std::vector<std::wstring> entries;
    int selection = -1;
};
struct ButtonData {
    bool checked = false;
};
struct UpDownData {
    Win* buddy = nullptr;
};
struct MenuBarData {
    std::uint32_t barId = 0;
    bool backOverride = false;
    bool popupOpen = false;
    int popupItem = 0;
};
struct DialogData {
    platform::DialogProc proc = nullptr;
    bool ended = false;
    platform::Result endCode = 0;
};
using ClassData =
    std::variant<std::monostate, EditData, ListData, ButtonData, UpDownData, MenuBarData, DialogData>;

inline constexpr const wchar_t* menuBarClass = L"menu_worker";
// Height of the soft-key bar at the bottom of the screen; full-screen windows stop above it.
inline constexpr int softKeyBarHeight = 26;

struct Win {
    std::uintptr_t handle = 0;
    std::wstring className;
    std::wstring text;
    std::uint32_t style = 0;
    std::uintptr_t id = 0;
    platform::Rect rect{};
    Win* parent = nullptr;
    Win* owner = nullptr;
    std::vector<Win*> children;
    Program* program = nullptr;          // null: the device's own
    platform::WindowProc proc = nullptr; // null: the default procedure alone
    bool visible = false;
    bool invalid = false;
    bool destroying = false;
    bool silent = false;  // its program has ended: no destroy message
    Win* focus = nullptr; // top-level: the child that has the focus
    ClassData data;       // its class's own
    // what the last paint drew
    std::vector<std::wstring> paintTexts;
    platform::Window h() const { return reinterpret_cast<platform::Window>(handle); }
    bool topLevel() const { return parent == nullptr; }
};

template <class T> T* dataOf(Win* w) {
    return w != nullptr ? std::get_if<T>(&w->data) : nullptr;
}
template <class T> const T* dataOf(const Win* w) {
    return w != nullptr ? std::get_if<T>(&w->data) : nullptr;
}

} // namespace sim
