// Temporary stand-ins for operations whose own files are still being written. Each block goes away when
// the real operation lands; nothing relies on what they do.
#include "about/about_dialog.h"
#include "library/macro_dialogs.h"
#include "library/macro_file.h"
#include "library/settings.h"
#include "platform/services.h"
#include "playback/playback.h"
#include "recording/capture.h"
#include "shell/app_state.h"
#include "shell/dialog_frame.h"
#include "shell/main_screen.h"

// ---- capture
void recordCommand() {}
void recordingFinishedCommand(platform::LParam) {}
void removeKeyboardHook() {
    if (appState.hookHandle != nullptr && appState.unhookEntry != nullptr) {
        appState.unhookEntry(appState.hookHandle);
    }
    appState.hookHandle = nullptr;
}
// ---- end capture
