#include "playback/playback.h"

#include "library/macro_dialogs.h"
#include "library/macro_file.h"
#include "library/settings.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "recording/capture.h"
#include "recording/launch.h"
#include "recording/recording.h"
#include "shell/app_state.h"
#include "shell/dialog_frame.h"
#include "shell/notices.h"

#include <algorithm>
#include <cstdint>

namespace {

// Each record falls due at the playback's start plus its recorded offset, so a late tick delays its own
// key only and never the keys after it. Tick counts wrap: only their signed difference counts.
std::uint32_t msUntilDue(std::int32_t dueOffsetMs) {
    std::uint32_t due = appState.playbackStartTick + static_cast<std::uint32_t>(dueOffsetMs);
    auto remaining = static_cast<std::int32_t>(due - platform::tickCount());
    return remaining > 0 ? static_cast<std::uint32_t>(remaining) : 0;
}

void armTick(std::int32_t dueOffsetMs) {
    platform::setTimer(appState.mainWindow, timer::Playback, msUntilDue(dueOffsetMs));
}

void injectKey(std::uint32_t keyCode, std::uint32_t flags) {
    platform::InputRecord record{};
    record.type = hook::InputKeyboard;
    record.keyCode = static_cast<std::uint16_t>(keyCode);
    record.flags = flags;
    platform::injectInput(1, &record, hook::InputRecordSize);
}

// Keeps heldKeys in step with one injected format-2 record. A code above 255 is no key.
void noteHeldKey(std::uint16_t keyCode, std::uint32_t flags) {
    if (keyCode == 0 || keyCode >= key::CodeCount) {
        return;
    }
    std::uint8_t* first = appState.heldKeys;
    std::uint8_t* last = first + appState.heldKeyCount;
    std::uint8_t* found = std::find(first, last, static_cast<std::uint8_t>(keyCode));
    bool release = (flags & key::ReleaseFlags) != 0;
    if (release && found != last) {
        std::copy(found + 1, last, found);
        --appState.heldKeyCount;
    } else if (!release && found == last) {
        *last = static_cast<std::uint8_t>(keyCode);
        ++appState.heldKeyCount;
        appState.heldKeysWindow = platform::foregroundWindow();
    }
}

void releaseHeldKeys() {
    // A key goes to the window in front. A second start brings Keystrand forward before it hands its Play
    // over: the releases go back to the program that got the presses.
    if (appState.heldKeyCount > 0 && appState.heldKeysWindow != nullptr &&
        platform::foregroundWindow() != appState.heldKeysWindow) {
        platform::setForegroundWindow(appState.heldKeysWindow);
    }
    while (appState.heldKeyCount > 0) {
        --appState.heldKeyCount;
        injectKey(appState.heldKeys[appState.heldKeyCount], key::ReleaseFlags);
    }
}

// A file with a target and no keys loads nothing either.
bool holdsKeys(const MacroRecord& macro) {
    if (macro.macroFormat == macroformat::Events) {
        return macro.eventList != nullptr && macro.eventList->keyCode != 0;
    }
    return macro.strokeList != nullptr && macro.strokeList->keyCode != 0;
}

// A macro that loads takes the place of the one there; when nothing loads, the one there plays again.
void loadPlayback(bool nameIsFullPath) {
    wchar_t* name = readSetting(registry::KeyPath, registry::MacroFileValue);
    if (name == nullptr) {
        return;
    }
    MacroRecord loaded;
    loadMacro(appState.mainWindow, name, nameIsFullPath, loaded);
    platform::release(name);
    if (!holdsKeys(loaded)) {
        releaseEvents(loaded);
        releaseStrokes(loaded);
        return;
    }
    releasePlayback();
    appState.playback = loaded;
}

// A hand-edited format-1 file may hold a negative delay: it counts as none, so that no key comes before
// the one ahead of it has had its own delay.
std::int32_t strokeDelay(const MacroKeyStroke& stroke) {
    return stroke.delayMs > 0 ? stroke.delayMs : 0;
}

// An auto-play run closes one second after its macro, from a timer: a Play handed over meanwhile is
// handled in the pause and takes its place.
void startAutoExitPause() {
    if (appState.autoPlayAndExit == 0) {
        return;
    }
    platform::setForegroundWindow(appState.mainWindow);
    appState.autoExitPending = 1;
    platform::setTimer(appState.mainWindow, timer::AutoExit, playback::AutoExitDelayMs);
}

// Gives true when the pause was running.
bool cancelAutoExitPause() {
    if (appState.autoExitPending == 0) {
        return false;
    }
    platform::killTimer(appState.mainWindow, timer::AutoExit);
    appState.autoExitPending = 0;
    return true;
}

// Nothing to play, neither loaded now nor left from an earlier Play: say so instead of sitting in Playing.
void refuseEmptyMacro() {
    appState.state = Idle;
    loadText(text::MacroHoldsNoKeys);
    showMessage(appState.mainWindow, appState.textBuffer, msgbox::StopForeground);
    startAutoExitPause();
}

// The target opens Keystrand or did not start, and textBuffer says so: nothing is injected into whatever is
// in front. The state is Idle before the notice shows, so that a Play handed over meanwhile plays on.
void refuseTarget() {
    releasePlayback();
    appState.state = Idle;
    showMessage(appState.mainWindow, appState.textBuffer, msgbox::StopForeground);
    startAutoExitPause();
}

void startPlayback() {
    MacroRecord& macro = appState.playback;
    if (!holdsKeys(macro)) {
        refuseEmptyMacro();
        return;
    }
    bool events = macro.macroFormat == macroformat::Events;
    if (!launchMacroTarget(events ? macro.targetPath : macro.strokeTargetPath)) {
        refuseTarget();
        return;
    }
    std::int32_t firstDueMs = 0;
    if (events) {
        appState.eventCursor = macro.eventList;
        firstDueMs = appState.eventCursor->offsetMs;
    } else {
        appState.strokeCursor = macro.strokeList;
        firstDueMs = strokeDelay(*appState.strokeCursor);
        appState.strokeDueMs = firstDueMs;
    }
    // The hook lets the user's End stop the playback. Without it the playback plays as it always did.
    appState.playbackEndCall = endPlaybackByUser;
    installKeyboardHook();
    platform::playbackBracket(playback::BracketStart);
    appState.playbackStartTick = platform::tickCount();
    armTick(firstDueMs);
}

void injectEvent(const MacroEvent& event) {
    platform::InputRecord record{};
    record.type = hook::InputKeyboard;
    record.keyCode = static_cast<std::uint16_t>(event.keyCode);
    record.scanCode = static_cast<std::uint16_t>(event.scanCode);
    record.flags = event.flags;
    record.time = event.time;
    record.extraInfo = event.extraInfo;
    platform::injectInput(1, &record, hook::InputRecordSize);
    noteHeldKey(record.keyCode, record.flags);
}

// A recording that started meanwhile keeps its own state and the hook.
void leavePlaying() {
    if (appState.state == Playing) {
        appState.state = Idle;
    }
    if (appState.state != Recording && appState.stopKeyDown == 0) {
        removeKeyboardHook();
    }
}

// Each gives true when the tick played the macro's last record.
bool playEventTick() {
    MacroEvent* event = appState.eventCursor;
    if (event == nullptr) {
        return false;
    }
    injectEvent(*event);
    MacroEvent* next = event->next;
    appState.eventCursor = next;
    // Checked after the injection: a macro whose first record is the end record still injects it once.
    if (next != nullptr && next->keyCode != 0) {
        armTick(next->offsetMs);
        return false;
    }
    leavePlaying();
    appState.eventCursor = nullptr;
    // Played to its end: what the macro leaves down is its own doing.
    appState.heldKeyCount = 0;
    releaseEvents(appState.playback);
    return true;
}

bool playStrokeTick() {
    MacroKeyStroke* stroke = appState.strokeCursor;
    if (stroke == nullptr) {
        return false;
    }
    platform::injectKeyEvent(stroke->keyCode, 0, key::PressFlags, 0);
    platform::injectKeyEvent(stroke->keyCode, 0, key::ReleaseFlags, 0);
    MacroKeyStroke* next = stroke->next;
    appState.strokeCursor = next;
    if (next != nullptr && next->keyCode != 0) {
        // Summed modulo 2^32, like the tick count it is added to.
        appState.strokeDueMs = static_cast<std::int32_t>(static_cast<std::uint32_t>(appState.strokeDueMs) +
                                                         static_cast<std::uint32_t>(strokeDelay(*next)));
        armTick(appState.strokeDueMs);
        return false;
    }
    leavePlaying();
    appState.strokeCursor = nullptr;
    releaseStrokes(appState.playback);
    return true;
}

} // namespace

