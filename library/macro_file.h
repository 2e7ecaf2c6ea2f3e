// Macro files: "%s\Keystrand\%s" under the application-data folder, UTF-16LE text, format 2 written,
// formats 1 and 2 read.
#pragma once

#include "library/macro.h"
#include "platform/types.h"

enum class OpenOutcome { Opened, Failed, Declined };

struct MacroFile {
    OpenOutcome outcome;
    platform::File file;
};

MacroFile openMacroFile(platform::Window owner, const wchar_t* path, bool forWriting);
void closeMacroFile(platform::File file);
bool writeMacro(platform::File file, const MacroRecord& macro);
void loadMacro(platform::Window owner, const wchar_t* name, bool nameIsFullPath, MacroRecord& macro);
void parseFormat1(const wchar_t* text, MacroRecord& macro);
void parseFormat2(const wchar_t* text, MacroRecord& macro);
void releaseEvents(MacroRecord& macro);
void releaseStrokes(MacroRecord& macro);
