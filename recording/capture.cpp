#include "recording/capture.h"

#include "platform/numbers.h"
#include "platform/services.h"
#include "recording/recording.h"
#include "shell/app_state.h"
#include "shell/memory.h"

namespace {

constexpr platform::Result swallowKey = 1;

platform::Result passKeyOn(int code, platform::WParam message, platform::LParam record) {
    return appState.nextHookEntry(appState.hookHandle, code, message, record);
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
        appState.stopKeyDown = 1;
        stopRunningPlayback();
        return swallowKey;
    }
    appState.stopKeyDown = 0;
    if (!playbackRuns()) {
        removeKeyboardHook();
    }
    return swallowKey;
}

bool stopsPlayback(const platform::KeyRecord* key) {
    return appState.state != Recording && (playbackRuns() || appState.stopKeyDown != 0) &&
           (key->flags & platform::keyRecordInjected) == 0;
}

void captureKey(const platform::KeyRecord* record, platform::WParam message) {
    bool firstKey = appState.keysCaptured == 0;
    if (firstKey) {
        appState.recordCursor = appState.recording.eventList;
    }
    if (appState.recordCursor == nullptr) {
        return;
    }
    appendKeyEvent(record, message == msg::KeyUp);
    // A key that could not be stored stops the capture: keysCaptured tells whether anything was.
    if (firstKey && appState.captureStopped == 0) {
        appState.keysCaptured = 1;
    }
}

} // namespace

// A running playback set what stops it when it started.
void stopRunningPlayback() {
    if (playbackRuns() && appState.playbackEndCall != nullptr) {
        appState.playbackEndCall();
    }
}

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

// One hook serves a playback and a recording that starts beside it: it is installed once.
bool installKeyboardHook() {
    if (appState.hookHandle == nullptr) {
        appState.hookHandle = appState.setHookEntry(hook::LowLevelKeyboard, keyboardHookProc, nullptr, 0);
    }
    return appState.hookHandle != nullptr;
}

void removeKeyboardHook() {
    if (appState.hookHandle != nullptr) {
        appState.unhookEntry(appState.hookHandle);
    }
    appState.hookHandle = nullptr;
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
    if (appState.captureStopped == 0 && key->keyCode != 0) {
        captureKey(key, message);
    }
    return passKeyOn(code, message, record);
}

void appendKeyEvent(const platform::KeyRecord* record, bool release) {
    std::uint32_t now = platform::tickCount();
    // The next end record comes first: if memory has run out the cursor stays the end record.
    auto* endRecord = newRecord<MacroEvent>();
    if (endRecord == nullptr) {
        appState.captureStopped = 1;
        return;
    }
    MacroEvent* event = appState.recordCursor;
    if (appState.recordStartTick != 0) {
        event->offsetMs = static_cast<std::int32_t>(now - appState.recordStartTick);
    }
    event->keyCode = record->keyCode;
    event->scanCode = record->scanCode;
    event->extraInfo = record->extraInfo;
    event->flags = release ? key::ReleaseFlags : key::PressFlags;
    event->next = endRecord;
    appState.recordCursor = endRecord;
}
