// The low-level keyboard hook on a thread of its own, and the hand-over of the system between the main
// thread and that thread.
//
// Windows skips a low-level hook that does not answer within its time-out (at most a second) and on
// Windows 7 and later removes it without a word; the main thread blocks now and then (a launch in the
// shell, the wait at a playback's end), so the hook lives on a thread that only waits for messages.
// The system's hook procedure reads and writes the state that the main thread's code uses, and the system
// is written for one thread. So the system is held by one thread at a time: the main thread holds it
// whenever it runs, and lets go only while it waits where a single-threaded hook could have run anyway
// (waiting for a message, in a modal loop or message box, while an injection or a send to another thread
// is under way). The hook thread never waits for it: when the system is free it runs the procedure at
// once and answers with its decision; when the main thread holds it, the key goes on at once and the
// procedure sees it later, in order and stamped with the moment it came, from the main thread's queue.
// A key decided later cannot be swallowed: an End pressed while the main thread is busy still ends the
// recording or the playback, and also reaches the program in front.
// Keystrand's own injected keys need no decision and never take the system. A hook that Windows removed
// is noticed by the input the hook thread never saw, and put back.
#pragma once

#include "platform/types.h"
#include "ports/win32/port.h"

#include <cstdint>

namespace win32port {

// The three hook entries that the system looks up by name in the phone's core library.
platform::Hook setHookEntry(int type, platform::HookProc procedure, platform::Module module,
                            std::uint32_t thread);
platform::Result nextHookEntry(platform::Hook installed, int code, platform::WParam message,
                               platform::LParam record);
int unhookEntry(platform::Hook installed);

// On the main thread, for the length of a wait where the hook may run the system meanwhile. Nothing
// elsewhere, and nothing before the first hook.
class SystemReleased {
  public:
    SystemReleased();
    ~SystemReleased();
    SystemReleased(const SystemReleased&) = delete;
    SystemReleased& operator=(const SystemReleased&) = delete;

  private:
    bool released_;
};

// At each entry from the desktop into the system's code (a window or dialog procedure): the main thread
// takes the system back if a wait had let it go.
class SystemEntered {
  public:
    SystemEntered();
    ~SystemEntered();
    SystemEntered(const SystemEntered&) = delete;
    SystemEntered& operator=(const SystemEntered&) = delete;

  private:
    bool entered_;
};

// While a key decided late is handed to the system: the moment the key came, which the tick count gives
// on the thread that hands it over. False elsewhere.
bool lateKeyMoment(std::uint32_t* moment);

// How many keys went on before the system saw them, since the program started (for the tests), and how
// many of them the system never saw (presses of other keys than End beyond the queue's bound).
std::uint32_t keysDecidedLate();
std::uint32_t keysDroppedLate();

// What the hook thread did since the program started: its longest call into the hook (from the desktop's
// call to its answer), how many calls, keys decided late and dropped, and how often a hook that Windows
// had removed was put back. For the tests, and written at the program's exit to the file that the
// environment variable KEYSTRAND_HOOK_FIGURES names.
struct HookFigures {
    std::uint32_t longestCallUs;
    std::uint32_t calls;
    std::uint32_t keysDecidedLate;
    std::uint32_t keysDropped;
    std::uint32_t hooksPutBack;
};
HookFigures hookFigures();
void writeHookFigures();

// For the tests: removes the hook as Windows removes one that timed out, without the port's knowing.
bool removeHookBehindPortsBack();

} // namespace win32port
