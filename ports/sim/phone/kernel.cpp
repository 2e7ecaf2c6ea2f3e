// The device: it makes its root folder, heap and storage, composes the rooms and, at its end, ends every
// program and removes a temporary root.
#include "ports/sim/phone/kernel.h"

#include <stdexcept>
#include <system_error>

namespace sim {

namespace {
Kernel* gKernel = nullptr;

std::filesystem::path makeTemporaryRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "keystrand-sim-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    char* made = mkdtemp(buffer.data());
    if (made == nullptr) {
        throw std::runtime_error("cannot make the device's temporary root folder");
    }
    return std::filesystem::path(made);
}
} // namespace

Kernel& kernel() {
    return *gKernel;
}
Kernel* kernelOrNull() {
    return gKernel;
}

// ---------------------------------------------------------------------------------------------------------
// Kernel: construction and the end of the device

Kernel::Kernel(DeviceOptions o) : options(std::move(o)) {
    gKernel = this;
    if (options.root.empty()) {
        root = makeTemporaryRoot();
        temporaryRoot = true;
    } else {
        root = options.root;
    }
    std::error_code error;
    bool existed = std::filesystem::exists(root, error) && !std::filesystem::is_empty(root, error);
    std::filesystem::create_directories(root, error);
    windowManager.registerDeviceClasses();
    Heap::setCurrent(&heap);
    storage = std::make_unique<Storage>(root);
    Storage::setCurrent(storage.get());
    storage->traceSink = [this](const std::string& event) { trace(event); };
    if (options.installDefaultContent && !existed) {
        storage->installDefaultContent();
    }
}

Kernel::~Kernel() {
    scheduler.endAll();
    storage->traceSink = nullptr;
    if (Storage::current() == storage.get()) {
        Storage::setCurrent(nullptr);
    }
    storage.reset();
    if (Heap::current() == &heap) {
        Heap::setCurrent(nullptr);
    }
    if (temporaryRoot) {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    gKernel = nullptr;
}

std::string joined(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) {
        text += part;
    }
    return text;
}

void Kernel::trace(const std::string& event) {
    traceLines.push_back(std::to_string(scheduler.clock) + " " + event);
}

} // namespace sim
