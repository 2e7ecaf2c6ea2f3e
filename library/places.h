// Where Keystrand's files are: the macro folder, a macro's file and its Start Menu shortcut, the places
// that the lists show and a program below one of them. Every path is formed here, into file::PathCapacity
// units with the terminator; one that would not fit is refused, never cut, since a cut path names another
// file. A path below a special folder whose lookup fails is refused too: formed from an empty folder it
// would name a file at the root.
#pragma once

#include "platform/types.h"

#include <cstdint>

// The places that the picker and the macro dialogs list, the picker's location list in this order.
enum ListLocation : std::int32_t {
    StartMenu = 0,
    WindowsFolder = 1,
    MacroFolder = 2,
};

namespace place {
inline constexpr const wchar_t* MacroSuffix = L".mac";
inline constexpr const wchar_t* ShortcutSuffix = L".lnk";
// A shortcut may open another; a chain longer than this is not followed further, as the shell does not.
inline constexpr int ShortcutHopLimit = 8;
// What a search lists by place: every entry below the Start Menu, programs in \Windows, saved macros.
inline constexpr const wchar_t* StartMenuSuffix = L".*";
inline constexpr const wchar_t* WindowsSuffix = L".exe";
inline constexpr const wchar_t* WindowsFolderPath = L"\\Windows";
// Names that a folder search yields for the folder itself and its parent.
inline constexpr const wchar_t* CurrentFolder = L".";
inline constexpr const wchar_t* ParentFolder = L"..";
} // namespace place

// How forming a path below a special folder went; the caller picks what to say.
enum class PathOutcome {
    Formed,
    NoSpecialFolder, // the shell could not say where the Start Menu or the application-data folder is
    TooLong,         // the path would not fit
};

// The folder that a listing of location starts from: the Start Menu, \Windows, or the macro folder.
PathOutcome formListingRoot(platform::Window owner, wchar_t* root, ListLocation location);
// "<folder>\*<suffix>": what a search of folder for the location's entries asks for.
bool formSearchPattern(wchar_t* pattern, const wchar_t* folder, ListLocation location);
// "<folder>\<name>".
bool formEntryPath(wchar_t* path, const wchar_t* folder, const wchar_t* name);
// A program chosen in the picker: "<Start Menu or \Windows>\<entry>", the entry as the list shows it; false
// when it cannot be formed, for either reason.
bool formProgramPath(platform::Window owner, wchar_t* path, ListLocation location, const wchar_t* entry);

// "<application data>\Keystrand".
PathOutcome formMacroFolderPath(platform::Window owner, wchar_t* path);
// "<application data>\Keystrand\<fileName>", the file name as the macro list shows it (with ".mac").
PathOutcome formMacroFilePath(platform::Window owner, wchar_t* path, const wchar_t* fileName);
// "<application data>\Keystrand\<name>.mac" for a name that the user typed.
PathOutcome formNamedMacroPath(platform::Window owner, wchar_t* path, const wchar_t* name);
// "<Start Menu>\<name>.lnk": a macro's shortcut is named as the user named the macro.
PathOutcome formShortcutPath(platform::Window owner, wchar_t* path, const wchar_t* name);
// The same for a macro's file name: one ".mac" at its end, in any case, is not part of the name.
PathOutcome formShortcutPathOfFile(platform::Window owner, wchar_t* path, const wchar_t* fileName);
// A shortcut's target: the macro's path in double quotes, into capacity units.
bool formShortcutTarget(wchar_t* target, std::size_t capacity, const wchar_t* macroPath);

// The macro's name as the user gave it: the path's last part without one ".mac" at its end, cut to fit.
void macroNameOf(const wchar_t* path, wchar_t* name, std::size_t capacity);

// True when something (a file or a folder) is at path.
bool pathExists(const wchar_t* path);
// True when a folder is at path.
bool folderExists(const wchar_t* path);
// How following the shortcuts from a path went.
enum class ShortcutChain {
    NoShortcut, // the path names no shortcut: end holds it, without enclosing quotes
    Followed,   // end holds the path that the last shortcut opens
    Broken,     // a shortcut cannot be read, or the chain is too long (a loop, say): end holds the first
};
// Follows path through shortcuts to what they open, into end (file::PathCapacity units). A path that does
// not fit is no shortcut of ours: NoShortcut, with end empty.
ShortcutChain followShortcuts(const wchar_t* path, wchar_t* end);

// True when the shortcut at shortcutPath opens exactly the file at path.
bool shortcutOpens(const wchar_t* shortcutPath, const wchar_t* path);
