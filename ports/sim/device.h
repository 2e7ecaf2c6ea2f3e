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
#include "ports/sim/device_records.h"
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
    // For this long no window is in front, as while the front passes from one window to another, unless a
    // window is brought to the front meanwhile; the time does not pass by itself.
    void frontChangesHands(std::uint32_t milliseconds);
    void open(std::wstring_view path); // the shell opens a program, a shortcut or a macro file

    // ---- Looking
    std::uint64_t now() const;       // virtual milliseconds since the device started
    std::uint32_t tickCount() const; // tickStart + now, wrapping
    // "<time> <event>" lines, time in virtual ms since the device started. Events:
    //   start keystrand#N [<command line>]   start notes | calc | ...
    //   front <name> (opened again while it runs, or its window shows after its start delay)
    //   exit keystrand#N code C              ended keystrand#N (unwound by the device's end)
    //   show <title> | hide <title>          foreground <title>        home (End reached the shell)
    //   foreground allowed to keystrand#N    front changes hands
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
