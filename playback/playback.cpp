#include "playback/playback.h"

#include "keyboard/hook.h"
#include "keyboard/launch.h"
#include "library/macro_dialogs.h"
#include "library/macro_file.h"
#include "library/settings.h"
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "shell/app_state.h"
#include "shell/dialog_frame.h"
#include "shell/notices.h"
#include "shell/wide_text.h"

#include <algorithm>
#include <cstdint>

namespace {

// Each record falls due at the playback's start plus its recorded offset, so a late tick delays its own
// key only and never the keys after it. Tick counts wrap: only their signed difference counts.
std::int32_t msFromDue(std::int32_t dueOffsetMs) {
    std::uint32_t due = appState.playback.playbackStartTick + static_cast<std::uint32_t>(dueOffsetMs);
    return static_cast<std::int32_t>(due - platform::tickCount());
}

std::uint32_t msUntilDue(std::int32_t dueOffsetMs) {
    std::int32_t remaining = msFromDue(dueOffsetMs);
    return remaining > 0 ? static_cast<std::uint32_t>(remaining) : 0;
}

std::uint32_t msOverdue(std::int32_t dueOffsetMs) {
    std::int32_t remaining = msFromDue(dueOffsetMs);
    return remaining < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(remaining)) : 0;
}

void armTick(std::int32_t dueOffsetMs) {
    platform::setTimer(appState.mainWindow, timer::Playback, msUntilDue(dueOffsetMs),
                       platform::TimerPrecision::Exact);
}

// Every key that the playback injects carries Keystrand's mark, so that the hook passes it on untouched. A
// release goes out whatever is in front: a key left down would stay down for every program, and a lone
// release is no keystroke.
void injectRelease(std::uint16_t keyCode) {
    platform::InputRecord record{};
    record.type = hook::InputKeyboard;
    record.keyCode = keyCode;
    record.flags = key::ReleaseFlags;
    record.extraInfo = hook::OwnInjectionMark;
    platform::injectInput(nullptr, 1, &record, hook::InputRecordSize);
}

// Keeps heldKeys in step with one injected format-2 record, which went to front. A code that no key has
// (above 255, as a hand-made file may hold) is held all the same: End must release what was pressed.
void noteHeldKey(std::uint16_t keyCode, std::uint32_t flags, platform::Window front) {
    if (keyCode == 0) {
        return;
    }
    std::uint16_t* first = appState.playback.heldKeys;
    std::uint16_t* last = first + appState.playback.heldKeyCount;
    std::uint16_t* found = std::find(first, last, keyCode);
    bool release = (flags & key::ReleaseFlags) != 0;
    if (release && found != last) {
        std::copy(found + 1, last, found);
        --appState.playback.heldKeyCount;
    } else if (!release && found == last) {
        if (appState.playback.heldKeyCount == playbackHeldKeyCapacity) {
            injectRelease(keyCode); // no room to remember it: it goes up at once
            return;
        }
        *last = keyCode;
        ++appState.playback.heldKeyCount;
        appState.playback.heldKeysWindow = front;
    }
}

