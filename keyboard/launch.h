#pragma once

#include "platform/types.h"

// Opens a program or a shortcut with the shell's "open" verb, without waiting for it. False when the shell
// could not open it. With watch, what the launch started is watched from now on (nullptr in *watch when it
// cannot be), so that a caller can wait until its window is in front.
bool launchProgram(const wchar_t* path, platform::LaunchWatch* watch = nullptr);

// True for a target that would start Keystrand again rather than a program: a macro file, Keystrand's own
// program or a copy of it, a document whose type opens with one of them, a shortcut that opens any of
// these, or a chain of shortcuts too long to follow (a loop among them, say). Each would hand a macro back
// to Keystrand, without end.
bool targetOpensKeystrand(const wchar_t* path);

enum class TargetLaunch {
    Started,        // watched in the given watch until its window is in front
    NoTarget,       // a macro without a target: nothing launched, nothing to wait for
    OpensKeystrand, // refused before anything started
    DidNotStart,    // the shell could not open it
    CannotWatch,    // started, but there is no memory to watch it with
};

// Launches a macro's target before its keys are played.
TargetLaunch launchMacroTarget(const wchar_t* path, platform::LaunchWatch* watch);
