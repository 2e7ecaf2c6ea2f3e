// The inside of the simulated device: the rooms it is made of, shared by its source files. Not for tests:
// they use device.h.
#pragma once

#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/device.h"
#include "ports/sim/heap.h"
#include "ports/sim/phone/dialog_manager.h"
#include "ports/sim/phone/drawing.h"
#include "ports/sim/phone/keyboard.h"
#include "ports/sim/phone/scheduler.h"
#include "ports/sim/phone/shell.h"
#include "ports/sim/phone/storage_impl.h"
#include "ports/sim/phone/window_manager.h"
#include "ports/sim/programs/programs.h"
#include "ports/sim/storage.h"
#include "ports/sim/text.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Names compared with the storage's one case folding.
bool equalNoCase(std::wstring_view a, std::wstring_view b);
// Text joined from its parts: GCC 12 at -O3 warns falsely on "text" + std::string&& (-Wrestrict).
std::string joined(std::initializer_list<std::string_view> parts);

class Kernel {
  public:
    explicit Kernel(DeviceOptions options);
    ~Kernel();

    DeviceOptions options;
    std::filesystem::path root;
    bool temporaryRoot = false;
    Heap heap;
    std::unique_ptr<Storage> storage;
    std::vector<std::string> traceLines;

    // The rooms
    Scheduler scheduler{*this};
    WindowManager windowManager{*this};
    DialogManager dialogManager{*this};
    Keyboard keyboard{*this};
    Drawing drawing{*this};
    Shell shell{*this};
    programs::Builtins builtins;

    void trace(const std::string& event);
    // The language module's texts.
    std::wstring textById(std::uint32_t id) const;
    bool chinese() const;
};

struct Device::Impl {
    Kernel kernel;
    explicit Impl(DeviceOptions options) : kernel(std::move(options)) {}
};

Kernel& kernel();
Kernel* kernelOrNull();

// Resource handles carry their id.
inline constexpr std::uintptr_t iconBase = 0x1C000000;
inline constexpr std::uintptr_t bitmapBase = 0x1B000000;
inline constexpr std::uintptr_t defaultFont = 0xF0001;
// Height of the soft-key bar at the bottom of the screen; full-screen windows stop above it.
inline constexpr int softKeyBarHeight = 26;

} // namespace sim
