// Notes: shows the letters typed into it and keeps every key that reached it.
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/programs/programs.h"

namespace sim::programs {

platform::Result notesProc(platform::Window window, std::uint32_t message, platform::WParam first,
                           platform::LParam second) {
    if (message != msg::KeyDown && message != msg::KeyUp) {
        return platform::defaultWindowProc(window, message, first, second);
    }
    Builtins& builtins = Builtins::current();
    bool down = message == msg::KeyDown;
    auto code = static_cast<std::uint32_t>(first);
    builtins.notesKeys.push_back(std::to_string(builtins.needs.now()) + " " + std::to_string(code) +
                                 (down ? " down" : " up"));
    if (down) {
        if (code >= 'A' && code <= 'Z') {
            builtins.notesText += static_cast<wchar_t>(builtins.needs.shiftDown() ? code : code - 'A' + 'a');
        } else if ((code >= '0' && code <= '9') || code == ' ') {
            builtins.notesText += static_cast<wchar_t>(code);
        } else if (code == key::Star || code == key::Pound) {
            // The phone's keypad writes them, as a Keystrand window's characters have them.
            builtins.notesText += code == key::Star ? L'*' : L'#';
        } else if (code == key::Back && !builtins.notesText.empty()) {
            builtins.notesText.pop_back();
        }
    }
    return 0;
}

} // namespace sim::programs
