#include "recording/capture.h"

#include "platform/numbers.h"
#include "platform/services.h"
#include "recording/recording.h"
#include "shell/app_state.h"
#include "shell/memory.h"

namespace {

constexpr platform::Result swallowKey = 1;

platform::Result passKeyOn(int code, platform::WParam message, platform::LParam record) {
    return appState.hook.nextHookEntry(appState.hook.hookHandle, code, message, record);
}

// Releasing End ends the recording; the finishing work runs later from the main window's queue. A
// playback that runs beside the recording stops at the press: End stops everything.
platform::Result onEndKey(platform::WParam message) {
    if (message == msg::KeyDown) {
        stopRunningPlayback();
    }
    if (message == msg::KeyUp) {
        endRecordingAtEndRelease();
    }
    return swallowKey;
}

// While a playback runs, the user's End stops it. Neither its press nor its release reaches a program; the
// hook goes with the release.
platform::Result onStopKey(platform::WParam message) {
    if (message == msg::KeyDown) {
        appState.hook.stopKeyDown = true;
        stopRunningPlayback();
        return swallowKey;
    }
    appState.hook.stopKeyDown = false;
    if (!playbackRuns()) {
        removeKeyboardHook();
    }
    return swallowKey;
}

bool stopsPlayback(const platform::KeyRecord* key) {
    return appState.state != Recording && (playbackRuns() || appState.hook.stopKeyDown) &&
           (key->flags & platform::keyRecordInjected) == 0;
}

void captureKey(const platform::KeyRecord* record, platform::WParam message) {
    bool firstKey = !appState.recording.keysCaptured;
    if (firstKey) {
        appState.recording.recordCursor = appState.recording.macro.eventList;
    }
    if (appState.recording.recordCursor == nullptr) {
        return;
    }
    appendKeyEvent(record, message == msg::KeyUp);
    // A key that could not be stored stops the capture: keysCaptured tells whether anything was.
    if (firstKey && !appState.recording.captureStopped) {
        appState.recording.keysCaptured = true;
    }
}

} // namespace

// A running playback set what stops it when it started.
void stopRunningPlayback() {
    if (playbackRuns() && appState.playback.endCall != nullptr) {
        appState.playback.endCall();
    }
}

bool resolveHookEntries() {
    platform::Library library = platform::loadLibrary(hook::LibraryName);
    if (library == nullptr) {
        return false;
    }
    // The library stays loaded for the program's life: the hook entries live in it.
    appState.hook.nextHookEntry =
        reinterpret_cast<platform::NextHookEntry>(platform::findEntry(library, hook::NextEntryName));
    appState.hook.setHookEntry =
        reinterpret_cast<platform::SetHookEntry>(platform::findEntry(library, hook::SetEntryName));
    appState.hook.unhookEntry =
        reinterpret_cast<platform::UnhookEntry>(platform::findEntry(library, hook::UnhookEntryName));
    return appState.hook.nextHookEntry != nullptr && appState.hook.setHookEntry != nullptr &&
           appState.hook.unhookEntry != nullptr;
}

// One hook serves a playback and a recording that starts beside it: it is installed once.
bool installKeyboardHook() {
    if (appState.hook.hookHandle == nullptr) {
        appState.hook.hookHandle =
            appState.hook.setHookEntry(hook::LowLevelKeyboard, keyboardHookProc, nullptr, 0);
    }
    return appState.hook.hookHandle != nullptr;
}

void removeKeyboardHook() {
    if (appState.hook.hookHandle != nullptr) {
        appState.hook.unhookEntry(appState.hook.hookHandle);
    }
    appState.hook.hookHandle = nullptr;
}

platform::Result keyboardHookProc(int code, platform::WParam message, platform::LParam record) {
    if (code != hook::Action || (message != msg::KeyDown && message != msg::KeyUp)) {
        return passKeyOn(code, message, record);
    }
    const auto* key = reinterpret_cast<const platform::KeyRecord*>(record);
    // Keystrand's own keys, a playback's: never captured, never taken for the user's End.
    if (key->extraInfo == hook::OwnInjectionMark) {
        return passKeyOn(code, message, record);
    }
    if (key->keyCode == key::End) {
        if (stopsPlayback(key)) {
            return onStopKey(message);
        }
        // An End that a program injected while a playback runs, the playback's own included, stops nothing.
        if (appState.state != Recording && playbackRuns()) {
            return passKeyOn(code, message, record);
        }
        return onEndKey(message);
    }
    // A key code of 0 would read as the list's end record and cut every key after it from the macro.
    if (!appState.recording.captureStopped && key->keyCode != 0) {
        captureKey(key, message);
    }
    return passKeyOn(code, message, record);
}

void appendKeyEvent(const platform::KeyRecord* record, bool release) {
    std::uint32_t now = platform::tickCount();
    // The next end record comes first: if memory has run out the cursor stays the end record.
    auto* endRecord = newRecord<MacroEvent>();
    if (endRecord == nullptr) {
        appState.recording.captureStopped = true;
        return;
    }
    MacroEvent* event = appState.recording.recordCursor;
    if (appState.recording.recordStartTick != 0) {
        event->offsetMs = static_cast<std::int32_t>(now - appState.recording.recordStartTick);
    }
    event->keyCode = record->keyCode;
    event->scanCode = record->scanCode;
    event->extraInfo = record->extraInfo;
    event->flags = release ? key::ReleaseFlags : key::PressFlags;
    event->next = endRecord;
    appState.recording.recordCursor = endRecord;
}
