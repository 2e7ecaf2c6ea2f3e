#include "recording/picker.h"

#include "keyboard/launch.h"
#include "library/file_lister.h"
#include "library/macro_file.h"
#include "platform/ids.h"
#include "platform/layout.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "recording/recording.h"
#include "shell/app_state.h"
#include "shell/dialog_frame.h"
#include "shell/memory.h"
#include "shell/notices.h"
#include "shell/wide_text.h"

namespace {

using platform::LParam;
using platform::Result;
using platform::Window;
using platform::WParam;

LParam textParameter(const wchar_t* text) {
    return reinterpret_cast<LParam>(text);
}

void addLocation(Window list, std::uint32_t textId) {
    loadText(textId);
    platform::sendMessage(list, msg::ListAddString, 0, textParameter(appState.textBuffer));
}

void fillLocations(Window, Window list) {
    addLocation(list, text::LocationStartMenu);
    addLocation(list, text::LocationWindows);
    platform::sendMessage(list, msg::ListSetSelection, StartMenu, 0);
}

// The chosen program's full path into path; false when it would not fit.
// The program list's selected entry, as the list shows it; taken is false when there is none to take.
struct SelectedProgram {
    bool taken;
    wchar_t entry[file::PathCapacity];
};

SelectedProgram takeSelectedProgram() {
    SelectedProgram selected{};
    Result selection = platform::sendMessage(appState.recording.programList, msg::ListGetSelection, 0, 0);
    if (selection < 0) {
        return selected;
    }
    WParam index = static_cast<WParam>(selection);
    Result length = platform::sendMessage(appState.recording.programList, msg::ListGetTextLength, index, 0);
    // A name that would not fit a path could not be launched whole anyway.
    if (length <= 0 || length >= file::PathCapacity) {
        return selected;
    }
    platform::sendMessage(appState.recording.programList, msg::ListGetText, index,
                          textParameter(selected.entry));
    selected.taken = true;
    return selected;
}

bool formChosenProgramPath(Window dialog, wchar_t* path, const SelectedProgram& selected) {
    Result location = platform::sendMessage(appState.recording.locationList, msg::ListGetSelection, 0, 0);
    return formProgramPath(dialog, path, location == StartMenu ? StartMenu : WindowsFolder, selected.entry);
}

bool holdsFieldSeparator(const wchar_t* path) {
    for (; *path != 0; ++path) {
        if (*path == macroformat::FieldSeparator) {
            return true;
        }
    }
    return false;
}

// A comma would cut the target short in the macro file, and a target that opens Keystrand would start it
// again at every playback: either is refused with a notice, before anything starts.
bool programRefused(Window dialog, const wchar_t* path) {
    std::uint32_t refusal = 0;
    if (holdsFieldSeparator(path)) {
        refusal = text::ProgramPathHasComma;
    } else if (targetOpensKeystrand(path)) {
        refusal = text::PickedEntryOpensKeystrand;
    } else {
        return false;
    }
    loadText(refusal);
    showMessage(dialog, appState.textBuffer, msgbox::Stop);
    return true;
}

// Without memory for the path or the first event there is nothing to record into: the picker gives up as
// Cancel would, before anything is launched.
Result giveUpForLackOfMemory(Window dialog, wchar_t* path) {
    platform::release(path);
    platform::endDialog(dialog, 0);
    return handled;
}

// Starts the chosen program; gives the notice that refuses it, 0 when its keys can be recorded.
std::uint32_t launchForRecording(const wchar_t* path) {
    platform::LaunchWatch watch = nullptr;
    if (!launchProgram(path, &watch)) {
        return text::PickedProgramDidNotStart;
    }
    bool outranks =
        watch != nullptr && platform::launchedProgramState(watch) == platform::LaunchedProgram::OutOfReach;
    platform::endLaunchWatch(watch);
    return outranks ? text::PickedProgramOutranksKeystrand : 0;
}

Result onOk(Window dialog) {
    SelectedProgram selected = takeSelectedProgram();
    if (!selected.taken) {
        return notHandled;
    }
    wchar_t* path = newText(file::PathCapacity);
    if (path == nullptr) {
        return giveUpForLackOfMemory(dialog, nullptr);
    }
    // Cut short it would name another program: refused, and the picker stays open.
    if (!formChosenProgramPath(dialog, path, selected) || programRefused(dialog, path)) {
        platform::release(path);
        return notHandled;
    }
    MacroEvent* first = newRecord<MacroEvent>();
    if (first == nullptr) {
        return giveUpForLackOfMemory(dialog, path);
    }
    // A program that does not start would leave nothing to record into, and one that runs with more rights
    // than Keystrand hides its keys from the hook: say so, and the picker stays.
    std::uint32_t refusal = launchForRecording(path);
    if (refusal != 0) {
        platform::release(first);
        NoticeText notice =
            composeNotice(refusal, refusal == text::PickedProgramDidNotStart ? path : nullptr);
        platform::release(path);
        showMessage(dialog, notice.text, msgbox::Stop);
        return notHandled;
    }
    startRecordingOf(path, first);
    platform::endDialog(dialog, 1);
    return handled;
}

Result onCancel(Window dialog) {
    platform::endDialog(dialog, 0);
    return handled;
}

void refillProgramList(Window dialog) {
    Result location = platform::sendMessage(appState.recording.locationList, msg::ListGetSelection, 0, 0);
    platform::sendMessage(appState.recording.programList, msg::ListResetContent, 0, 0);
    if (location == StartMenu || location == WindowsFolder) {
        fillFileList(dialog, appState.recording.programList, static_cast<ListLocation>(location));
    }
}

Result onCommand(Window dialog, WParam first) {
    std::uint32_t id = commandId(first);
    if (id == cmd::Ok) {
        return onOk(dialog);
    }
    if (id == cmd::Cancel) {
        return onCancel(dialog);
    }
    if (id == control::LocationList && commandNotification(first) == notify::ListSelectionChanged) {
        refillProgramList(dialog);
    }
    return notHandled;
}

Result onDestroy() {
    destroyMenuBar(appState.recording.pickerMenuBar);
    return notHandled;
}

} // namespace

void buildTargetPicker(Window dialog) {
    RowLayout layout = rowLayout();
    setDialogTitle(dialog, text::PickerTitle);

    SpinnerList locations =
        createSpinnerList(dialog, layout,
                          {text::PickerLocationLabel, rows::LocationLabel, rows::LocationList,
                           style::LocationList, control::LocationList, control::LocationSpinner},
                          fillLocations);
    appState.recording.locationList = locations.list;
    appState.recording.locationSpinner = locations.spinner;
    SpinnerList programs =
        createSpinnerList(dialog, layout,
                          {text::PickerProgramLabel, rows::ProgramLabel, rows::ProgramList,
                           style::ProgramList, control::ProgramList, control::ProgramSpinner},
                          [](Window d, Window list) { fillFileList(d, list, StartMenu); });
    appState.recording.programList = programs.list;
    appState.recording.programSpinner = programs.spinner;
}

Result targetPickerProc(Window dialog, std::uint32_t message, WParam first, LParam second) {
    switch (message) {
    case msg::InitDialog:
        return initDialogFrame(dialog, menubar::Picker, appState.recording.pickerMenuBar, buildTargetPicker);
    case msg::Destroy: return onDestroy();
    case msg::Command: return onCommand(dialog, first);
    case msg::HotKey: return handOffBackKey(message, first, second);
    default: return notHandled;
    }
}
