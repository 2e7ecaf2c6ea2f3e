// The cooperating program: a background window that keeps the commands it is sent.
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/programs/programs.h"

namespace sim::programs {

platform::Result cooperatingProc(platform::Window window, std::uint32_t message, platform::WParam first,
                                 platform::LParam second) {
    if (message != msg::Command) {
        return platform::defaultWindowProc(window, message, first, second);
    }
    Builtins::current().cooperatingCommands.push_back(static_cast<std::uint32_t>(first));
    return 0;
}

} // namespace sim::programs
