#include "shell/teardown.h"

#include "library/macro_file.h"
#include "shell/app_state.h"

#include <initializer_list>

void releaseHeldMacros() {
    appState.recordCursor = nullptr;
    appState.eventCursor = nullptr;
    appState.strokeCursor = nullptr;
    for (MacroRecord* macro : {&appState.recording, &appState.playback}) {
        releaseEvents(*macro);
        releaseStrokes(*macro);
    }
}
