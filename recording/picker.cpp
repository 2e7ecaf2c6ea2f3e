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

void addLocation(std::uint32_t textId) {
    loadText(textId);
    platform::sendMessage(appState.recording.locationList, msg::ListAddString, 0,
                          textParameter(appState.textBuffer));
}

// The chosen program's full path into path; false when it would not fit.
bool formChosenProgramPath(Window dialog, wchar_t* path) {
    Result location = platform::sendMessage(appState.recording.locationList, msg::ListGetSelection, 0, 0);
    return formProgramPath(dialog, path, location == StartMenu ? StartMenu : WindowsFolder,
                           appState.textBuffer);
}

// The selected program's name in textBuffer; false when there is none to take.
bool takeSelectedProgram() {
    Result selection = platform::sendMessage(appState.recording.programList, msg::ListGetSelection, 0, 0);
    if (selection < 0) {
        return false;
    }
    WParam index = static_cast<WParam>(selection);
    Result length = platform::sendMessage(appState.recording.programList, msg::ListGetTextLength, index, 0);
    // A name that would overrun textBuffer could not be launched whole anyway.
    if (length <= 0 || length >= textBufferCapacity) {
        return false;
    }
    platform::sendMessage(appState.recording.programList, msg::ListGetText, index,
                          textParameter(appState.textBuffer));
    return true;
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

Result onOk(Window dialog) {
    if (!takeSelectedProgram()) {
        return notHandled;
    }
    wchar_t* path = newText(file::PathCapacity);
    if (path == nullptr) {
        return giveUpForLackOfMemory(dialog, nullptr);
    }
    // Cut short it would name another program: refused, and the picker stays open.
    if (!formChosenProgramPath(dialog, path) || programRefused(dialog, path)) {
        platform::release(path);
        return notHandled;
    }
    MacroEvent* first = newRecord<MacroEvent>();
    if (first == nullptr) {
        return giveUpForLackOfMemory(dialog, path);
    }
    // A program that does not start would leave nothing to record into: say so, and the picker stays.
    if (!launchProgram(path)) {
        platform::release(first);
        loadText(text::PickedProgramDidNotStart);
        appendTextCut(appState.textBuffer, textBufferCapacity, path);
        platform::release(path);
        showMessage(dialog, appState.textBuffer, msgbox::Stop);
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

    loadText(text::PickerLocationLabel);
    createRowControl(dialog, layout, rows::LocationLabel, controlclass::Static, appState.textBuffer,
                     style::Label, control::Label);
    appState.recording.locationList =
        createRowControl(dialog, layout, rows::LocationList, controlclass::Listbox, nullptr,
                         style::LocationList, control::LocationList);
    addLocation(text::LocationStartMenu);
    addLocation(text::LocationWindows);
    platform::sendMessage(appState.recording.locationList, msg::ListSetSelection, StartMenu, 0);
    appState.recording.locationSpinner =
        createSpinner(dialog, control::LocationSpinner, appState.recording.locationList);

    loadText(text::PickerProgramLabel);
    createRowControl(dialog, layout, rows::ProgramLabel, controlclass::Static, appState.textBuffer,
                     style::Label, control::Label);
    appState.recording.programList =
        createRowControl(dialog, layout, rows::ProgramList, controlclass::Listbox, nullptr,
                         style::ProgramList, control::ProgramList);
    fillFileList(dialog, appState.recording.programList, StartMenu);
    appState.recording.programSpinner =
        createSpinner(dialog, control::ProgramSpinner, appState.recording.programList);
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
