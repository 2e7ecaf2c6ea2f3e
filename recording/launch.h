#pragma once

// Opens a program or a shortcut with the shell's "open" verb, without waiting for it. False when the shell
// could not open it.
bool launchProgram(const wchar_t* path);

// True for a target that would start Keystrand again rather than a program: a macro file, Keystrand's own
// program, or a shortcut that opens one of them. Each would hand a macro back to Keystrand, without end.
bool targetOpensKeystrand(const wchar_t* path);

// Launches a macro's target before its keys are played. False when the target opens Keystrand or does not
// start: no key may go to whatever is in front instead, and textBuffer holds the notice that says why.
bool launchMacroTarget(const wchar_t* path);
