#include "keyboard/hook.h"

#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "shell/app_state.h"
#include "shell/memory.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr platform::Result swallowKey = 1;

// One row of the hook's decision: what must hold (Any: either) and what follows. The first row that fits
// decides.
enum class When : std::uint8_t { No, Yes, Any };

struct HookRow {
    When ownMark = When::Any;
    When injected = When::Any;
    When isEnd = When::Any;
    When isKey = When::Any; // a key code other than 0, which would read as a list's end record
    When down = When::Any;
    When recording = When::Any;
    When capturing = When::Any;
    When playbackRuns = When::Any;
    When stopDecided = When::Any;
    When endHeld = When::Any;
    When endIsHotKey = When::Any;
    When endNoted = When::Any;
    When isCharacter = When::Any;
    HookDecision decision = HookDecision::PassOn;
};

using enum When;
using enum HookDecision;

constexpr HookRow hookTable[] = {
    // Keystrand's own keys, a playback's: never captured, never taken for the user's End.
    {.ownMark = Yes, .decision = PassOn},
    // The user's End stops a running playback at its press; neither its press nor its release reaches a
    // program.
    {.injected = No,
     .isEnd = Yes,
     .down = Yes,
     .recording = No,
     .playbackRuns = Yes,
     .stopDecided = No,
     .decision = StopPlayback},
    {.injected = No, .isEnd = Yes, .down = Yes, .recording = No, .playbackRuns = Yes, .decision = Swallow},
    {.injected = No, .isEnd = Yes, .down = Yes, .recording = No, .endHeld = Yes, .decision = Swallow},
    {.injected = No,
     .isEnd = Yes,
     .down = No,
     .recording = No,
     .playbackRuns = Yes,
     .decision = EndStopReleased},
    {.injected = No, .isEnd = Yes, .down = No, .recording = No, .endHeld = Yes, .decision = EndStopReleased},
    // An End that a program injected while a playback runs, the playback's own included, stops nothing.
    {.injected = Yes, .isEnd = Yes, .recording = No, .playbackRuns = Yes, .decision = PassOn},
    // Where End is the recording's hot key its press goes on to it, which ends the recording; a release
    // that finds the recording still running ends it (the hot key was taken by another program with those
    // modifiers, say). Both go on: the press went on, and a release kept back would leave it down.
    {.isEnd = Yes, .down = Yes, .recording = Yes, .endIsHotKey = Yes, .decision = PassOn},
    {.isEnd = Yes, .down = No, .recording = Yes, .endIsHotKey = Yes, .endNoted = No, .decision = EndRecordingPassOn},
    {.isEnd = Yes, .recording = Yes, .endIsHotKey = Yes, .decision = PassOn},
    // Releasing End ends the recording; its press reaches nothing. So until the recording's finish has run:
    // a second release posts a second finish, which finds nothing left to do.
    {.isEnd = Yes, .down = Yes, .recording = Yes, .decision = Swallow},
    {.isEnd = Yes, .down = No, .recording = Yes, .decision = EndRecording},
    {.capturing = Yes, .isCharacter = Yes, .decision = SkipCharacter},
    {.isKey = Yes, .capturing = Yes, .decision = Capture},
    {.decision = PassOn},
};

bool fits(When when, bool value) {
    return when == Any || (when == Yes) == value;
}

bool fits(const HookRow& row, const KeySituation& s) {
    return fits(row.ownMark, s.ownMark) && fits(row.injected, s.injected) &&
           fits(row.isEnd, s.key == KeyKind::End) && fits(row.isKey, s.key != KeyKind::NoKey) &&
           fits(row.down, s.down) && fits(row.recording, s.recording) && fits(row.capturing, s.capturing) &&
           fits(row.playbackRuns, s.playbackRuns) && fits(row.stopDecided, s.stopDecided) &&
           fits(row.endHeld, s.endHeld) && fits(row.endIsHotKey, s.endIsHotKey) &&
           fits(row.endNoted, s.endNoted) && fits(row.isCharacter, s.key == KeyKind::Character);
}

platform::Result passKeyOn(int code, platform::WParam message, platform::LParam record) {
    return appState.hook.nextHookEntry(appState.hook.hookHandle, code, message, record);
}

KeySituation situationOf(const platform::KeyRecord& key, platform::WParam message) {
    KeySituation s;
    s.ownMark = key.extraInfo == hook::OwnInjectionMark;
    s.injected = (key.flags & platform::keyRecordInjected) != 0;
    s.key = key.keyCode == key::End      ? KeyKind::End
            : key.keyCode == 0           ? KeyKind::NoKey
            : key.keyCode == key::Packet ? KeyKind::Character
                                         : KeyKind::Other;
    s.down = message == msg::KeyDown;
    s.recording = appState.state == Recording || appState.recording.finishPending;
    s.capturing = !appState.recording.captureStopped;
    s.playbackRuns = playbackUnderWay();
    s.stopDecided = playbackStopDecided();
    s.endHeld = appState.hook.stopKeyDown;
    s.endIsHotKey = appState.recording.endIsHotKey;
    s.endNoted = appState.recording.finishPending;
    return s;
}

