#include "app/main_window.h"

#include "about/about_dialog.h"
#include "app/startup.h"
#include "app/state_icon.h"
#include "keyboard/hook.h"
#include "library/macro_dialogs.h"
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "playback/playback.h"
#include "recording/recording.h"
#include "shell/app_state.h"
#include "shell/dialog_frame.h"
#include "shell/main_screen.h"
#include "shell/notices.h"

namespace {

using platform::LParam;
using platform::Result;
using platform::Window;
using platform::WParam;

constexpr Result refuseCreation = -1;

void loadStateResources() {
    for (int i = 0; i < resource::StateIconCount; ++i) {
        appState.stateIcons[i] =
            platform::loadIcon(appState.instance, resource::AppIcon + static_cast<std::uint32_t>(i));
    }
    appState.mainBitmap = platform::loadBitmap(appState.instance, resource::MainBitmap);
}

Result onCreate(Window window) {
    createMenuBar(window, menubar::Main);
    appState.activateInfo = platform::ShellActivateInfo{};
    appState.activateInfo.size = shell::ActivateInfoSize;
    if (!resolveHookEntries()) {
        showMessage(window, hookFailedText, msgbox::Stop);
        return refuseCreation;
    }
    appState.largeScreen = platform::screenMetric(metric::ScreenWidth) >= 240;
    enterState(StateEvent::WindowMade);
    loadStateResources();
    platform::setTimer(window, timer::StatusIcon, timer::StatusIconPeriodMs,
                       platform::TimerPrecision::Coarse);
    if (appState.autoPlayAndExit) {
        platform::postMessage(window, msg::Command, cmd::Play, cmd::PlayStoredFile);
    }
    return handled;
}

Result onDestroy() {
    if (appState.mainBitmap != nullptr) {
        platform::deleteBitmap(appState.mainBitmap);
        appState.mainBitmap = nullptr;
    }
    platform::release(appState.appTitle);
    appState.appTitle = nullptr;
    platform::release(appState.textBuffer);
    appState.textBuffer = nullptr;
    for (platform::Icon& icon : appState.stateIcons) {
        if (icon != nullptr) {
            platform::destroyIcon(icon);
            icon = nullptr;
        }
    }
    releasePlayback();
    releaseRecording();
    platform::postQuitMessage(0);
    return handled;
}

Result onActivate(Window window, WParam first, LParam second) {
    platform::shellHandleActivate(window, first, second, &appState.activateInfo, 0);
    return handled;
}

Result onPaint(Window window) {
    paintMainScreen(window);
    return handled;
}

Result onClose(Window window) {
    platform::destroyWindow(window);
    return handled;
}

// A command from Keystrand's own menu during an auto-play run: the user has taken over, and the program
// stays open after the macro.
void noteUserTookOver(WParam command) {
    if (command == cmd::Record || command == cmd::DeleteMacros || command == cmd::About) {
        appState.autoPlayAndExit = false;
    }
}

// One thing at a time: a running playback stops before the picker and again after it (a Play handed over
// meanwhile), or its keys would land in the program being recorded and in the recording.
void onRecord() {
    endPlaybackByUser();
    if (!chooseRecordingTarget()) {
        return;
    }
    endPlaybackByUser();
    startRecording();
}

// The picker or a recording gives way to Play; a recording that ends plays nothing.
void onPlay(LParam second) {
    wchar_t handedOver[file::PathCapacity];
    bool hasHandedOver = notePlayRequest(second, handedOver);
    bool pickerOrRecording = appState.state == ChoosingTarget || appState.state == Recording;
    if (pickerOrRecording && giveRecordingWayToPlay()) {
        return;
    }
    playCommand(second, hasHandedOver ? handedOver : nullptr);
}

// A click on the state icon asks for Keystrand, the user's way to End while its window is hidden: a
// recording ends as at End's release (the save follows); a playback stops once Keystrand is in front.
void stateIconClicked(Window window) {
    if (appState.state == Recording) {
        endRecordingNow();
        return;
    }
    platform::showWindow(window, show::Normal);
    platform::setForegroundWindow(window);
}

// End, registered as a hot key for the length of a recording, ends it at its press.
Result onHotKey(Window window, WParam first, LParam second) {
    if (first == static_cast<WParam>(hotkey::EndsRecording)) {
        endRecordingNow();
        return handled;
    }
    return platform::defaultWindowProc(window, msg::HotKey, first, second);
}

// The machine suspends or the session locks: a playback stops, and a recording ends as at End, since a
// locked session's keys (those that unlock it) never reach the hook.
void hostInterrupted() {
    interruptPlayback();
    endRecordingNow();
}

// Windows had removed the keyboard hook and the port put it back: keys typed meanwhile may be missing.
void hookPutBack(Window window) {
    loadText(text::HookPutBack);
    showMessage(window, appState.textBuffer, msgbox::Ok);
}

// A command of the main screen's menu opens a dialog of its own: one that comes while a dialog is open was
// pressed for the main screen before that dialog came, and another dialog over it would take the handles
// that the open one works with. A Play that a start handed over opens none and is always taken.
bool opensADialogOverAnother(WParam command, LParam second) {
    bool menuCommand = command == cmd::Record || command == cmd::DeleteMacros || command == cmd::About ||
                       (command == cmd::Play && second != cmd::PlayStoredFile);
    return menuCommand && appState.dialogsOpen > 0;
}

Result onCommand(Window window, WParam first, LParam second) {
    if (opensADialogOverAnother(first, second)) {
        return handled;
    }
    noteUserTookOver(first);
    // The main window takes the whole first parameter as the command number.
    switch (first) {
    case cmd::HostInterrupted: hostInterrupted(); return handled;
    case cmd::StateIconClicked: stateIconClicked(window); return handled;
    case cmd::HookPutBack: hookPutBack(window); return handled;
    case cmd::Exit: platform::sendMessage(window, msg::Close, 0, 0); return handled;
    case cmd::Play: onPlay(second); return handled;
    case cmd::RecordingFinished: recordingFinishedCommand(second); return handled;
    case cmd::Record: onRecord(); return handled;
    case cmd::EndStoppedPlayback: endPlaybackStoppedByHook(second); return handled;
    case cmd::HookMayGo: removeKeyboardHookUnlessNeeded(); return handled;
    case cmd::DeleteMacros: runModalDialog(window, deleteDialogProc); return handled;
    case cmd::About: runModalDialog(window, aboutDialogProc); return handled;
    default: return platform::defaultWindowProc(window, msg::Command, first, second);
    }
}

Result onTimer(WParam id) {
    if (id == timer::Playback) {
        playbackTick();
    } else if (id == timer::AutoExit) {
        autoExitTick();
    } else if (id == timer::StatusIcon) {
        showStateIcon();
    }
    return handled;
}

} // namespace

Result mainWindowProc(Window window, std::uint32_t message, WParam first, LParam second) {
    switch (message) {
    case msg::Create: return onCreate(window);
    case msg::Destroy: return onDestroy();
    case msg::Activate: return onActivate(window, first, second);
    case msg::Paint: return onPaint(window);
    case msg::Close: return onClose(window);
    case msg::Command: return onCommand(window, first, second);
    case msg::Timer: return onTimer(first);
    case msg::CopyData: return receiveHandedOverPath(second);
    case msg::HotKey: return onHotKey(window, first, second);
    case msg::EnterMenuLoop: ++appState.menusOpen; return handled;
    case msg::ExitMenuLoop: appState.menusOpen = appState.menusOpen > 0 ? appState.menusOpen - 1 : 0; return handled;
    default: return platform::defaultWindowProc(window, message, first, second);
    }
}
