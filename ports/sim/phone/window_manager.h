// The window manager: the windows and their classes' data, the z-order, focus and the foreground, sending
// and posting, the message fetch and the message log.
#pragma once

#include "platform/services.h"
#include "platform/types.h"
#include "ports/sim/device.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace sim {

class Kernel;
struct Program;
struct Timer;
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

// Where a window is asked for: position and size, each useDefault for the screen's.
struct Placement {
    int x, y, width, height;
};

struct QueuedMessage {
    enum class From { Nothing, Posted, Quit, Input, Paint, Timer };
    From from = From::Nothing;
    Win* window = nullptr;  // Paint: the window to paint
    Timer* timer = nullptr; // Timer: the timer due
};

struct WindowManager {
    explicit WindowManager(Kernel& device) : phone(device) {}
    Kernel& phone;

    std::map<std::uintptr_t, std::unique_ptr<Win>> windows;
    std::vector<Win*> zOrder; // top-level windows, front first
    std::uintptr_t nextHandle = 0x10000;
    std::map<std::wstring, platform::WindowClass> deviceClasses;
    std::vector<std::uintptr_t> foregroundSwitches;
    std::vector<ReceivedMessage> messageLog;
    bool logging = false;
    int logProgram = -2; // -2: every window

    Win* win(platform::Window w) const;
    Win* makeWindow(std::wstring className, std::wstring text, std::uint32_t style, Win* parent,
                    Program* program);
    // A window of a registered class, made and sent its create message; null when either fails.
    platform::Window createWindow(const wchar_t* className, const wchar_t* title, std::uint32_t style,
                                  Placement place, Win* parent, std::uintptr_t id, void* parameter);
    platform::WindowProc classProcedure(Program* program, const std::wstring& name) const; // null: none
    platform::Rect topLevelRect(Placement place) const;
    platform::Result call(Win* w, std::uint32_t message, platform::WParam first, platform::LParam second,
                          bool posted);
    platform::Result send(Win* w, std::uint32_t message, platform::WParam first, platform::LParam second);
    bool post(Win* w, std::uint32_t message, platform::WParam first, platform::LParam second);
    void destroy(Win* w);
    void bringToFront(Win* top);
    Win* topOf(Win* w) const;
    Win* foreground() const;
    Win* focus() const;
    void setFocus(Win* w);
    void show(Win* w, bool visible);
    platform::Result defaultProc(Win* w, std::uint32_t message, platform::WParam first,
                                 platform::LParam second);
    // The program's wait point for a fetch: handles sends, hook calls and actions; false when it must wait.
    bool serviceWaitPoint(Program& p);
    // One message for the thread's windows (never quit when allowQuit is false); blocks until there is one.
    bool fetch(Program& p, platform::Message& m, bool allowQuit, std::function<bool()> leave,
               bool block = true);
    // Where the program's next message comes from, in the phone's order: posted messages, quit (only when
    // allowQuit), input, a paint, the earliest timer due. Looking takes nothing.
    QueuedMessage nextMessage(Program& p, bool allowQuit);
    // The next message waiting for the program, taken from its queue; false when none waits.
    bool takeMessage(Program& p, platform::Message& m, bool allowQuit);
    // The window calls, once the caller's arguments are checked.
    bool postToThread(std::uint32_t message, platform::WParam first, platform::LParam second); // the caller's
    void postQuit(int exitCode);
    int getMessage(platform::Message& m); // 1, 0 for quit, -1 when no program calls
    // A key pressed posts its character after it.
    void translate(const platform::Message& m);
    platform::Result dispatch(const platform::Message& m);
    void update(Win* w); // painted now when it is shown and invalid
    platform::Window find(const wchar_t* className, const wchar_t* title) const; // the frontmost that matches
    bool setForeground(platform::Window window); // the handle as the phone passes it
    // The calling program's class, or the device's when the driver registers it; 0 when it exists.
    std::uint16_t registerClass(const platform::WindowClass& windowClass);
    void registerDeviceClasses(); // the controls and the menu bar, as programs register theirs
    Win* menuBarOf(Win* owner) const;
};

} // namespace sim
