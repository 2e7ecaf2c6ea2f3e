#include "ports/sim/phone/kernel.h"
#include "ports/sim/programs/programs.h"

namespace sim::programs {

platform::Result notesProc(platform::Window window, std::uint32_t message, platform::WParam first,
                           platform::LParam second) {
    if (message != msg::KeyDown && message != msg::KeyUp) {
        return platform::defaultWindowProc(window, message, first, second);
    }
    Kernel& k = kernel();
    bool down = message == msg::KeyDown;
    auto code = static_cast<std::uint32_t>(first);
    k.notesKeys.push_back(std::to_string(k.clock) + " " + std::to_string(code) + (down ? " down" : " up"));
    if (down) {
        if (code >= 'A' && code <= 'Z') {
            k.notesText += static_cast<wchar_t>(k.shiftDown ? code : code - 'A' + 'a');
        } else if ((code >= '0' && code <= '9') || code == ' ') {
            k.notesText += static_cast<wchar_t>(code);
        } else if (code == key::Back && !k.notesText.empty()) {
            k.notesText.pop_back();
        }
    }
    return 0;
}

} // namespace sim::programs
