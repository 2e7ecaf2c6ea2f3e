// The device: the rooms it is made of, composed, and what holds them together (its options, its folder,
// the heap, the storage and the trace). Each room offers what its own header declares and is given what it
// needs from the others here. For the platform services' adapters and the device's own face; tests use
// device.h.
#pragma once

#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/device_records.h"
#include "ports/sim/heap.h"
#include "ports/sim/phone/controls.h"
#include "ports/sim/phone/dialog_manager.h"
#include "ports/sim/phone/drawing.h"
#include "ports/sim/phone/keyboard.h"
#include "ports/sim/phone/menu_bars.h"
#include "ports/sim/phone/program.h"
#include "ports/sim/phone/scheduler.h"
#include "ports/sim/phone/shell.h"
#include "ports/sim/phone/window.h"
#include "ports/sim/phone/window_manager.h"
#include "ports/sim/programs/programs.h"
#include "ports/sim/storage.h"
#include "ports/sim/text.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sim {

// The device's root folder, made before anything is kept in it.
struct RootFolder {
    std::filesystem::path path;
    bool temporary = false; // made for this device: removed at its end
    bool existed = false;   // held a phone before: it gets no default content
};

class Kernel {
  public:
    explicit Kernel(DeviceOptions options);
    ~Kernel();
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

    DeviceOptions options;
    RootFolder root;
    Heap heap;
    std::unique_ptr<Storage> storage;
    std::vector<std::string> traceLines;

    // The rooms
    Scheduler scheduler;
    WindowManager windowManager;
    DialogManager dialogManager;
    Keyboard keyboard;
    Drawing drawing;
    programs::Builtins builtins;
    Shell shell;

    void trace(const std::string& event);
    // The language module's texts.
    std::wstring textById(std::uint32_t id) const;
    bool chinese() const;
    // Closes the program as the phone does: a close message to its first window; false when it has none.
    bool closeProgram(Program& p);
    // Ends every program: a close message first, then unwinding whatever still waits.
    void endAll();
};

// The device that the platform services of this process reach. The caller must be the one that runs now
// (the driver, or the program whose turn it is); any other thread breaks the device's rule.
Kernel& kernel();

} // namespace sim
