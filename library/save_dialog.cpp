#include "library/save_dialog.h"

#include "library/macro_file.h"
#include "library/places.h"
#include "platform/layout.h"
#include "platform/numbers.h"
#include "platform/services.h"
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

// Below the blank: control characters.
constexpr wchar_t firstPrintable = L' ';
// Characters that would make the name a different path, or that file names cannot hold.
constexpr const wchar_t* forbiddenCharacters = L"\\/:*?\"<>|";

bool isForbiddenCharacter(wchar_t c) {
    if (c < firstPrintable) {
        return true;
    }
    for (const wchar_t* forbidden = forbiddenCharacters; *forbidden != 0; ++forbidden) {
        if (c == *forbidden) {
            return true;
        }
    }
    return false;
}

// A name that would change what the macro's path does: a folder step, a drive, a device.
bool nameChangesPath(const wchar_t* name) {
    for (const wchar_t* at = name; *at != 0; ++at) {
        if (isForbiddenCharacter(*at)) {
            return true;
        }
    }
    // Which names the file system takes for a device is its own affair: the phone has none, the PC several.
    return platform::isReservedName(name);
}

// Created when it is missing, once the name is taken: a refused name writes nothing anywhere.
void createMacroFolder(Window dialog) {
    wchar_t folder[file::PathCapacity];
    if (formMacroFolderPath(dialog, folder)) {
        platform::createFolder(folder);
    }
}

// A Start Menu entry of that name that does not open this very macro file is not the macro's to replace:
// a program's own shortcut, say. Only the macro's own shortcut is rewritten.
bool startMenuHasOtherEntry(Window dialog, const wchar_t* macroPath, const wchar_t* name) {
    wchar_t* shortcutPath = appState.textBuffer;
    return formShortcutPath(dialog, shortcutPath, name) && pathExists(shortcutPath) &&
           !shortcutOpens(shortcutPath, macroPath);
}

// The shortcut path and the quoted target must fit as well as the macro path, or nothing is written.
bool shortcutFits(Window dialog, const wchar_t* macroPath, const wchar_t* name) {
    return formShortcutPath(dialog, appState.textBuffer, name) &&
           formShortcutTarget(appState.textBuffer, textBufferCapacity, macroPath);
}

void createMacroShortcut(Window dialog, const wchar_t* macroPath, const wchar_t* name) {
    wchar_t* shortcutPath = newText(file::PathCapacity);
    if (shortcutPath == nullptr) {
        return;
    }
    if (formShortcutPath(dialog, shortcutPath, name) &&
        formShortcutTarget(appState.textBuffer, textBufferCapacity, macroPath)) {
        platform::createShortcut(shortcutPath, appState.textBuffer);
    }
    platform::release(shortcutPath);
}

void tellUser(Window dialog, std::uint32_t textId, std::uint32_t style = msgbox::Stop) {
    loadText(textId);
    showMessage(dialog, appState.textBuffer, style);
}

// What the save steps hold; released on every way out.
struct SaveWork {
    wchar_t* name = nullptr;
    wchar_t* macroPath = nullptr;
};

void releaseWork(SaveWork& work) {
    platform::release(work.macroPath);
    platform::release(work.name);
}

Result endWithSaved(Window dialog, SaveWork& work) {
    releaseWork(work);
    platform::endDialog(dialog, 1);
    return handled;
}

// The dialog stays open with the typed name, so that the user can change it and try again.
Result stayOpen(SaveWork& work) {
    releaseWork(work);
    return notHandled;
}

Result onOk(Window dialog, WParam first, LParam second) {
    auto length =
        static_cast<std::size_t>(platform::sendMessage(appState.nameEdit, msg::GetTextLength, 0, 0));
    if (length == 0) {
        return notHandled;
    }
    SaveWork work;
    work.name = newText(length + 1);
    if (work.name == nullptr) {
        tellUser(dialog, text::NoMemoryForName, msgbox::Ok);
        platform::endDialog(dialog, 1);
        return handled;
    }
    platform::sendMessage(appState.nameEdit, msg::GetText, length + 1, reinterpret_cast<LParam>(work.name));
    if (nameChangesPath(work.name)) {
        tellUser(dialog, text::BadMacroName);
        return stayOpen(work);
    }
    work.macroPath = newText(file::PathCapacity);
    if (work.macroPath == nullptr) {
        return endWithSaved(dialog, work);
    }
    if (!formNamedMacroPath(dialog, work.macroPath, work.name) ||
        !shortcutFits(dialog, work.macroPath, work.name)) {
        tellUser(dialog, text::NameTooLong);
        return stayOpen(work);
    }
    if (startMenuHasOtherEntry(dialog, work.macroPath, work.name)) {
        tellUser(dialog, text::StartMenuNameTaken);
        return stayOpen(work);
    }
    createMacroFolder(dialog);
    MacroFile out = openMacroFile(dialog, work.macroPath, true);
    if (out.outcome == OpenOutcome::Declined) {
        releaseWork(work);
        return handOffBackKey(msg::Command, first, second);
    }
    // A save that did not reach the disk whole is said, and no shortcut points at a missing or short file.
    if (out.outcome == OpenOutcome::Failed ||
        !finishMacroFile(out, writeMacro(out.file, appState.recording))) {
        tellUser(dialog, text::SaveFailed);
        return stayOpen(work);
    }
    createMacroShortcut(dialog, work.macroPath, work.name);
    return endWithSaved(dialog, work);
}

// Both handles stay set only while the dialog is open: a save under way is known by them.
Result onDestroy() {
    destroyMenuBar(appState.saveMenuBar);
    appState.nameEdit = nullptr;
    return notHandled;
}

Result onCommand(Window dialog, WParam first, LParam second) {
    switch (commandId(first)) {
    case cmd::Ok: return onOk(dialog, first, second);
    case cmd::Cancel: platform::endDialog(dialog, 0); return handled;
    default: return handOffBackKey(msg::Command, first, second);
    }
}

} // namespace

void buildSaveDialog(Window dialog) {
    RowLayout layout = rowLayout();
    setDialogTitle(dialog, text::SaveTitle);
    loadText(text::SaveNameLabel);
    createRowControl(dialog, layout, rows::NameLabel, controlclass::Static, appState.textBuffer, style::Label,
                     control::Label);
    appState.nameEdit = createRowControl(dialog, layout, rows::NameEdit, controlclass::Edit, L"",
                                         style::NameEdit, control::NameEdit);
}

Result saveDialogProc(Window dialog, std::uint32_t message, WParam first, LParam second) {
    switch (message) {
    case msg::InitDialog:
        return initDialogFrame(dialog, menubar::Save, appState.saveMenuBar, buildSaveDialog);
    case msg::Destroy: return onDestroy();
    case msg::Command: return onCommand(dialog, first, second);
    case msg::HotKey: return handOffBackKey(message, first, second);
    default: return notHandled;
    }
}
