// The one program-wide state record. Every part of the program keeps its fields here.
#pragma once

#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/types.h"
#include "shell/macro.h"

#include <cstdint>

enum class ApplicationState : std::int32_t {
    Idle = 0,
    Playing = 1,
    ChoosingTarget = 2,
    Recording = 3,
};
using enum ApplicationState;

// What moves the state; enterState finds the change in one table.
enum class StateEvent : std::uint8_t {
    WindowMade,         // the main window's creation
    RecordAsked,        // Record: the picker opens
    PickerClosed,       // the picker ended without a program
    ProgramChosen,      // the picker's program started: its keys are recorded
    RecordingEnded,     // End, or the state icon's click
    RecordingAbandoned, // no hook to record with
    PlayArrived,        // a Play abandons the picker or the recording
    PlaybackStarts,     // a Play begins a playback, in place of one that runs
    PlaybackEnded,      // played to its end, stopped, or refused before its first key
};

// The keyboard hook, which a recording and a playback share. Written by keyboard/'s hook.
struct HookState {
    platform::SetHookEntry setHookEntry = nullptr;
    platform::NextHookEntry nextHookEntry = nullptr;
    platform::UnhookEntry unhookEntry = nullptr;
    platform::Hook hookHandle = nullptr;
    bool stopKeyDown = false; // End stopped a playback; its release is still to come
    // The playback (by its generation) that the user's End stopped: from then on none of its keys goes out.
    std::uint32_t stoppedGeneration = 0;
};

// The recording: the picker, the capture, the save. Written by recording/; the captured list and its
// cursor, and the end of the capture, by keyboard/'s hook.
struct RecordingState {
    platform::Window pickerMenuBar = nullptr;
    platform::Window locationList = nullptr;
    platform::Window locationSpinner = nullptr;
    platform::Window programList = nullptr;
    platform::Window programSpinner = nullptr;
    MacroRecord macro;
    bool captureStopped = true;
    bool keysCaptured = false;
    MacroEvent* recordCursor = nullptr;
    std::uint32_t recordStartTick = 0;
    platform::Window cooperatingWindow = nullptr;
    bool finishPending = false;   // End ended the recording; its finish has not run yet
    bool endIsHotKey = false;     // End is registered as the recording's hot key
    std::int32_t charactersSkipped = 0; // typed characters that carried no key, which a macro cannot hold
};

// The library's dialogs: save, choose, delete. Written by library/.
struct DialogState {
    platform::Window saveMenuBar = nullptr;
    platform::Window nameEdit = nullptr;
    platform::Window chooseMenuBar = nullptr;
    platform::Window deleteMenuBar = nullptr;
    platform::Window macroList = nullptr;
};

// The keys that a playback may hold down at once.
inline constexpr std::int32_t playbackHeldKeyCapacity = 256;

// The playback: its macro, a cursor per macro format, and the schedule they keep. Written by playback/.
struct PlaybackState {
    MacroRecord macro;
    MacroEvent* eventCursor = nullptr;
    MacroKeyStroke* strokeCursor = nullptr;
    std::uint32_t playbackStartTick = 0;
    std::int32_t strokeDueMs = 0; // running sum of format-1 delays
    // Keys that the playback pressed and has not released, oldest first: a playback that stops before its
    // end releases them, newest first, so that no key stays down in the target program.
    std::uint16_t heldKeys[playbackHeldKeyCapacity]{};
    std::int32_t heldKeyCount = 0;
    platform::Window heldKeysWindow = nullptr; // in front when the last of them was pressed
    // The window that the tick's look found in front: the next key goes to it, or not at all.
    platform::Window frontForKeys = nullptr;
    // The played macro's file, for what the state icon says.
    wchar_t macroPath[file::PathCapacity]{};
    bool autoExitPending = false; // the auto-exit pause runs
    // The program that the playback launched, watched until its window is in front; none for a macro
    // without a target, whose keys go to whatever is in front but Keystrand.
    platform::LaunchWatch launchWatch = nullptr;
    std::uint32_t launchTick = 0;
    platform::Window frontAtLaunch = nullptr; // in front right before the launch
    bool ownFrontAtLaunch = false;            // and it was Keystrand's own
    std::int32_t dialogsAtLaunch = 0;         // Keystrand's dialogs and notices open at the launch
    std::int32_t noticesAtLaunch = 0;
    bool targetCameToFront = false; // from then on the schedule is fixed and the program must stay in front
    bool waitedForTarget = false;   // it was not in front when its first key fell due
    bool mainWindowSteppedBack = false; // hidden so that a macro without a target types into what is behind
    // A stopped playback ends at the next tick: the notice that says why (0: none), and the window that was
    // in front before the held keys went back to their program for their release.
    std::uint32_t finishNotice = 0;
    bool finishNoticeNamesTarget = false;
    platform::Window frontAfterRelease = nullptr;
    // Counts the playbacks started: a stop that the hook decided names the playback it was for.
    std::uint32_t generation = 0;
    bool bracketOpen = false; // the phone was told that a playback began, and not yet that it ended
};

// Macro paths that later starts of Keystrand handed over, and the start's own, oldest first: each Play that
// a start posted plays the path that it named, whatever came after it. Written by library/'s settings.
inline constexpr std::int32_t handOverQueueCapacity = 8;
struct HandOverState {
    wchar_t paths[handOverQueueCapacity][file::PathCapacity]{};
    std::int32_t first = 0;
    std::int32_t count = 0;
};

// The About page. Written by about/.
struct AboutState {
    platform::Window aboutMenuBar = nullptr;
};

struct AppState {
    // Start-up and the main window, written by app/ (a playback that ends clears autoPlayAndExit); the state
    // itself changes only through enterState.
    platform::Module instance = nullptr;
    platform::Module stringModule = nullptr;
    platform::Window mainWindow = nullptr;
    wchar_t* appTitle = nullptr;
    wchar_t* textBuffer = nullptr; // textBufferCapacity units
    bool autoPlayAndExit = false;
    bool chineseUi = false;
    bool wideScreen = false;
    bool largeScreen = false;
    ApplicationState state = Idle;
    // Modal dialogs and message boxes open now, counted by shell/'s frame and notices, and the menu that the
    // shell says is open; an auto-play run does not close under them.
    std::int32_t dialogsOpen = 0;
    std::int32_t noticesOpen = 0;
    std::int32_t menusOpen = 0; // the main window's popup, told by the shell
    platform::ShellActivateInfo activateInfo{};
    platform::Icon stateIcons[resource::StateIconCount]{};
    platform::Bitmap mainBitmap = nullptr;

    HookState hook;
    RecordingState recording;
    DialogState dialogs;
    PlaybackState playback;
    AboutState about;
    HandOverState handOvers;
};

// Each simulated program runs on a thread of its own, so the simulated build keeps one record per thread.
#if defined(KEYSTRAND_STATE_PER_THREAD)
extern thread_local AppState appState;
#else
extern AppState appState;
#endif

// A playback runs: one of its cursors points at the next record.
bool playbackRuns();
// A Play has begun a playback that has not ended: it may still be launching its program, before its
// cursors are set.
bool playbackUnderWay();
// The one place where the application's state changes: the table's row for the state and the event gives
// the new state, which is traced. An event that no row allows for the state changes nothing and is traced
// as a fault. Gives the state after it.
ApplicationState enterState(StateEvent event);
// Where the state's icon is in stateIcons.
int stateIconIndex(ApplicationState state);
