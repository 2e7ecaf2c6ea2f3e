#include "library/save_dialog.h"

#include "library/macro_file.h"
#include "library/places.h"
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
    if (formMacroFolderPath(dialog, folder) == PathOutcome::Formed) {
        platform::createFolder(folder);
    }
}

// The macro's Start Menu shortcut and the quoted path it opens.
struct ShortcutPlace {
    wchar_t path[file::PathCapacity];
    wchar_t target[file::PathCapacity];
};

// The shortcut must fit as well as the macro path, or nothing is written.
PathOutcome formShortcutPlace(Window dialog, ShortcutPlace& shortcut, const wchar_t* macroPath,
                              const wchar_t* name) {
    PathOutcome formed = formShortcutPath(dialog, shortcut.path, name);
    if (formed != PathOutcome::Formed) {
        return formed;
    }
    return formShortcutTarget(shortcut.target, file::PathCapacity, macroPath) ? PathOutcome::Formed
                                                                              : PathOutcome::TooLong;
}

// A Start Menu entry of that name that does not open this very macro file is not the macro's to replace:
// a program's own shortcut, say. Only the macro's own shortcut is rewritten.
bool startMenuHasOtherEntry(const ShortcutPlace& shortcut, const wchar_t* macroPath) {
    return pathExists(shortcut.path) && !shortcutOpens(shortcut.path, macroPath);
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
        static_cast<std::size_t>(platform::sendMessage(appState.dialogs.nameEdit, msg::GetTextLength, 0, 0));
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
    platform::sendMessage(appState.dialogs.nameEdit, msg::GetText, length + 1,
                          reinterpret_cast<LParam>(work.name));
    if (nameChangesPath(work.name)) {
        tellUser(dialog, text::BadMacroName);
        return stayOpen(work);
    }
    work.macroPath = newText(file::PathCapacity);
    // Said, and the dialog keeps the recording for another try.
    if (work.macroPath == nullptr) {
        tellUser(dialog, text::NoMemoryForName, msgbox::Ok);
        return stayOpen(work);
    }
    ShortcutPlace shortcut;
    PathOutcome formed = formNamedMacroPath(dialog, work.macroPath, work.name);
    if (formed == PathOutcome::Formed) {
        formed = formShortcutPlace(dialog, shortcut, work.macroPath, work.name);
    }
    if (formed != PathOutcome::Formed) {
        tellUser(dialog, formed == PathOutcome::TooLong ? text::NameTooLong : text::SaveFailed);
        return stayOpen(work);
    }
    if (startMenuHasOtherEntry(shortcut, work.macroPath)) {
        tellUser(dialog, text::StartMenuNameTaken);
        return stayOpen(work);
    }
    createMacroFolder(dialog);
    MacroFile out = openForSaving(dialog, work.macroPath);
    if (out.outcome == OpenOutcome::Declined) {
        releaseWork(work);
        return handOffBackKey(msg::Command, first, second);
    }
    // A save that did not reach the disk whole is said, and no shortcut points at a missing or short file.
    if (out.outcome != OpenOutcome::Opened ||
        !finishMacroFile(out, writeMacro(out.file, appState.recording.macro))) {
        tellUser(dialog, text::SaveFailed);
        return stayOpen(work);
    }
    platform::createShortcut(shortcut.path, shortcut.target);
    return endWithSaved(dialog, work);
}

// Both handles stay set only while the dialog is open: a save under way is known by them.
Result onDestroy() {
    destroyMenuBar(appState.dialogs.saveMenuBar);
    appState.dialogs.nameEdit = nullptr;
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

MacroFile openForSaving(Window dialog, const wchar_t* path) {
    MacroFile out = openMacroFile(path, OpenMode::CreateNew);
    if (out.outcome != OpenOutcome::Exists) {
        return out;
    }
    loadText(text::OverwriteQuestion);
    if (showMessage(dialog, appState.textBuffer, msgbox::YesNo) != msgbox::AnswerYes) {
        out.outcome = OpenOutcome::Declined;
        return out;
    }
    return openMacroFile(path, OpenMode::Replace);
}

void buildSaveDialog(Window dialog) {
    RowLayout layout = rowLayout();
    setDialogTitle(dialog, text::SaveTitle);
    loadText(text::SaveNameLabel);
    createRowControl(dialog, layout, rows::NameLabel, controlclass::Static, appState.textBuffer, style::Label,
                     control::Label);
    appState.dialogs.nameEdit = createRowControl(dialog, layout, rows::NameEdit, controlclass::Edit, L"",
                                                 style::NameEdit, control::NameEdit);
}

Result saveDialogProc(Window dialog, std::uint32_t message, WParam first, LParam second) {
    switch (message) {
    case msg::InitDialog:
        return initDialogFrame(dialog, menubar::Save, appState.dialogs.saveMenuBar, buildSaveDialog);
    case msg::Destroy: return onDestroy();
    case msg::Command: return onCommand(dialog, first, second);
    case msg::HotKey: return handOffBackKey(message, first, second);
    default: return notHandled;
    }
}
