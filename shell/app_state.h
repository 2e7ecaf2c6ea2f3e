// The one program-wide state record. Every part of the program keeps its fields here.
#pragma once

#include "platform/numbers.h"
#include "platform/types.h"
#include "shell/macro.h"

#include <cstdint>

enum ApplicationState : std::int32_t {
    Idle = 0,
    Playing = 1,
    ChoosingTarget = 2,
    Recording = 3,
};

struct AppState {
    // Start-up and the main window
    platform::Module instance = nullptr;
    platform::Module stringModule = nullptr;
    platform::Window mainWindow = nullptr;
    wchar_t* appTitle = nullptr;
    wchar_t* textBuffer = nullptr; // textBufferCapacity units
    std::int32_t autoPlayAndExit = 0;
    std::int32_t chineseUi = 0;
    std::int32_t wideScreen = 0;
    std::int32_t largeScreen = 0;
    std::int32_t state = Idle;
    // Modal dialogs and message boxes open now; an auto-play run does not close under them.
    std::int32_t dialogsOpen = 0;
    std::int32_t noticesOpen = 0;
    platform::ShellActivateInfo activateInfo{};
    platform::Icon stateIcons[resource::StateIconCount]{};
    platform::Bitmap mainBitmap = nullptr;

    // The keyboard hook, which a recording and a playback share
    platform::SetHookEntry setHookEntry = nullptr;
    platform::NextHookEntry nextHookEntry = nullptr;
    platform::UnhookEntry unhookEntry = nullptr;
    platform::Hook hookHandle = nullptr;
    std::int32_t stopKeyDown = 0; // End stopped a playback; its release is still to come
    // What the user's End calls to stop a running playback. The playback sets it when it starts, so that the
    // hook, which sits below the playback, stops it within the same call.
    void (*playbackEndCall)() = nullptr;

    // The recording: the picker, the capture, the save
    platform::Window pickerMenuBar = nullptr;
    platform::Window locationList = nullptr;
    platform::Window locationSpinner = nullptr;
    platform::Window programList = nullptr;
    platform::Window programSpinner = nullptr;
    MacroRecord recording;
    std::int32_t captureStopped = 1;
    std::int32_t keysCaptured = 0;
    MacroEvent* recordCursor = nullptr;
    std::uint32_t recordStartTick = 0;
    platform::Window cooperatingWindow = nullptr;
    std::int32_t savingRecording = 0; // the save dialog of a finished recording is open

    // The library's dialogs: save, choose, delete
    platform::Window saveMenuBar = nullptr;
    platform::Window nameEdit = nullptr;
    platform::Window chooseMenuBar = nullptr;
    platform::Window deleteMenuBar = nullptr;
    platform::Window macroList = nullptr;

    // The playback: its macro, a cursor per macro format, and the schedule they keep
    MacroRecord playback;
    MacroEvent* eventCursor = nullptr;
    MacroKeyStroke* strokeCursor = nullptr;
    std::uint32_t playbackStartTick = 0;
    std::int32_t strokeDueMs = 0; // running sum of format-1 delays
    // Keys that the playback pressed and has not released, oldest first: a playback that stops before its
    // end releases them, newest first, so that no key stays down in the target program.
    std::uint8_t heldKeys[key::CodeCount]{};
    std::int32_t heldKeyCount = 0;
    platform::Window heldKeysWindow = nullptr; // in front when the last of them was pressed
    std::int32_t autoExitPending = 0;          // the auto-exit pause runs
    // The program that the playback launched, watched until its window is in front; none for a macro
    // without a target, whose keys go to whatever is in front but Keystrand.
    platform::LaunchWatch launchWatch = nullptr;
    std::uint32_t launchTick = 0;
    bool targetCameToFront = false; // from then on the schedule is fixed and the program must stay in front
    bool waitedForTarget = false;   // it was not in front when its first key fell due
    bool mainWindowSteppedBack = false; // hidden so that a macro without a target types into what is behind
    // A stopped playback ends at the next tick: the notice that says why (0: none), and the window that was
    // in front before the held keys went back to their program for their release.
    std::uint32_t finishNotice = 0;
    bool finishNoticeNamesTarget = false;
    platform::Window frontAfterRelease = nullptr;

    // The About page
    platform::Window aboutMenuBar = nullptr;
};

// Each simulated program runs on a thread of its own, so the simulated build keeps one record per thread.
#if defined(KEYSTRAND_STATE_PER_THREAD)
extern thread_local AppState appState;
#else
extern AppState appState;
#endif

// A playback runs: one of its cursors points at the next record.
bool playbackRuns();
// The one place where the application's state changes.
void enterState(ApplicationState next);
