#include "recording/recording.h"

#include "keyboard/hook.h"
#include "library/macro_file.h"
#include "library/save_dialog.h"
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "recording/picker.h"
#include "shell/app_state.h"
#include "shell/dialog_frame.h"
#include "shell/notices.h"

namespace {

void tellCooperatingWindow(std::uint32_t command) {
    if (appState.recording.cooperatingWindow != nullptr) {
        platform::sendMessage(appState.recording.cooperatingWindow, msg::Command, command, 0);
    }
}

void showMainWindowAgain() {
    platform::setForegroundWindow(appState.mainWindow);
    platform::showWindow(appState.mainWindow, show::Normal);
}

// End is the recording's hot key where the platform lets it be: its press, which Keystrand receives, ends
// the recording and lets the save dialog come to the front, which a PC grants only to the program that
// got the last input. Elsewhere (the phone's End is its shell's) the hook ends it at End's release.
void takeEndAsHotKey() {
    appState.recording.endIsHotKey =
        platform::registerHotKey(appState.mainWindow, hotkey::EndsRecording, key::End);
}

void giveEndBack() {
    if (appState.recording.endIsHotKey) {
        platform::unregisterHotKey(appState.mainWindow, hotkey::EndsRecording);
        appState.recording.endIsHotKey = false;
    }
}

// Characters that carried no key went to the program but not into the macro: said once, before the save.
void tellOfSkippedCharacters() {
    if (appState.recording.charactersSkipped > 0) {
        appState.recording.charactersSkipped = 0;
        loadText(text::CharactersNotRecorded);
        showMessage(appState.mainWindow, appState.textBuffer, msgbox::StopForeground);
    }
}

// The captured keys go; a recording holds no strokes, which only a format-1 file brings.
void discardCapturedKeys() {
    appState.recording.recordCursor = nullptr;
    releaseEvents(appState.recording.macro);
}

// Without a hook nothing would ever end the recording: give up on it and say so.
void abandonRecordingWithoutHook() {
    giveEndBack();
    appState.recording.captureStopped = true;
    enterState(StateEvent::RecordingAbandoned);
    tellCooperatingWindow(cmd::RecordingEnds);
    discardCapturedKeys();
    loadText(text::HookFailed);
    // The target program is in front and the main window hidden: the notice must come to the front.
    showMessage(appState.mainWindow, appState.textBuffer, msgbox::StopForeground);
    showMainWindowAgain();
}

} // namespace

bool chooseRecordingTarget() {
    enterState(StateEvent::RecordAsked);
    if (runModalDialog(appState.mainWindow, targetPickerProc) != cmd::Ok) {
        // Back to what was there before the picker: a Play handed over meanwhile may run.
        enterState(StateEvent::PickerClosed);
        return false;
    }
    return true;
}

void startRecording() {
    platform::showWindow(appState.mainWindow, show::Hide);
    enterState(StateEvent::ProgramChosen);
    appState.recording.captureStopped = false;
    appState.recording.keysCaptured = false;
    appState.recording.charactersSkipped = 0;
    appState.recording.cooperatingWindow = platform::findWindow(controlclass::CooperatingWindow, nullptr);
    tellCooperatingWindow(cmd::RecordingStarts);
    if (!installKeyboardHook()) {
        abandonRecordingWithoutHook();
        return;
    }
    takeEndAsHotKey();
}

void recordingFinishedCommand(platform::LParam keysWereCaptured) {
    // A second release of End posts a second finish, which finds the first one done: inside the save
    // dialog's loop the recording is the save's, and later a recording that started since is its own.
    if (!appState.recording.finishPending) {
        return;
    }
    appState.recording.finishPending = false;
    giveEndBack();
    removeKeyboardHook();
    tellCooperatingWindow(cmd::RecordingEnds);
    tellOfSkippedCharacters();
    if (keysWereCaptured != 0) {
        runModalDialog(appState.mainWindow, saveDialogProc);
    }
    discardCapturedKeys();
    showMainWindowAgain();
}

bool giveRecordingWayToPlay() {
    giveEndBack();
    removeKeyboardHook();
    tellCooperatingWindow(cmd::RecordingEnds);
    ApplicationState noted = appState.state;
    enterState(StateEvent::PlayArrived);
    if (noted != Recording) {
        return false;
    }
    appState.recording.captureStopped = true;
    // A recording abandoned by Play is never saved; its list goes at once, before the notice's own loop can
    // let a new recording start.
    discardCapturedKeys();
    loadText(text::PlayEndedRecording);
    showMessage(appState.mainWindow, appState.textBuffer, msgbox::StopForeground);
    showMainWindowAgain();
    return true;
}

void startRecordingOf(wchar_t* path, MacroEvent* first) {
    // The recording owns one list at a time: an earlier one that was never saved goes now.
    releaseEvents(appState.recording.macro);
    appState.recording.macro.targetPath = path;
    appState.recording.macro.eventList = first;
    appState.recording.recordStartTick = platform::tickCount();
}

void releaseRecording() {
    discardCapturedKeys();
}
