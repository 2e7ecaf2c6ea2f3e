// Macro files: "%s\Keystrand\%s" under the application-data folder, UTF-16LE text, format 2 written,
// formats 1 and 2 read.
//
// Saving a macro (the save dialog's steps):
//
//     MacroFile out = openMacroFile(path, OpenMode::CreateNew);
//     if (out.outcome == OpenOutcome::Exists && <the user answers Yes to the overwrite question>) {
//         out = openMacroFile(path, OpenMode::Replace);
//     }
//     if (out.outcome == OpenOutcome::Opened) {
//         bool written = writeMacro(out.file, appState.recording.macro);
//         saved = finishMacroFile(out, written);          // false: tell the user, nothing was lost
//     }
//
// A new name is written in place. Replace writes a temporary file beside the macro (the same path with its
// last character changed to '~', so it never ends in ".mac" and the file lister never shows it), which
// finishMacroFile puts in its place only after every write succeeded: a failed save leaves the old macro as
// it was and leaves no half-written file behind, new or temporary.
// Paths of 260 characters or more (the terminator included) are refused: the open fails.
#pragma once

#include "platform/numbers.h"
#include "platform/types.h"
#include "shell/macro.h"

enum class OpenMode {
    Read,
    CreateNew, // fails with Exists when the name is taken
    Replace,   // the macro at the path is replaced once the new one is written whole
};

enum class OpenOutcome {
    Opened,
    Missing,  // Read: nothing at the path, or no folder on its way
    Exists,   // CreateNew: the name is taken; whether to replace it is the caller's question
    Declined, // the user kept the existing file (given by the save dialog's open, not by openMacroFile)
    Failed,   // any other failure: no access, in use, a name that files cannot have, a path that does not fit
};

struct MacroFile {
    OpenOutcome outcome;
    platform::File file; // invalidFile unless Opened
    bool forWriting;
    // For writing: where the macro belongs, and the file being written (the same path for a new name, the
    // temporary file for Replace).
    wchar_t finalPath[::file::PathCapacity];
    wchar_t writePath[::file::PathCapacity];
};

MacroFile openMacroFile(const wchar_t* path, OpenMode mode);
// Closes a file opened for reading; does nothing for the invalid handle.
void closeMacroFile(platform::File file);
// Writes the macro as format 2; false when a write failed or fell short.
bool writeMacro(platform::File file, const MacroRecord& macro);
// Ends a save: closes the file, then puts the written file in place when writeSucceeded (and the close
// succeeded) or deletes it. True when the macro is now in the file at finalPath. Does nothing and gives
// false unless the file was opened for writing.
bool finishMacroFile(MacroFile& macroFile, bool writeSucceeded);
// Why a load gave no macro to play, for the caller to say.
enum class LoadOutcome {
    Loaded,      // one pair of slots holds a macro with at least one key
    HoldsNoKeys, // the file was read and holds no key: a text without any token (an empty file, a header
                 // alone, commas only, a failed read) fills nothing; a target without keys fills its pair
                 // with the target and an empty list
    Missing,     // no file at the path, or no folder on its way
    Unreadable,  // something is at the path but cannot be opened (no access, in use, a folder), or its
                 // size cannot be had or is too large to read
    NoPath,      // no name, a path of 260 characters or more, or the application-data folder not found
    NoMemory,    // memory ran out for the path, the text or a record: a pair may hold a list cut short
};

struct MacroLoad {
    LoadOutcome outcome;
    // The file's full path, as a notice shows it; empty for NoPath.
    wchar_t path[::file::PathCapacity];
};

// Loads the macro named by name (a file name in the macro folder, or a full path) into one pair of the
// record's slots, the other pair untouched; macroFormat is set whenever the text held a token. Whatever the
// outcome, a pair that the load filled is the caller's to release; Missing, Unreadable and NoPath fill
// nothing.
MacroLoad loadMacro(platform::Window owner, const wchar_t* name, bool nameIsFullPath, MacroRecord& macro);
// Both parsers give false when memory ran out: the list then ends where it was cut.
bool parseFormat1(const wchar_t* text, MacroRecord& macro);
bool parseFormat2(const wchar_t* text, MacroRecord& macro);
void releaseEvents(MacroRecord& macro);
void releaseStrokes(MacroRecord& macro);