void appendKeyEvent(const platform::KeyRecord* record, bool release) {
    // The key's own moment: a key decided late keeps its place in time.
    std::uint32_t now = record->time;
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

// The stop is noted for the playback that runs now and told to the main window, which releases what the
// playback holds and ends it. Every tick and every injection looks at the note first.
void notePlaybackStop() {
    appState.hook.stopKeyDown = true;
    appState.hook.stoppedGeneration = appState.playback.generation;
    platform::postMessage(appState.mainWindow, msg::Command, cmd::EndStoppedPlayback,
                          static_cast<platform::LParam>(appState.playback.generation));
}

void noteStopKeyReleased() {
    appState.hook.stopKeyDown = false;
    platform::postMessage(appState.mainWindow, msg::Command, cmd::HookMayGo, 0);
}

// Every captured key still down gets its release at End's moment, the last pressed first, so that a saved
// macro leaves nothing down. A code above 255 is no key.
void releaseCapturedKeysStillDown(std::uint32_t endMoment) {
    if (!appState.recording.keysCaptured || appState.recording.captureStopped) {
        return;
    }
    std::uint8_t down[key::CodeCount]{};
    std::uint8_t* last = down;
    for (const MacroEvent* e = appState.recording.macro.eventList;
         e != nullptr && e != appState.recording.recordCursor; e = e->next) {
        if (e->keyCode >= static_cast<std::uint32_t>(key::CodeCount)) {
            continue;
        }
        auto code = static_cast<std::uint8_t>(e->keyCode);
        std::uint8_t* found = std::find(down, last, code);
        bool release = (e->flags & key::ReleaseFlags) != 0;
        if (release && found != last) {
            last = std::copy(found + 1, last, found);
        } else if (!release && found == last) {
            *last++ = code;
        }
    }
    while (last != down) {
        --last;
        platform::KeyRecord release{*last, 0, 0, endMoment, 0};
        appendKeyEvent(&release, true);
    }
}

// Nothing more is captured; the finishing work (the save) runs later from the main window's queue.
void noteRecordingEnd(const platform::KeyRecord& endRelease) {
    releaseCapturedKeysStillDown(endRelease.time);
    appState.recording.captureStopped = true;
    appState.recording.finishPending = true;
    // A second release before the finish has run finds the recording ended already.
    if (appState.state == Recording) {
        enterState(StateEvent::RecordingEnded);
    }
    platform::postMessage(appState.mainWindow, msg::Command, cmd::RecordingFinished,
                          appState.recording.keysCaptured ? 1 : 0);
    appState.recording.keysCaptured = false;
}

} // namespace

HookDecision decideKey(const KeySituation& situation) {
    const HookRow* row = std::find_if(std::begin(hookTable), std::end(hookTable),
                                      [&](const HookRow& r) { return fits(r, situation); });
    return row != std::end(hookTable) ? row->decision : PassOn;
}

bool playbackStopDecided() {
    return playbackUnderWay() && appState.hook.stoppedGeneration == appState.playback.generation;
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

void removeKeyboardHookUnlessNeeded() {
    if (appState.state != Recording && !appState.hook.stopKeyDown && !playbackUnderWay()) {
        removeKeyboardHook();
    }
}

// The hook decides, notes and posts; it never waits, brings a window forward, injects or shows anything:
// the main thread acts on what it posted.
platform::Result keyboardHookProc(int code, platform::WParam message, platform::LParam record) {
    if (code != hook::Action || (message != msg::KeyDown && message != msg::KeyUp)) {
        return passKeyOn(code, message, record);
    }
    const auto* key = reinterpret_cast<const platform::KeyRecord*>(record);
    switch (decideKey(situationOf(*key, message))) {
    case PassOn: return passKeyOn(code, message, record);
    case Capture: captureKey(key, message); return passKeyOn(code, message, record);
    case Swallow: return swallowKey;
    case StopPlayback: notePlaybackStop(); return swallowKey;
    case EndStopReleased: noteStopKeyReleased(); return swallowKey;
    case EndRecording: noteRecordingEnd(*key); return swallowKey;
    case EndRecordingPassOn: noteRecordingEnd(*key); return passKeyOn(code, message, record);
    case SkipCharacter: ++appState.recording.charactersSkipped; return passKeyOn(code, message, record);
    }
    return passKeyOn(code, message, record);
}

void endRecordingNow() {
    if (appState.state == Recording && !appState.recording.captureStopped) {
        platform::KeyRecord endRelease{key::End, 0, 0, platform::tickCount(), 0};
        noteRecordingEnd(endRelease);
    }
}