void releaseHeldKeys() {
    if (appState.playback.heldKeyCount == 0) {
        return;
    }
    // A key goes to the window in front: the releases go back to the program that got the presses.
    // Whatever had come forward meanwhile (Keystrand's own window, say) gets the front back once they have
    // landed, at the end of the playback. The releases go out even when the switch is refused.
    platform::Window front = platform::foregroundWindow();
    if (appState.playback.heldKeysWindow != nullptr && front != appState.playback.heldKeysWindow &&
        platform::setForegroundWindow(appState.playback.heldKeysWindow)) {
        appState.playback.frontAfterRelease = front;
    }
    while (appState.playback.heldKeyCount > 0) {
        --appState.playback.heldKeyCount;
        injectRelease(appState.playback.heldKeys[appState.playback.heldKeyCount]);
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
// Gives why nothing loaded, with the file's path, for the notice when nothing is there to play either.
MacroLoad loadPlayback(bool nameIsFullPath, const wchar_t* handedOver) {
    MacroLoad load{LoadOutcome::HoldsNoKeys, {}};
    wchar_t* stored =
        handedOver == nullptr ? readSetting(registry::KeyPath, registry::MacroFileValue) : nullptr;
    const wchar_t* name = handedOver != nullptr ? handedOver : stored;
    if (name == nullptr) {
        return load;
    }
    MacroRecord loaded;
    load = loadMacro(appState.mainWindow, name, nameIsFullPath, loaded);
    if (load.outcome == LoadOutcome::NoPath) {
        appendTextCut(load.path, file::PathCapacity, name);
    }
    if (stored != nullptr) {
        platform::release(stored);
    }
    if (!holdsKeys(loaded)) {
        releaseEvents(loaded);
        releaseStrokes(loaded);
        return load;
    }
    releasePlayback();
    appState.playback.macro = loaded;
    appState.playback.macroPath[0] = 0;
    appendTextCut(appState.playback.macroPath, file::PathCapacity, load.path);
    return load;
}

// A hand-edited format-1 file may hold a negative delay: it counts as none, so that no key comes before
// the one ahead of it has had its own delay.
std::int32_t strokeDelay(const MacroKeyStroke& stroke) {
    return stroke.delayMs > 0 ? stroke.delayMs : 0;
}

bool playsEvents() {
    return appState.playback.macro.macroFormat == macroformat::Events;
}

const wchar_t* playedTarget() {
    return playsEvents() ? appState.playback.macro.targetPath : appState.playback.macro.strokeTargetPath;
}

// When the record at the cursor falls due, from the playback's start.
std::int32_t cursorDueMs() {
    return playsEvents() ? appState.playback.eventCursor->offsetMs : appState.playback.strokeDueMs;
}

// An auto-play run closes one second after its macro, from a timer: a Play handed over meanwhile is
// handled in the pause and takes its place.
void startAutoExitPause() {
    if (!appState.autoPlayAndExit) {
        return;
    }
    platform::setForegroundWindow(appState.mainWindow);
    appState.playback.autoExitPending = true;
    platform::setTimer(appState.mainWindow, timer::AutoExit, playback::AutoExitDelayMs,
                       platform::TimerPrecision::Coarse);
}

// Gives true when the pause was running.
bool cancelAutoExitPause() {
    if (!appState.playback.autoExitPending) {
        return false;
    }
    platform::killTimer(appState.mainWindow, timer::AutoExit);
    appState.playback.autoExitPending = false;
    return true;
}

// The hook stays while a recording or the release of the user's End still needs it.
void removeHookUnlessNeeded() {
    if (appState.state != Recording && !appState.hook.stopKeyDown) {
        removeKeyboardHook();
    }
}

// A recording that started meanwhile keeps its own state and the hook.
void leavePlaying() {
    enterState(StateEvent::PlaybackEnded);
    removeHookUnlessNeeded();
}

// A macro without a target types into what is behind Keystrand: the main window stepped back for it and
// comes back when the playback ends.
void stepBack() {
    appState.playback.mainWindowSteppedBack = true;
    platform::showWindow(appState.mainWindow, show::Hide);
}

void stepForwardAgain() {
    if (appState.playback.mainWindowSteppedBack) {
        appState.playback.mainWindowSteppedBack = false;
        platform::showWindow(appState.mainWindow, show::Normal);
    }
}

void showNotice(const NoticeText& notice) {
    showMessage(appState.mainWindow, notice.text, msgbox::StopForeground);
}

// Nothing was started, nothing injected: the notice says why at once. The state is Idle before it shows,
// so that a Play handed over meanwhile plays on.
void refuseBeforeStart(std::uint32_t textId, const wchar_t* path = nullptr) {
    // Composed first: the path may be the macro's own, which goes with it.
    NoticeText notice = composeNotice(textId, path);
    releasePlayback();
    leavePlaying();
    stepForwardAgain();
    showNotice(notice);
    startAutoExitPause();
}

// Stops a started playback: nothing more is injected, what it holds is released and the hook goes now; the
// rest, and the notice that says why (noticeId, 0 for none), follow from the next tick, once the released
// keys have landed where they were aimed.
void stopAndFinishLater(std::uint32_t noticeId, bool noticeNamesTarget = false) {
    stopPlayback();
    leavePlaying();
    appState.playback.finishNotice = noticeId;
    appState.playback.finishNoticeNamesTarget = noticeNamesTarget;
    platform::setTimer(appState.mainWindow, timer::Playback, 0, platform::TimerPrecision::Exact);
}

// Nothing to play, neither loaded now nor left from an earlier Play: a file that holds no keys, or one
// that could not be read, named by its path.
void refuseEmptyMacro(const MacroLoad& load) {
    if (load.outcome == LoadOutcome::Loaded || load.outcome == LoadOutcome::HoldsNoKeys) {
        refuseBeforeStart(text::MacroHoldsNoKeys);
    } else {
        refuseBeforeStart(text::MacroUnreadable, load.path);
    }
}

void startPlayback(const MacroLoad& load) {
    MacroRecord& macro = appState.playback.macro;
    if (!holdsKeys(macro)) {
        refuseEmptyMacro(load);
        return;
    }
    const wchar_t* target = playedTarget();
    // A window that comes to the front after the launch, other than the program's, means that the user has
    // gone elsewhere, before the first key too.
    appState.playback.frontAtLaunch = platform::foregroundWindow();
    appState.playback.ownFrontAtLaunch = platform::ownsForeground();
    appState.playback.dialogsAtLaunch = appState.dialogsOpen;
    appState.playback.noticesAtLaunch = appState.noticesOpen;
    // The hook is in before the launch: the user's End stops the playback while its program starts, and
    // while it is waited for.
    installKeyboardHook();
    switch (launchMacroTarget(target, &appState.playback.launchWatch)) {
    case TargetLaunch::Started: break;
    case TargetLaunch::NoTarget: stepBack(); break;
    case TargetLaunch::OpensKeystrand: refuseBeforeStart(text::PlayedTargetOpensKeystrand); return;
    case TargetLaunch::DidNotStart: refuseBeforeStart(text::TargetDidNotStart, target); return;
    case TargetLaunch::CannotWatch: refuseBeforeStart(text::TargetNotInFront, target); return;
    }
    appState.playback.launchTick = platform::tickCount();
    // End may have come while the shell started the program: nothing of this playback is played.
    if (playbackStopDecided()) {
        stopAndFinishLater(0);
        return;
    }
    appState.playback.targetCameToFront = false;
    appState.playback.waitedForTarget = false;
    std::int32_t firstDueMs = 0;
    if (playsEvents()) {
        appState.playback.eventCursor = macro.eventList;
        firstDueMs = appState.playback.eventCursor->offsetMs;
    } else {
        appState.playback.strokeCursor = macro.strokeList;
        firstDueMs = strokeDelay(*appState.playback.strokeCursor);
        appState.playback.strokeDueMs = firstDueMs;
    }
    platform::playbackBracket(playback::BracketStart);
    appState.playback.bracketOpen = true;
    appState.playback.playbackStartTick = appState.playback.launchTick;
    // The first look at the program comes with the first key, or when the wait for it runs out.
    std::uint32_t firstLookMs = std::min(msUntilDue(firstDueMs), playback::FrontWaitLimitMs);
    platform::setTimer(appState.mainWindow, timer::Playback, firstLookMs, platform::TimerPrecision::Exact);
}

enum class Front {
    Ready,      // the program is in front: its keys may go
    Wait,       // it has not come yet; look again soon
    NeverCame,  // it did not come within the wait
    OutOfReach, // it is in front but takes no injected key
    Lost,       // it was in front and another program's window is now
    OwnWindow,  // it was in front and Keystrand's own window now is
    Nowhere,    // it was in front and no window is now: the front is changing hands
};

Front whereIsTarget() {
    platform::LaunchedProgram where = platform::LaunchedProgram::Starting;
    if (appState.playback.launchWatch != nullptr) {
        where = platform::launchedProgramState(appState.playback.launchWatch);
    } else if (!platform::ownsForeground()) {
        where = platform::LaunchedProgram::InFront;
    }
    if (where == platform::LaunchedProgram::InFront) {
        return Front::Ready;
    }
    if (where == platform::LaunchedProgram::OutOfReach) {
        return Front::OutOfReach;
    }
    if (appState.playback.targetCameToFront) {
        if (platform::foregroundWindow() == nullptr) {
            return Front::Nowhere;
        }
        return platform::ownsForeground() ? Front::OwnWindow : Front::Lost;
    }
    // Before its first key the rules of a running playback hold as soon as the user has gone elsewhere
    // since the launch: another program's window in front, Keystrand's over another program's, or a dialog
    // or notice of Keystrand's that was not open at the launch (About, Play, Delete). A window that may
    // still turn out to be the program's own is waited for; so is Keystrand's own window when it was in
    // front at the launch, or nothing was, as when an auto-play run starts.
    platform::Window front = platform::foregroundWindow();
    bool watched = where != platform::LaunchedProgram::Settling && appState.playback.launchWatch != nullptr;
    if (watched && platform::ownsForeground()) {
        bool openedSince = appState.dialogsOpen > appState.playback.dialogsAtLaunch ||
                           appState.noticesOpen > appState.playback.noticesAtLaunch;
        bool cameOverAnother = !appState.playback.ownFrontAtLaunch &&
                               appState.playback.frontAtLaunch != nullptr &&
                               front != appState.playback.frontAtLaunch;
        if (openedSince || cameOverAnother) {
            return Front::OwnWindow;
        }
    } else if (watched && front != nullptr && front != appState.playback.frontAtLaunch) {
        return Front::Lost;
    }
    std::uint32_t waited = platform::tickCount() - appState.playback.launchTick;
    return waited >= playback::FrontWaitLimitMs ? Front::NeverCame : Front::Wait;
}

void lookAgainSoon() {
    appState.playback.waitedForTarget = true;
    std::uint32_t waited = platform::tickCount() - appState.playback.launchTick;
    std::uint32_t left = waited < playback::FrontWaitLimitMs ? playback::FrontWaitLimitMs - waited : 0;
    platform::setTimer(appState.mainWindow, timer::Playback, std::min(playback::FrontPollMs, left),
                       platform::TimerPrecision::Exact);
}

// No window in front is a moment while the front changes hands (a window losing the activation before the
// next one has it): no key goes, the playback looks again, and no window for longer than a stall is the
// program gone from the front.
void waitForAWindowInFront() {
    if (msOverdue(cursorDueMs()) > playback::StallLimitMs) {
        stopAndFinishLater(text::TargetLeftFront);
    } else {
        platform::setTimer(appState.mainWindow, timer::Playback, playback::FrontPollMs,
                           platform::TimerPrecision::Exact);
    }
}

// Keystrand came to the front during the playback: the user has taken over. It stops as End stops it,
// and an auto-play run stays open.
void giveWayToKeystrand() {
    appState.autoPlayAndExit = false;
    stopAndFinishLater(0);
}

// Gives true when the record at the cursor may be injected now. Its program must be in front; the first
// time it is, a late program moves the whole schedule by its lateness, so that the keys keep their spacing.
bool targetTakesKeyNow() {
    switch (whereIsTarget()) {
    case Front::Ready: break;
    case Front::Wait: lookAgainSoon(); return false;
    case Front::NeverCame: stopAndFinishLater(text::TargetNotInFront, true); return false;
    case Front::OutOfReach: stopAndFinishLater(text::TargetOutranksKeystrand); return false;
    case Front::Lost: stopAndFinishLater(text::TargetLeftFront); return false;
    case Front::OwnWindow: giveWayToKeystrand(); return false;
    case Front::Nowhere: waitForAWindowInFront(); return false;
    }
    // The key goes to the window found in front now, or to none: the injection looks again. No window in
    // front takes no key.
    appState.playback.frontForKeys = platform::foregroundWindow();
    if (appState.playback.frontForKeys == nullptr) {
        waitForAWindowInFront();
        return false;
    }
    if (appState.playback.targetCameToFront) {
        // A machine that stalled (a sleep that was never announced, a long freeze) finds every key due
        // meanwhile overdue: they would all go out at once, into whatever is in front by then.
        if (msOverdue(cursorDueMs()) > playback::StallLimitMs) {
            stopAndFinishLater(text::PlaybackStalled);
            return false;
        }
        return true;
    }
    appState.playback.targetCameToFront = true;
    std::int32_t dueMs = cursorDueMs();
    if (msUntilDue(dueMs) > 0) {
        armTick(dueMs);
        return false;
    }
    // In front when its first key fell due: the keys keep their offsets from the launch. Only a wait for the
    // program moves them: the playback starts that much later.
    if (appState.playback.waitedForTarget) {
        appState.playback.playbackStartTick = platform::tickCount() - static_cast<std::uint32_t>(dueMs);
    }
    return true;
}

// Into the window that the tick found in front, or nowhere.
platform::Injection injectEvent(const MacroEvent& event) {
    platform::InputRecord record{};
    record.type = hook::InputKeyboard;
    record.keyCode = static_cast<std::uint16_t>(event.keyCode);
    record.scanCode = static_cast<std::uint16_t>(event.scanCode);
    record.flags = event.flags;
    record.time = event.time;
    record.extraInfo = hook::OwnInjectionMark;
    platform::Window front = appState.playback.frontForKeys;
    platform::Injection injected = platform::injectInput(front, 1, &record, hook::InputRecordSize);
    if (injected == platform::Injection::Sent) {
        noteHeldKey(record.keyCode, record.flags, front);
    }
    return injected;
}

enum class Tick { More, Finished, Refused, Stopped, FrontChanged };

// The hook may have run inside the injection: a stop that it decided there holds from that moment, and the
// cursor stays where it was.
Tick playEventTick() {
    MacroEvent* event = appState.playback.eventCursor;
    platform::Injection injected = injectEvent(*event);
    if (playbackStopDecided()) {
        return Tick::Stopped;
    }
    if (injected == platform::Injection::FrontChanged) {
        return Tick::FrontChanged;
    }
    if (injected == platform::Injection::Refused) {
        return Tick::Refused;
    }
    MacroEvent* next = event->next;
    appState.playback.eventCursor = next;
    // Checked after the injection: a macro whose first record is the end record still injects it once.
    if (next != nullptr && next->keyCode != 0) {
        armTick(next->offsetMs);
        return Tick::More;
    }
    // Played to its end: whatever the macro left down (an old or hand-made file) is released too, so that
    // no key stays down in its program.
    releaseHeldKeys();
    leavePlaying();
    appState.playback.eventCursor = nullptr;
    releaseEvents(appState.playback.macro);
    return Tick::Finished;
}

Tick playStrokeTick() {
    MacroKeyStroke* stroke = appState.playback.strokeCursor;
    platform::Injection pressed = platform::injectKeyEvent(appState.playback.frontForKeys, stroke->keyCode, 0,
                                                           key::PressFlags, hook::OwnInjectionMark);
    // The release goes out even when End stopped the playback meanwhile: no key of it stays down.
    if (pressed == platform::Injection::Sent) {
        platform::injectKeyEvent(nullptr, stroke->keyCode, 0, key::ReleaseFlags, hook::OwnInjectionMark);
    }
    if (playbackStopDecided()) {
        return Tick::Stopped;
    }
    if (pressed == platform::Injection::FrontChanged) {
        return Tick::FrontChanged;
    }
    MacroKeyStroke* next = stroke->next;
    appState.playback.strokeCursor = next;
    if (next != nullptr && next->keyCode != 0) {
        // Summed modulo 2^32, like the tick count it is added to.
        appState.playback.strokeDueMs =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(appState.playback.strokeDueMs) +
                                      static_cast<std::uint32_t>(strokeDelay(*next)));
        armTick(appState.playback.strokeDueMs);
        return Tick::More;
    }
    leavePlaying();
    appState.playback.strokeCursor = nullptr;
    releaseStrokes(appState.playback.macro);
    return Tick::Finished;
}

void endLaunchWatch() {
    if (appState.playback.launchWatch != nullptr) {
        platform::endLaunchWatch(appState.playback.launchWatch);
        appState.playback.launchWatch = nullptr;
    }
}

// The end of every started playback, played to its end or stopped. The end bracket lets the last keys land
// before anything else comes forward.
void closeBracket() {
    if (appState.playback.bracketOpen) {
        appState.playback.bracketOpen = false;
        platform::playbackBracket(playback::BracketEnd);
    }
}

void finishPlayback(const NoticeText* notice) {
    endLaunchWatch();
    closeBracket();
    if (appState.playback.frontAfterRelease != nullptr) {
        platform::setForegroundWindow(appState.playback.frontAfterRelease);
        appState.playback.frontAfterRelease = nullptr;
    }
    stepForwardAgain();
    if (notice != nullptr) {
        showNotice(*notice);
    }
    startAutoExitPause();
}

// A stopped playback's list is still there, its cursor gone: its end comes now.
bool finishStoppedPlayback() {
    if (playbackRuns() ||
        (appState.playback.macro.eventList == nullptr && appState.playback.macro.strokeList == nullptr)) {
        return false;
    }
    std::uint32_t noticeId = appState.playback.finishNotice;
    appState.playback.finishNotice = 0;
    // Composed first: the path may be the macro's own, which goes with its lists.
    NoticeText notice{};
    if (noticeId != 0) {
        notice =
            composeNotice(noticeId, appState.playback.finishNoticeNamesTarget ? playedTarget() : nullptr);
    }
    releaseEvents(appState.playback.macro);
    releaseStrokes(appState.playback.macro);
    finishPlayback(noticeId != 0 ? &notice : nullptr);
    return true;
}

} // namespace

