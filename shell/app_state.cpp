#include "shell/app_state.h"

#if defined(KEYSTRAND_STATE_PER_THREAD)
thread_local AppState appState;
#else
AppState appState;
#endif

bool playbackRuns() {
    return appState.playback.eventCursor != nullptr || appState.playback.strokeCursor != nullptr;
}

void enterState(ApplicationState next) {
    appState.state = next;
}
