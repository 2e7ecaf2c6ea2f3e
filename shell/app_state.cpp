#include "shell/app_state.h"

#include "platform/ids.h"
#include "platform/services.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace {

using enum StateEvent;

struct StateChange {
    ApplicationState from;
    StateEvent event;
    ApplicationState to;
};

// Every change the program makes; any other is a fault.
constexpr StateChange stateTable[] = {
    {Idle, WindowMade, Idle},
    {Idle, RecordAsked, ChoosingTarget},
    // Record stops a running playback first; one that is still ending is no obstacle.
    {Playing, RecordAsked, ChoosingTarget},
    {ChoosingTarget, PickerClosed, Idle},
    // A Play handed over while the picker was open plays on after it.
    {Playing, PickerClosed, Playing},
    {Idle, PickerClosed, Idle},
    {ChoosingTarget, ProgramChosen, Recording},
    // That playback stops before the recording starts.
    {Idle, ProgramChosen, Recording},
    {Recording, RecordingEnded, Idle},
    {Recording, RecordingAbandoned, Idle},
    {ChoosingTarget, PlayArrived, Idle},
    {Recording, PlayArrived, Idle},
    {Idle, PlaybackStarts, Playing},
    {Playing, PlaybackStarts, Playing},
    {Playing, PlaybackEnded, Idle},
    // A recording or the picker that came meanwhile keeps its own state.
    {Idle, PlaybackEnded, Idle},
    {ChoosingTarget, PlaybackEnded, ChoosingTarget},
    {Recording, PlaybackEnded, Recording},
};

// Each state's icon, in the order of the states.
struct StateShown {
    ApplicationState state;
    std::uint32_t icon;
    const char* name;
};
constexpr StateShown statesShown[] = {
    {Idle, resource::IdleIcon, "Idle"},
    {Playing, resource::PlayingIcon, "Playing"},
    {ChoosingTarget, resource::ChoosingTargetIcon, "ChoosingTarget"},
    {Recording, resource::RecordingIcon, "Recording"},
};

const char* const eventNames[] = {"window made",    "Record",          "picker closed",
                                  "program chosen", "recording ended", "recording abandoned",
                                  "Play arrived",   "playback starts", "playback ended"};

const StateShown& shown(ApplicationState state) {
    return *std::find_if(std::begin(statesShown), std::end(statesShown),
                         [&](const StateShown& s) { return s.state == state; });
}

// Appends part to line (capacity bytes with the terminator), cut to fit.
void appendTo(char* line, std::size_t capacity, const char* part) {
    std::size_t at = 0;
    while (line[at] != 0) {
        ++at;
    }
    for (; *part != 0 && at + 1 < capacity; ++part, ++at) {
        line[at] = *part;
    }
    line[at] = 0;
}

void traceChange(ApplicationState from, StateEvent event, const StateChange* change) {
    char line[96] = "state ";
    if (change == nullptr) {
        appendTo(line, sizeof line, "fault: ");
    }
    appendTo(line, sizeof line, shown(from).name);
    appendTo(line, sizeof line, change == nullptr ? " takes no " : " -> ");
    if (change != nullptr) {
        appendTo(line, sizeof line, shown(change->to).name);
        appendTo(line, sizeof line, " on ");
    }
    appendTo(line, sizeof line, eventNames[static_cast<std::size_t>(event)]);
    platform::trace(line);
}

} // namespace

#if defined(KEYSTRAND_STATE_PER_THREAD)
thread_local AppState appState;
#else
AppState appState;
#endif

bool playbackRuns() {
    return appState.playback.eventCursor != nullptr || appState.playback.strokeCursor != nullptr;
}

bool playbackUnderWay() {
    return playbackRuns() || appState.state == Playing;
}

ApplicationState enterState(StateEvent event) {
    ApplicationState from = appState.state;
    const StateChange* change =
        std::find_if(std::begin(stateTable), std::end(stateTable),
                     [&](const StateChange& c) { return c.from == from && c.event == event; });
    if (change == std::end(stateTable)) {
        traceChange(from, event, nullptr);
        return from;
    }
    if (change->to != from) {
        traceChange(from, event, change);
    }
    appState.state = change->to;
    return appState.state;
}

int stateIconIndex(ApplicationState state) {
    // The icons are loaded from the program's first icon on, one before the idle one.
    return static_cast<int>(shown(state).icon - resource::AppIcon);
}
