#include "recording/capture.h"

#include "platform/numbers.h"
#include "platform/services.h"
#include "shell/app_state.h"

bool resolveHookEntries() {
    platform::Library library = platform::loadLibrary(hook::LibraryName);
    if (library == nullptr) {
        return false;
    }
    // The library stays loaded for the program's life: the hook entries live in it.
    appState.nextHookEntry =
        reinterpret_cast<platform::NextHookEntry>(platform::findEntry(library, hook::NextEntryName));
    appState.setHookEntry =
        reinterpret_cast<platform::SetHookEntry>(platform::findEntry(library, hook::SetEntryName));
    appState.unhookEntry =
        reinterpret_cast<platform::UnhookEntry>(platform::findEntry(library, hook::UnhookEntryName));
    return appState.nextHookEntry != nullptr && appState.setHookEntry != nullptr &&
           appState.unhookEntry != nullptr;
}
