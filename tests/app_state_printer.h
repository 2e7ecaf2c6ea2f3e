// How a test names the application's state when it prints one.
#pragma once

#include "shell/app_state.h"

#include <ostream>

inline std::ostream& operator<<(std::ostream& out, ApplicationState state) {
    switch (state) {
    case Idle: return out << "Idle";
    case Playing: return out << "Playing";
    case ChoosingTarget: return out << "ChoosingTarget";
    case Recording: return out << "Recording";
    }
    return out << static_cast<int>(state);
}
