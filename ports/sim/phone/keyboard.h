// The keyboard: the hooks, the keys on their way, Shift and the keys that an open popup took.
#pragma once

#include "platform/services.h"
#include "ports/sim/device_records.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace sim {

struct Program;
struct Scheduler;
struct WindowManager;

struct HookRec {
    std::uintptr_t handle;
    Program* program;
    platform::HookProc proc;
};

struct PendingKey {
    std::uint32_t code;
    bool down;
    std::uint32_t extra;
    Program* injectedBy;
    std::vector<std::uintptr_t> hooksLeft; // newest first
    std::uint64_t moment = 0;              // when it was typed or injected
    // HookCall::OnItsOwnThread: the hook's thread has not had the system yet (deferred), or the key went
    // on to the focus before its hook was called (delivered: late).
    bool deferred = false;
    bool delivered = false;
};

// Where a program calls the hooks that wait for it.
enum class HookPoint {
    Queued,    // a key was queued: only a program's own injection may call its hook here
    Fetch,     // a message fetch, a modal loop, a message box, the wait for a send's reply
    Injection, // inside the call that injected a key
    // Inside a call that gives the system up while it waits, as the PC port's do (the foreground switch's
    // wait for the window to come forward, the wait for the injected keys at a playback's end, the shell's
    // launch): only the hook's own thread calls there.
    GivenUp,
};

// A key that a program injected, with the owner of the window in front when it was delivered.
struct DeliveredInjection {
    std::uint64_t time;
    std::uint32_t code;
    bool down;
    int frontProgram; // the Keystrand program whose window was in front; -1: the phone's own, or none
};

// A key that a window registered: its presses come to the window as hot-key messages.
struct HotKey {
    platform::Window window;
    int id;
    std::uint32_t code;
};

struct Keyboard {
    // What the keyboard asks of the device around it.
    struct Needs {
        std::function<void(const std::string&)> trace;
        std::function<std::size_t()> traceLength; // how many lines the trace holds
    };
    Keyboard(const DeviceOptions& options, Scheduler& scheduler, WindowManager& windows, Needs needs);

    const DeviceOptions& options;
    Scheduler& scheduler;
    WindowManager& windows;
    Needs needs;

    std::vector<HookRec> hooks; // newest first
    std::uintptr_t nextHook = 0x4000;
    std::deque<PendingKey> keys;
    bool shiftDown = false;
    std::vector<std::uint32_t> popupHeld; // keys pressed into a popup, not yet released
    bool pumping = false;
    std::vector<DeliveredInjection> deliveredInjections;
    std::vector<HookCallRecord> hookCalls;
    std::mt19937_64 chance; // the choices of HookCall::OnItsOwnThread, from the device's hook seed
    std::vector<HotKey> hotKeys;
    std::set<std::uint32_t> pressesGoneOn; // keys whose press went on to the focus, until their release

    // False for a key that the shell keeps for itself (End, unless the device lets it go) or one taken.
    bool registerHotKey(platform::Window window, int id, std::uint32_t code);
    bool unregisterHotKey(platform::Window window, int id);
    // A registered key's press goes to its window instead of the focus; true when one did.
    bool hotKey(std::uint32_t code, bool down);

    // A low-level keyboard hook of the program (null procedure: not a hook the phone installs); 0: none.
    std::uintptr_t installHook(Program* p, platform::HookProc procedure);
    bool removeHook(std::uintptr_t handle);
    // A key injected by the program that runs.
    void inject(std::uint32_t code, bool down, std::uint32_t extra);
    void queueKey(std::uint32_t code, bool down, std::uint32_t extra, Program* injectedBy);
    void pumpKeys(HookPoint point);
    // The program that runs gives the system up inside a call (HookPoint::GivenUp).
    void systemGivenUp();
    bool hookWaitsFor(Program& p) const;
    // The time has moved on: every hook call held back is due at the program's next wait.
    void endDeferral();
    void deliverKey(std::uint32_t code, bool down);
    bool shellKey(std::uint32_t code, bool down);
    bool onItsOwnThread() const;
    Program* hookOwner(std::uintptr_t handle) const;
    bool callsNow(const PendingKey& k, HookPoint point, Program* me, bool takeDeferred) const;
    // The key goes on to the focus, past the hooks.
    void goOn(const PendingKey& key);
    // The hooks a program installed go with it, and so do the calls still due to them.
    void removeHooksOf(Program& p);
};

} // namespace sim
