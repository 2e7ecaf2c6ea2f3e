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
    k.builtins.notesKeys.push_back(std::to_string(k.scheduler.clock) + " " + std::to_string(code) +
                                   (down ? " down" : " up"));
    if (down) {
        if (code >= 'A' && code <= 'Z') {
            k.builtins.notesText += static_cast<wchar_t>(k.keyboard.shiftDown ? code : code - 'A' + 'a');
        } else if ((code >= '0' && code <= '9') || code == ' ') {
            k.builtins.notesText += static_cast<wchar_t>(code);
        } else if (code == key::Star || code == key::Pound) {
            // The phone's keypad writes them, as a Keystrand window's characters have them.
            k.builtins.notesText += code == key::Star ? L'*' : L'#';
        } else if (code == key::Back && !k.builtins.notesText.empty()) {
            k.builtins.notesText.pop_back();
        }
    }
    return 0;
}

} // namespace sim::programs