void stopPlayback() {
    if (appState.eventCursor != nullptr || appState.strokeCursor != nullptr) {
        platform::killTimer(appState.mainWindow, timer::Playback);
    }
    appState.eventCursor = nullptr;
    appState.strokeCursor = nullptr;
    releaseHeldKeys();
}

void releasePlayback() {
    stopPlayback();
    releaseEvents(appState.playback);
    releaseStrokes(appState.playback);
}

// Called from the hook, where the program that the keys went to may wait for the hook to return: the end
// bracket, which gives the released keys a moment to be fetched where they were aimed, and the main
// window's coming forward follow from the next tick, once the hook has returned.
void endPlaybackByUser() {
    stopPlayback();
    leavePlaying();
    platform::setTimer(appState.mainWindow, timer::Playback, 0);
}

void playCommand(platform::LParam second) {
    bool storedFile = second == cmd::PlayStoredFile;
    // A Play handed over in the auto-exit pause plays, and the run closes a second after it. A Play from
    // the menu, or one that meets a recording, means that the user has taken over: the program stays.
    if (cancelAutoExitPause() && (!storedFile || appState.state == Recording)) {
        appState.autoPlayAndExit = 0;
    }
    if (appState.state > Playing && giveRecordingWayToPlay(playbackRuns())) {
        return;
    }
    if (!storedFile && runModalDialog(appState.mainWindow, chooseDialogProc) == 0) {
        return;
    }
    // The playback that runs gives way to this one, even when this one only plays it again.
    stopPlayback();
    appState.state = Playing;
    loadPlayback(storedFile);
    startPlayback();
}

void playbackTick() {
    platform::killTimer(appState.mainWindow, timer::Playback);
    // The user's End stopped the playback: its list is still there, its cursor gone.
    if (!playbackRuns() &&
        (appState.playback.eventList != nullptr || appState.playback.strokeList != nullptr)) {
        releaseEvents(appState.playback);
        releaseStrokes(appState.playback);
        platform::playbackBracket(playback::BracketEnd);
        startAutoExitPause();
        return;
    }
    bool finished = appState.playback.macroFormat == macroformat::Events ? playEventTick() : playStrokeTick();
    if (!finished) {
        return;
    }
    platform::playbackBracket(playback::BracketEnd);
    startAutoExitPause();
}

void autoExitTick() {
    cancelAutoExitPause();
    if (appState.autoPlayAndExit == 0) {
        return;
    }
    // A recording, the picker, a dialog or a notice: the user has taken over, and the run ends here.
    if (appState.state != Idle || appState.dialogsOpen != 0 || appState.noticesOpen != 0) {
        appState.autoPlayAndExit = 0;
        return;
    }
    platform::postMessage(appState.mainWindow, msg::Close, 0, 0);
}