void stopPlayback() {
    if (appState.playback.eventCursor != nullptr || appState.playback.strokeCursor != nullptr) {
        platform::killTimer(appState.mainWindow, timer::Playback);
    }
    appState.playback.eventCursor = nullptr;
    appState.playback.strokeCursor = nullptr;
    releaseHeldKeys();
}

void releasePlayback() {
    stopPlayback();
    endLaunchWatch();
    releaseEvents(appState.playback.macro);
    releaseStrokes(appState.playback.macro);
}

// The end bracket, which gives the released keys a moment to be fetched where they were aimed, and the
// main window's coming forward follow from the next tick.
void endPlaybackByUser() {
    if (playbackRuns()) {
        stopAndFinishLater(0);
    }
}

void endPlaybackStoppedByHook(platform::LParam generation) {
    if (static_cast<std::uint32_t>(generation) == appState.playback.generation) {
        endPlaybackByUser();
    }
}

void interruptPlayback() {
    if (playbackRuns()) {
        stopAndFinishLater(text::HostInterruptedPlayback);
    }
}

bool notePlayRequest(platform::LParam second, wchar_t* handedOver) {
    bool storedFile = second == cmd::PlayStoredFile;
    // A Play that a start posted takes the path it handed over, even when it is not played.
    bool hasHandedOver = storedFile && takeHandedOverPath(handedOver);
    // A Play handed over in the auto-exit pause plays, and the run closes a second after it. A Play from
    // the menu, or one that meets a recording, means that the user has taken over: the program stays.
    bool pauseRan = cancelAutoExitPause();
    if (!storedFile || (pauseRan && appState.state == Recording)) {
        appState.autoPlayAndExit = false;
    }
    return hasHandedOver;
}

