#include "playback/playback.h"

#include "library/macro_dialogs.h"
#include "library/macro_file.h"
#include "library/settings.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "recording/capture.h"
#include "recording/launch.h"
#include "shell/app_state.h"
#include "shell/dialog_frame.h"
#include "shell/texts.h"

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

// A recording abandoned by Play is never saved; its list goes at once, before the notice's own loop can
// let a new recording start.
void discardRecording() {
    appState.recordCursor = nullptr;
    releaseEvents(appState.recording);
    releaseStrokes(appState.recording);
}

// The picker or a recording gives way to Play. Gives true when a recording ended, which plays nothing.
bool endRecordingActivity() {
    removeKeyboardHook();
    if (appState.cooperatingWindow != nullptr) {
        platform::sendMessage(appState.cooperatingWindow, msg::Command, cmd::RecordingEnds, 0);
    }
    std::int32_t noted = appState.state;
    appState.state = Idle;
    if (noted != Recording) {
        return false;
    }
    appState.captureStopped = 1;
    discardRecording();
    loadText(text::PlayEndedRecording);
    showMessage(appState.mainWindow, appState.textBuffer, msgbox::StopForeground);
    platform::setForegroundWindow(appState.mainWindow);
    platform::showWindow(appState.mainWindow, show::Normal);
    return true;
}

// The lists that a new load replaces. A tick still armed for them must not find a cursor into them.
void releasePlayback() {
    if (appState.eventCursor != nullptr || appState.strokeCursor != nullptr) {
        platform::killTimer(appState.mainWindow, timer::Playback);
    }
    appState.eventCursor = nullptr;
    appState.strokeCursor = nullptr;
    releaseEvents(appState.playback);
    releaseStrokes(appState.playback);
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
    if (loaded.eventList == nullptr && loaded.strokeList == nullptr) {
        releaseEvents(loaded);
        releaseStrokes(loaded);
        return;
    }
    releasePlayback();
    appState.playback = loaded;
}

// The target opens Keystrand or did not start, and textBuffer says so: nothing is injected into whatever is
// in front. The state is Idle before the notice shows, so that a Play handed over meanwhile plays on.
void refuseTarget() {
    releasePlayback();
    appState.state = Idle;
    showMessage(appState.mainWindow, appState.textBuffer, msgbox::StopForeground);
    if (appState.autoPlayAndExit != 0 && appState.state == Idle) {
        platform::postMessage(appState.mainWindow, msg::Close, 0, 0);
    }
}

void startPlayback() {
    MacroRecord& macro = appState.playback;
    bool events = macro.macroFormat == macroformat::Events;
    if (!launchMacroTarget(events ? macro.targetPath : macro.strokeTargetPath)) {
        refuseTarget();
        return;
    }
    std::int32_t firstDueMs = 0;
    if (events) {
        appState.eventCursor = macro.eventList;
        if (appState.eventCursor == nullptr) {
            return;
        }
        firstDueMs = appState.eventCursor->offsetMs;
    } else {
        appState.strokeCursor = macro.strokeList;
        if (appState.strokeCursor == nullptr) {
            return;
        }
        firstDueMs = appState.strokeCursor->delayMs;
        appState.strokeDueMs = firstDueMs;
    }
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
}

// A recording that started meanwhile keeps its own state.
void leavePlaying() {
    if (appState.state == Playing) {
        appState.state = Idle;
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
                                                         static_cast<std::uint32_t>(next->delayMs));
        armTick(appState.strokeDueMs);
        return false;
    }
    leavePlaying();
    appState.strokeCursor = nullptr;
    releaseStrokes(appState.playback);
    return true;
}

} // namespace

void playCommand(platform::LParam second) {
    if (appState.state > Playing && endRecordingActivity()) {
        return;
    }
    bool storedFile = second == cmd::PlayStoredFile;
    if (!storedFile && runModalDialog(appState.mainWindow, chooseDialogProc) == 0) {
        return;
    }
    appState.state = Playing;
    loadPlayback(storedFile);
    startPlayback();
}

void playbackTick() {
    platform::killTimer(appState.mainWindow, timer::Playback);
    bool finished = appState.playback.macroFormat == macroformat::Events ? playEventTick() : playStrokeTick();
    if (!finished) {
        return;
    }
    platform::playbackBracket(playback::BracketEnd);
    if (appState.autoPlayAndExit != 0) {
        platform::setForegroundWindow(appState.mainWindow);
        platform::sleep(playback::AutoExitDelayMs);
        platform::postMessage(appState.mainWindow, msg::Close, 0, 0);
    }
}
