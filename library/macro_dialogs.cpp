#include "library/macro_dialogs.h"

#include "library/file_lister.h"
#include "library/places.h"
#include "library/settings.h"
#include "platform/ids.h"
#include "platform/layout.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "shell/app_state.h"
#include "shell/dialog_frame.h"
#include "shell/memory.h"
#include "shell/notices.h"
#include "shell/wide_text.h"

namespace {

// The delete question ends after the macro's name.
constexpr const wchar_t* questionEnd = L"?";

using platform::LParam;
using platform::Result;
using platform::Window;
using platform::WParam;

// Both dialogs show the same one-row list of saved macros.
void buildMacroList(Window dialog, const RowLayout& layout, std::uint32_t titleId) {
    setDialogTitle(dialog, titleId);
    appState.dialogs.macroList =
        createSpinnerList(dialog, layout,
                          {text::MacroListLabel, rows::MacroLabel, rows::MacroList, style::MacroList,
                           control::MacroList, control::MacroSpinner},
                          [](Window d, Window list) { fillFileList(d, list, MacroFolder); })
            .list;
}

// ---- choose

Result onChooseDestroy() {
    destroyMenuBar(appState.dialogs.chooseMenuBar);
    return notHandled;
}

Result onChooseOk(Window dialog) {
    wchar_t* name = selectedListText(appState.dialogs.macroList, nullptr);
    if (name != nullptr) {
        writeSetting(name, registry::KeyPath, registry::MacroFileValue);
        platform::release(name);
    }
    platform::endDialog(dialog, 1);
    return handled;
}

Result onChooseCommand(Window dialog, WParam first, LParam second) {
    switch (commandId(first)) {
    case cmd::Ok: return onChooseOk(dialog);
    case cmd::Cancel: platform::endDialog(dialog, 0); return handled;
    default: return handOffBackKey(msg::Command, first, second);
    }
}

// ---- delete

Result onDeleteDestroy() {
    destroyMenuBar(appState.dialogs.deleteMenuBar);
    return notHandled;
}

bool userConfirmsDeleting(Window dialog, const wchar_t* name) {
    loadText(text::DeleteQuestion);
    // The question is only shown, so a cut one still serves.
    appendTextCut(appState.textBuffer, textBufferCapacity, name);
    appendTextCut(appState.textBuffer, textBufferCapacity, questionEnd);
    return showMessage(dialog, appState.textBuffer, msgbox::YesNo) == msgbox::AnswerYes;
}

void removeListEntry(int index) {
    WParam at = static_cast<WParam>(index);
    Result left = platform::sendMessage(appState.dialogs.macroList, msg::ListDeleteString, at, 0);
    if (left <= index) {
        --index;
    }
    platform::sendMessage(appState.dialogs.macroList, msg::ListSetSelection, static_cast<WParam>(index), 0);
}

void deleteSelectedMacro(Window dialog) {
    int index = 0;
    wchar_t* name = selectedListText(appState.dialogs.macroList, &index);
    if (name == nullptr) {
        return;
    }
    wchar_t macroPath[file::PathCapacity];
    wchar_t shortcutPath[file::PathCapacity];
    // A path cut to fit would name some other file: a macro whose paths do not fit is left alone.
    // So would one formed without its special folder: the macro is left alone either way.
    bool fits = formMacroFilePath(dialog, macroPath, name) == PathOutcome::Formed &&
                formShortcutPathOfFile(dialog, shortcutPath, name) == PathOutcome::Formed;
    if (fits && userConfirmsDeleting(dialog, name)) {
        removeListEntry(index);
        platform::deleteFile(macroPath);
        // A shortcut of that name that opens something else (a program's own entry) is not the macro's.
        if (shortcutOpens(shortcutPath, macroPath)) {
            platform::deleteFile(shortcutPath);
        }
    }
    platform::release(name);
}

Result onDeleteCommand(Window dialog, WParam first, LParam second) {
    std::uint32_t id = commandId(first);
    if (id == cmd::Ok) {
        platform::endDialog(dialog, 1);
        return handled;
    }
    if (commandNotification(first) != notify::ButtonClicked || id != control::DeleteCheckBox) {
        return notHandled;
    }
    deleteSelectedMacro(dialog);
    // The check box is a button here: its tick goes again, ready for the next press.
    platform::sendMessage(reinterpret_cast<Window>(second), msg::ButtonSetCheck, 0, 0);
    return notHandled;
}

} // namespace

wchar_t* selectedListText(Window listBox, int* index) {
    Result selection = platform::sendMessage(listBox, msg::ListGetSelection, 0, 0);
    if (selection < 0) {
        return nullptr;
    }
    WParam at = static_cast<WParam>(selection);
    Result length = platform::sendMessage(listBox, msg::ListGetTextLength, at, 0);
    if (length < 0) {
        return nullptr;
    }
    wchar_t* text = newText(static_cast<std::size_t>(length) + 1);
    if (text == nullptr) {
        return nullptr;
    }
    platform::sendMessage(listBox, msg::ListGetText, at, reinterpret_cast<LParam>(text));
    if (index != nullptr) {
        *index = static_cast<int>(selection);
    }
    return text;
}

void buildChooseDialog(Window dialog) {
    buildMacroList(dialog, rowLayout(), text::ChooseTitle);
}

void buildDeleteDialog(Window dialog) {
    RowLayout layout = rowLayout();
    buildMacroList(dialog, layout, text::DeleteTitle);
    loadText(text::DeleteCheckBox);
    createRowControl(dialog, layout, rows::DeleteCheckBox, controlclass::Button, appState.textBuffer,
                     style::CheckBox, control::DeleteCheckBox);
}

Result chooseDialogProc(Window dialog, std::uint32_t message, WParam first, LParam second) {
    switch (message) {
    case msg::InitDialog:
        return initDialogFrame(dialog, menubar::Choose, appState.dialogs.chooseMenuBar, buildChooseDialog);
    case msg::Destroy: return onChooseDestroy();
    case msg::Command: return onChooseCommand(dialog, first, second);
    case msg::HotKey: return handOffBackKey(message, first, second);
    default: return notHandled;
    }
}

Result deleteDialogProc(Window dialog, std::uint32_t message, WParam first, LParam second) {
    switch (message) {
    case msg::InitDialog:
        return initDialogFrame(dialog, menubar::Done, appState.dialogs.deleteMenuBar, buildDeleteDialog);
    case msg::Destroy: return onDeleteDestroy();
    case msg::Command: return onDeleteCommand(dialog, first, second);
    case msg::HotKey: return handOffBackKey(message, first, second);
    default: return notHandled;
    }
}
