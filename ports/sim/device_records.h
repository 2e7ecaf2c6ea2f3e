// What the simulated phone takes and tells: its options and the records it keeps of what happened, shared by
// the device (device.h) and the rooms inside it.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

// When a low-level keyboard hook is called for a key.
enum class HookCall {
    AtNextFetch,       // at the installing thread's next message fetch (as Windows does)
    NestedInInjection, // inside the very call that injected the key, when it is the hook's thread (as Wine
                       // does)
    // On a thread of its own, as the PC port runs it: wherever the program gives the system up (a message
    // fetch, a modal loop, a message box, a send to another program, inside an injection, a foreground
    // switch to another program's window, the shell's launch, for any key queued by then), and a key may
    // be decided late: it has gone on to the focus already and the hook sees
    // it afterwards, in order, with its own moment. A seeded generator makes the choices.
    OnItsOwnThread,
};

// One of the phone's own programs (by the name its file gives, "notes") shows its window only this long after
// it is started; until then it takes no key, as a program without a window takes none.
struct StartDelay {
    std::string program;
    std::uint32_t milliseconds = 0;
};
// "PROGRAM=MS" as keystrand-sim's --start-delay takes it ("notes=3000"); nullopt when it is not one: no
// name, a name other than letters, digits, '-' and '_', Keystrand itself, or no whole number of ms.
std::optional<StartDelay> parseStartDelay(std::string_view text);

struct DeviceOptions {
    int screenWidth = 240;
    int screenHeight = 320;
    std::uint16_t language = 0x0409;
    std::uint32_t tickStart =
        0; // the tick count when the device starts; choose one near 2^32 to test wrapping
    std::filesystem::path
        root; // the device's root folder; empty: a fresh temporary folder, removed afterwards
    bool installDefaultContent =
        true; // a new root gets the default device (programs, Start Menu, settings key)
    HookCall hookCall = HookCall::AtNextFetch;
    std::uint64_t hookSeed = 1; // the choices of HookCall::OnItsOwnThread; the same seed, the same order
    // HookCall::OnItsOwnThread: the calls inside which the PC port gives the system up while it waits, so
    // that the hook may be called there too: the foreground switch (waiting for another program's window
    // to come forward), the shell's launch, and a playback's end bracket (waiting for its injected keys).
    bool hookInForegroundWait = true;
    bool hookInShellLaunch = true;
    bool hookInPlaybackEndWait = true;
    std::uint32_t timerQuantumMs = 0;  // timers fire only on multiples of this (0: exact)
    std::uint32_t timerLatenessMs = 0; // and this much later than due
    // What falls due at one moment (timers, sleeps ending, a program's window showing after its start
    // delay) comes in the order it was armed (0), or in an order that this seed draws, one at a time, each
    // handled before the next comes; the same seed, the same order.
    std::uint64_t sameTimeSeed = 0;
    bool hookEntriesAvailable = true; // false: the library load for the hook entries fails
    bool hookInstallable = true;      // false: installing a keyboard hook gives no handle
    // The phone's shell keeps End (its home key) for itself: a program cannot register it as a hot key
    // unless this is set, as a PC lets it.
    bool endKeyRegistrable = false;
    // Texts that take the place of the language module's, by id; an empty one is a missing text.
    std::vector<std::pair<std::uint32_t, std::wstring>> textOverrides;
    // Start-up times of the phone's own programs; a program named twice takes the last.
    std::vector<StartDelay> startDelays;
    // The phone's own programs (by the name its file gives) that run with more rights than Keystrand, as an
    // elevated program on a PC: a launch of one reports it out of reach.
    std::vector<std::string> elevatedPrograms;
};

// One drawing operation, as recorded.
struct DrawOp {
    enum class Kind {
        CreateFont,
        SelectFont,
        DeleteFont,
        SetTextColor,
        DrawText,
        DrawIcon,
        CopyBlock,
        SelectBitmap
    };
    Kind kind;
    bool onScreen = false;     // drawn with the screen context (over every window)
    platform::Window window{}; // the window painted, for paint contexts
    int x = 0, y = 0, width = 0,
        height = 0;           // rect (DrawText: left, top, right-left, bottom-top), icon position
    std::wstring text;        // DrawText
    std::uint32_t format = 0; // DrawText flags
    std::uint32_t colour = 0; // SetTextColor, and the colour in effect for DrawText
    int fontHeight = 0, fontWidth = 0,
        fontWeight = 0;           // CreateFont; for DrawText the font in effect (0s: the default)
    std::uint32_t resourceId = 0; // DrawIcon: icon id; CopyBlock, SelectBitmap: bitmap id
};

// One message that a window received, for message-flow tests.
struct ReceivedMessage {
    platform::Window window;
    std::uint32_t message;
    platform::WParam first;
    platform::LParam second;
    bool posted; // from the queue (posted, timers, input) rather than sent
    bool operator==(const ReceivedMessage&) const = default;
};

// A key that a program injected, as it reached the window in front.
struct InjectedKey {
    std::uint64_t time;
    std::uint32_t code;
    bool down;
    int frontProgram; // the Keystrand program whose window was in front; -1: the phone's own, or none
};

// One call of a Keystrand program's keyboard hook, in call order.
struct HookCallRecord {
    std::size_t traceLine; // how many trace lines came before the call
    int program;           // the Keystrand program whose hook it was
    std::uint32_t code;
    bool down;
    int injectedBy; // the Keystrand program that injected the key; 0: the user's; -1: one of the phone's
    bool ownMark;   // it carries Keystrand's own mark
    bool late;      // it had gone on to the focus before the call
    bool swallowed; // the hook's answer (without effect for a late key)
    std::uint64_t moment; // virtual ms when the key was typed or injected
};

struct MessageBoxRecord {
    platform::Window owner;
    std::wstring text;
    std::wstring caption;
    std::uint32_t style;
    int answer;
};

// What a window is, for tests and `screen`.
struct WindowInfo {
    std::wstring className;
    std::wstring text;
    std::uint32_t style = 0;
    std::uintptr_t id = 0;
    platform::Rect rect{}; // in the parent's client coordinates (top-level: screen)
    platform::Window parent{};
    bool visible = false;
    std::vector<std::wstring> entries; // list box entries in their current order
    int selection = -1;                // list box selection
    bool checked = false;              // check box
    platform::Window buddy{};          // spinner's buddy
    int program = -1;                  // owning program, -1 for the device's own windows
};

// The phone broke one of its own rules (the clock went back, two threads ran at once, a timer fired before
// it was due, a settle gave up on a program that is always busy): the run has failed. The device throws it
// to the driver; what went wrong is its message.
struct InvariantBroken : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace sim
