// The dialog manager: modal dialogs (their loop, tab stops and the dialog keys) and message boxes with the
// answers that the driver gives them.
#pragma once

#include "platform/services.h"
#include "platform/types.h"
#include "ports/sim/device_records.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace sim {

struct Program;
struct Scheduler;
struct Win;
struct WindowManager;

// The dialog manager's procedure around a dialog procedure.
platform::Result dialogManagerProc(platform::Window window, std::uint32_t message, platform::WParam first,
                                   platform::LParam second);

struct OpenBox {
    std::wstring text;
    std::wstring caption;
    std::uint32_t style;
    Program* program = nullptr; // whose box it is (null: the driver's)
};

struct DialogManager {
    DialogManager(const DeviceOptions& options, Scheduler& scheduler, WindowManager& windows,
                  std::function<void(const std::string&)> trace);

    const DeviceOptions& options;
    Scheduler& scheduler;
    WindowManager& windows;
    std::function<void(const std::string&)> trace;

    std::deque<int> answers;             // queued by the driver, taken by the next boxes in turn
    std::vector<MessageBoxRecord> boxes; // every box that opened, with its answer once it has one
    std::vector<OpenBox> openBoxes;      // the boxes open now, innermost last
    bool waitingBox = false;             // the innermost box waits for an answer that nobody queued

    platform::Result runDialog(Program* p, Win* owner, platform::DialogProc proc, platform::LParam param);
    bool dialogKey(Win* dialog, const platform::Message& m);
    std::vector<Win*> tabStops(Win* dialog) const;
    int messageBox(platform::Window owner, const wchar_t* text, const wchar_t* caption, std::uint32_t style);
};

} // namespace sim
