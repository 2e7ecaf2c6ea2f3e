// The window manager: the windows and their classes' data, the z-order, focus and the foreground, sending
// and posting, the message fetch and the message log.
#pragma once

#include "platform/services.h"
#include "platform/types.h"
#include "ports/sim/device_records.h"
#include "ports/sim/phone/window.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sim {

struct Program;
struct Scheduler;
struct Timer;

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
    // What the window manager asks of the rooms above it.
    struct Needs {
        std::function<bool(Program&)> hookCallWaits; // a keyboard hook's call waits for the program
        std::function<void()> callHooks;             // the hook calls that wait for the program that runs
        std::function<bool()> shiftDown;             // Shift is held: a letter is upper case
        std::function<void(const Win*)> windowGone;  // what other rooms keep of the window goes with it
        std::function<void(const std::string&)> trace;
    };
    WindowManager(const DeviceOptions& options, Scheduler& scheduler, Needs needs);
    // The phone's, for the procedures of its own window classes, which get only a window.
    static WindowManager& current();

    const DeviceOptions& options;
    Scheduler& scheduler;
    Needs needs;

    std::map<std::uintptr_t, std::unique_ptr<Win>> windows;
    std::vector<Win*> zOrder; // top-level windows, front first
    std::uintptr_t nextHandle = 0x10000;
    // The device's own, so that a run is the same whatever ran before it in the process.
    std::uint16_t nextClassAtom = 0xC000;
    std::map<std::wstring, platform::WindowClass> deviceClasses;
    std::vector<std::uintptr_t> foregroundSwitches;
    // Until this moment no window is in front, as for a moment while the front changes hands; a window
    // brought to the front ends it.
    std::uint64_t frontlessUntil = 0;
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
    // The program has ended: its windows go without a word to its procedures.
    void endProgramWindows(Program& p);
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
    Win* menuBarOf(Win* owner) const;
};

} // namespace sim
