// Macro files: "%s\Keystrand\%s" under the application-data folder, UTF-16LE text, format 2 written,
// formats 1 and 2 read.
//
// Saving a macro (the save dialog's steps):
//
//     MacroFile out = openMacroFile(dialog, path, true);  // may ask the overwrite question
//     if (out.outcome == OpenOutcome::Declined) { ... keep the dialog open ... }
//     if (out.outcome == OpenOutcome::Opened) {
//         bool written = writeMacro(out.file, appState.recording);
//         saved = finishMacroFile(out, written);          // false: tell the user, nothing was lost
//     }
//
// A new name is written in place. An existing name answered Yes is written to a temporary file beside it
// (the same path with its last character changed to '~', so it never ends in ".mac" and the file lister
// never shows it) and put in its place only by finishMacroFile after every write succeeded: a failed save
// leaves the old macro as it was and leaves no half-written file behind, new or temporary.
// Paths of 260 characters or more (the terminator included) are refused: the open fails.
#pragma once

#include "platform/numbers.h"
#include "platform/types.h"
#include "shell/macro.h"

enum class OpenOutcome { Opened, Failed, Declined };

struct MacroFile {
    OpenOutcome outcome;
    platform::File file; // invalidFile unless Opened
    bool forWriting;
    // For writing: where the macro belongs, and the file being written (the same path for a new name, the
    // temporary file after Yes to the overwrite question).
    wchar_t finalPath[::file::PathCapacity];
    wchar_t writePath[::file::PathCapacity];
};

MacroFile openMacroFile(platform::Window owner, const wchar_t* path, bool forWriting);
// Closes a file opened for reading; does nothing for the invalid handle.
void closeMacroFile(platform::File file);
// Writes the macro as format 2; false when a write failed or fell short.
bool writeMacro(platform::File file, const MacroRecord& macro);
// Ends a save: closes the file, then puts the written file in place when writeSucceeded (and the close
// succeeded) or deletes it. True when the macro is now in the file at finalPath. Does nothing and gives
// false unless the file was opened for writing.
bool finishMacroFile(MacroFile& macroFile, bool writeSucceeded);
// Fills one pair of the record's slots from the file. A text without any token (an empty file, a header
// alone, commas only, a failed read) loads nothing: the record stays as it was, as when the file cannot
// be opened. A name that makes the path 260 characters or longer is refused the same way.
void loadMacro(platform::Window owner, const wchar_t* name, bool nameIsFullPath, MacroRecord& macro);
void parseFormat1(const wchar_t* text, MacroRecord& macro);
void parseFormat2(const wchar_t* text, MacroRecord& macro);
void releaseEvents(MacroRecord& macro);
void releaseStrokes(MacroRecord& macro);
