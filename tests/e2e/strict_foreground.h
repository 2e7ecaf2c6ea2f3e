// What the strict-foreground harness (strict_foreground.exe) and its hooks in every program
// (strict_foreground_hooks.dll) share: one record in a named mapping, which the harness makes.
//
// Wine grants every switch to the front; Windows grants one only to the process that received the last
// input event, one that the process in front or with that input allowed (AllowSetForegroundWindow), one
// that such a process started, and any while no window is in front. Under the harness every activation is
// judged by those rules where it happens (the activated window's thread, through a computer-based-training
// hook) and refused when Windows would refuse it; the window in front before keeps the keyboard, as on a
// PC. The last input's process is the one in front for a key, the one under the pointer for a click, and
// the one that fetched a hot key for a registered hot key's press.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

namespace strictforeground {

inline constexpr wchar_t mappingName[] = L"Local\\KeystrandTests.StrictForeground";
inline constexpr wchar_t stopEventName[] = L"Local\\KeystrandTests.StrictForeground.Stop";
inline constexpr wchar_t hooksLibrary[] = L"strict_foreground_hooks.dll";

// Posted to the harness's window after a refusal: the window in front before is put back, since under Wine
// the refused switch has already taken the front away from it.
inline constexpr UINT restoreFront = WM_APP + 0x5F;

// Window handles are 32 bits wide between processes.
struct Shared {
    std::uint32_t harnessWindow;
    std::uint32_t harnessProcess;
    // The last input event: the process it went to, and when the last press (a key or a button) came.
    volatile LONG inputCount;
    volatile LONG lastInputProcess;
    volatile LONG64 lastPressTime; // as a file time
    // The window in front as the rules let it be, its process, and when a decision last set it (tick count).
    volatile LONG frontWindow;
    volatile LONG frontProcess;
    volatile LONG frontDecided;
    // AllowSetForegroundWindow's grant (ASFW_ANY for any process), until input goes to another process.
    volatile LONG grantedProcess;
    // The harness's own check: a process that no rule lets take the front.
    volatile LONG probeProcess;
    volatile LONG allowed;
    volatile LONG refused;
    wchar_t logPath[MAX_PATH];
};

} // namespace strictforeground
