#pragma once

// Opens a program or a shortcut with the shell's "open" verb, without waiting for it. False when the shell
// could not open it.
bool launchProgram(const wchar_t* path);

// True for a target that would start Keystrand again rather than a program: a macro file, Keystrand's own
// program, or a shortcut that opens one of them. Each would hand a macro back to Keystrand, without end.
bool targetOpensKeystrand(const wchar_t* path);

// True when something (a file or a folder) is at path.
bool pathExists(const wchar_t* path);

// True when the shortcut at shortcutPath opens exactly the file at path.
bool shortcutOpens(const wchar_t* shortcutPath, const wchar_t* path);

// Launches a macro's target before its keys are played. False when the target opens Keystrand or does not
// start: no key may go to whatever is in front instead, and textBuffer holds the notice that says why.
bool launchMacroTarget(const wchar_t* path);
