// The simulated phone: what tests and keystrand-sim drive and look at. Deterministic: the same actions
// give the same trace, byte for byte.
//
// Model: every program that runs the system's code (a Keystrand program) runs on a host thread of its own,
// and exactly one thread runs at any time, the driver (the test or the script) or one program. A program
// hands control back where it would wait on a phone: at a message fetch with nothing to fetch, in a modal
// loop, a message box, a sleep, or a send to another program. The system's state record is per thread in
// this build, so two Keystrand programs can run on one device at once.
#pragma once

#include "platform/types.h"
#include "ports/sim/heap.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class Storage;

// When a low-level keyboard hook is called for a key.
enum class HookCall {
    AtNextFetch,       // at the installing thread's next message fetch (as Windows does)
    NestedInInjection, // inside the very call that injected the key, when it is the hook's thread (as Wine
                       // does)
    // On a thread of its own, as the PC port runs it: wherever the program gives the system up (a message
    // fetch, a modal loop, a message box, a send to another program, inside an injection, for any key
    // queued by then), and a key may be decided late: it has gone on to the focus already and the hook sees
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
    std::uint32_t timerQuantumMs = 0;  // timers fire only on multiples of this (0: exact)
    std::uint32_t timerLatenessMs = 0; // and this much later than due
    bool hookEntriesAvailable = true;  // false: the library load for the hook entries fails
    bool hookInstallable = true;       // false: installing a keyboard hook gives no handle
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

// Whether Keystrand has texts of its own in this language on the phone (English and Chinese); in any other
// it shows English.
bool phoneHasTexts(std::uint16_t language);

class Device {
  public:
    explicit Device(DeviceOptions options = {});
    ~Device(); // ends every program still running and removes a temporary root
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    static Device* current();
    const DeviceOptions& options() const;
    Storage& storage();
    Heap& heap();

    // ---- Programs
    // Starts a Keystrand program with this command line (runApplication) and runs until nothing is due.
    int startKeystrand(std::wstring_view commandLine);
    bool isRunning(int program) const;
    std::optional<int> exitCode(int program) const;
    // Runs action on the program's thread between its messages, then until nothing is due. Gives true when
    // the action returned (false when it still waits, in a modal loop say, for input that has not come).
    bool runOn(int program, std::function<void()> action);
    // Closes the program as the phone does: a close message to its first window; then runs until nothing is
    // due. Gives false when it has no window to close.
    bool closeProgram(int program);

    // ---- Input and time (the driver's actions)
    void keyDown(std::uint32_t key);
    void keyUp(std::uint32_t key);
    void pressKey(std::uint32_t key);      // down, then up
    void typeText(std::wstring_view text); // each character pressed; an upper-case letter with Shift held
    void wait(std::uint32_t milliseconds); // virtual time passes; messages and timers are handled
    void settle();                         // handles everything that is due now
    void queueAnswer(int answer);          // the reply to the next message box (msgbox::AnswerYes, ...)
    void open(std::wstring_view path);     // the shell opens a program, a shortcut or a macro file

    // ---- Looking
    std::uint64_t now() const;       // virtual milliseconds since the device started
    std::uint32_t tickCount() const; // tickStart + now, wrapping
    // "<time> <event>" lines, time in virtual ms since the device started. Events:
    //   start keystrand#N [<command line>]   start notes | calc | ...
    //   front <name> (opened again while it runs, or its window shows after its start delay)
    //   exit keystrand#N code C              ended keystrand#N (unwound by the device's end)
    //   show <title> | hide <title>          foreground <title>        home (End reached the shell)
    //   message box "<text>"                 message box answer A
    //   hook installed by keystrand#N        hook removed              inject <code> down|up
    //   playback bracket V                   state icon <id>           shell cannot open <path>
    //   state tip <text>                     hot key <code>            keystrand#N <what the system did>
    //   and the storage's own lines (file written ..., registry value set ..., shortcut created ...).
    const std::vector<std::string>& trace() const;
    std::string screen(); // the foreground window as text
    platform::Window foregroundWindow() const;
    platform::Window focusWindow() const;
    WindowInfo describe(platform::Window window) const;
    std::vector<platform::Window> children(platform::Window parent) const;
    platform::Window findChild(platform::Window parent, std::uintptr_t id) const;
    const std::vector<DrawOp>& drawing() const;
    // What the state icon's tip says now (empty before the first tick).
    std::wstring stateTip() const;
    void clearDrawing();
    const std::vector<MessageBoxRecord>& messageBoxes() const;
    // The message box that is open and waits for an answer that nobody queued (its answer field is 0).
    std::optional<MessageBoxRecord> pendingMessageBox() const;
    // Every Keystrand program started on this device, running or not, in start order.
    std::vector<int> programs() const;
    // Records every message that windows of this program receive from now on (all windows: nullptr).
    void startMessageLog(platform::Window window = nullptr);
    std::vector<ReceivedMessage> takeMessageLog();
    // The text that the Notes program shows, and the keys that reached it ("<time> <code> down|up").
    std::wstring notesText() const;
    const std::vector<std::string>& notesKeys() const;
    // Every key that a program injected, in the order in which they reached the window in front.
    std::vector<InjectedKey> injections() const;
    // Every call of a Keystrand program's keyboard hook.
    const std::vector<HookCallRecord>& hookCalls() const;
    // The cooperating program (a window of class "Nimbostat"): present from this call on; the commands it
    // got.
    platform::Window startCooperatingProgram();
    const std::vector<std::uint32_t>& cooperatingCommands() const;
    // The value that the phone's foreground switch would have received (handle | 1), in call order.
    const std::vector<std::uintptr_t>& foregroundSwitches() const;
    // Timers armed on a window, in order: (id, interval) as passed to timer arming.
    const std::vector<std::pair<std::uintptr_t, std::uint32_t>>& timerArmings() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace sim
