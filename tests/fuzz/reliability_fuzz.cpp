// The settings value, the command line and the hook's key stream as libFuzzer targets (one source, built
// three times; FUZZ_TARGET picks the target).
#include "reliability_targets.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// One simulated phone for the whole run: starting one per input would be far too slow.
sim::Device& phone() {
    static std::unique_ptr<sim::Device> device = [] {
        auto made = std::make_unique<sim::Device>();
        made->wait(1000);
        return made;
    }();
    return *device;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#if FUZZ_TARGET == 1
    fuzz_targets::settingsValue(phone(), data, size);
#elif FUZZ_TARGET == 2
    fuzz_targets::commandLine(phone(), data, size);
#else
    static int program = -1;
    fuzz_targets::hookStream(phone(), program, data, size);
#endif
    return 0;
}