void playCommand(platform::LParam second, const wchar_t* handedOver) {
    bool storedFile = second == cmd::PlayStoredFile;
    if (!storedFile && runModalDialog(appState.mainWindow, chooseDialogProc) == 0) {
        return;
    }
    // The playback under way gives way to this one, even when this one only plays it again, and ends as End
    // ends it before anything of this one is launched: its held keys go back to its program, and its end
    // bracket lets them land there. Its program keeps the front until this one's program takes it; the
    // hook stays for this one.
    // From here on the user's End stops this playback, even while the one before it is still ending.
    ++appState.playback.generation;
    stopPlayback();
    appState.playback.finishNotice = 0;
    appState.playback.frontAfterRelease = nullptr;
    endLaunchWatch();
    closeBracket();
    stepForwardAgain();
    enterState(StateEvent::PlaybackStarts);
    MacroLoad load = loadPlayback(storedFile, storedFile ? handedOver : nullptr);
    startPlayback(load);
}

PlaybackProgress playbackProgress() {
    PlaybackProgress progress{false, false, 0};
    const MacroRecord& macro = appState.playback.macro;
    bool atFirst =
        playsEvents()
            ? appState.playback.eventCursor != nullptr && appState.playback.eventCursor == macro.eventList
            : appState.playback.strokeCursor != nullptr && appState.playback.strokeCursor == macro.strokeList;
    if (!atFirst) {
        return progress;
    }
    progress.beforeFirstKey = true;
    progress.msToFirstKey = msUntilDue(cursorDueMs());
    progress.waitsForProgram = progress.msToFirstKey == 0 && !appState.playback.targetCameToFront;
    return progress;
}

void playbackTick() {
    platform::killTimer(appState.mainWindow, timer::Playback);
    if (finishStoppedPlayback() || !playbackRuns()) {
        return;
    }
    // The hook's command to end it may still be on its way: the tick ends it now.
    if (playbackStopDecided()) {
        endPlaybackByUser();
        return;
    }
    if (!targetTakesKeyNow()) {
        return;
    }
    switch (playsEvents() ? playEventTick() : playStrokeTick()) {
    case Tick::More: return;
    case Tick::Finished: finishPlayback(nullptr); return;
    case Tick::Refused: stopAndFinishLater(text::KeyRefused); return;
    case Tick::Stopped: endPlaybackByUser(); return;
    // Another window came forward after the look: the next look says whose it is.
    case Tick::FrontChanged:
        platform::setTimer(appState.mainWindow, timer::Playback, 0, platform::TimerPrecision::Exact);
        return;
    }
}

void autoExitTick() {
    cancelAutoExitPause();
    if (!appState.autoPlayAndExit) {
        return;
    }
    // A recording, the picker, a dialog, a notice or the menu: the user has taken over, and the run ends
    // here.
    if (appState.state != Idle || appState.dialogsOpen != 0 || appState.noticesOpen != 0 ||
        appState.menusOpen != 0) {
        appState.autoPlayAndExit = false;
        return;
    }
    platform::postMessage(appState.mainWindow, msg::Close, 0, 0);
}
