// The scheduler and the virtual clock: the programs on their host threads and whose turn it is, the clock,
// the timers, and the due queue that holds what falls due at a time to come. It checks the phone's rules
// about them as it runs: the clock never goes back, one thread runs at a time, a timer never fires before
// it is due, a settle ends.
#pragma once

#include "ports/sim/device_records.h"
#include "ports/sim/phone/due_queue.h"
#include "ports/sim/phone/program.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace sim {

struct Win;

struct Timer {
    Win* window;
    std::uintptr_t id;
    std::uint32_t interval;
    std::uint64_t due = 0;
    std::uint64_t arming = 0; // which arming it is: what the due queue holds of an earlier one is stale
    bool fallenDue = false;   // its moment came out of the due queue: a fetch may take it
};

// What falls due: a timer, the end of a program's sleep, or the device's own work (a program's window
// that shows once its start-up time is over).
struct TimerFallsDue {
    const Win* window;
    std::uintptr_t id;
    std::uint64_t arming;
};
struct SleepEnds {
    Program* program;
};
struct DeviceWork {
    std::function<void()> run;
};
using DueWork = std::variant<TimerFallsDue, SleepEnds, DeviceWork>;

struct Scheduler {
    // What the scheduler asks of the rooms above it.
    struct Needs {
        std::function<bool(Program&)> messageWaits;  // a message waits for the program's fetch
        std::function<bool(Program&)> hookCallWaits; // a keyboard hook's call waits for the program
        std::function<void(Program&)> starts;        // before the system's code runs on a new program
        std::function<void(Program&)> ended;         // the program is gone: its windows and hooks go
        std::function<void()> timeMoved;             // the clock has moved on
        std::function<void(const std::string&)> trace;
    };
    Scheduler(const DeviceOptions& options, Needs needs);

    const DeviceOptions& options;
    Needs needs;

    std::mutex mutex;
    std::condition_variable turnChanged;
    std::atomic<int> turn = 0; // 0: the driver; otherwise the program that runs
    std::vector<std::unique_ptr<Program>> programs;
    std::uint64_t clock = 0;
    std::vector<Timer> timers;
    std::vector<std::pair<std::uintptr_t, std::uint32_t>> armings;
    DueQueue<DueWork> due;

    Program* self() const; // the program whose thread calls, or null for the driver
    void handTo(int who);  // called by the one who runs now; comes back when it is its turn again
    void yieldToDriver(Program& p);
    void checkKill(Program& p);
    bool ready(Program& p);
    bool deliverable(Program& p);
    // Runs every program that has something to do, and hands out what falls due now, until nothing is
    // left; throws InvariantBroken when a rule of the phone is broken.
    void settle();
    void runProgram(Program& p);
    Program& startProgram(std::wstring_view commandLine);
    void programMain(Program* p);
    // Ends every program that still runs by unwinding it at its wait point.
    void unwindAll();
    void advanceTo(std::uint64_t target);
    // The program that runs waits this long; the driver lets the time pass.
    void sleep(std::uint32_t milliseconds);
    std::uint64_t dueAt(std::uint64_t base) const; // a timer's due time: the quantum and lateness applied
    std::uint64_t dueFor(std::uint32_t interval) const;
    void timerFired(Timer& t);
    // A window's timer is armed anew (due one interval from now) or made; killing gives whether it was there.
    void setTimer(Win* w, std::uintptr_t id, std::uint32_t interval);
    bool killTimer(const Win* w, std::uintptr_t id);
    void forgetTimersOf(const Win* w); // the window is gone
    // run happens on the driver's side once the clock reaches dueTime, before any program's turn.
    void at(std::uint64_t dueTime, std::function<void()> run);

    // ---- The phone's rules
    std::optional<std::string> brokenRule; // the first rule that broke: the run has failed
    bool ending = false; // the device's end: a settle goes on after a broken rule and throws nothing
    std::thread::id driverThread;
    void breakRule(const std::string& what); // keeps the first
    void failIfBroken() const;               // throws InvariantBroken when a rule broke
    // The caller runs now: the driver in its turn, or the program whose turn it is; what: the call it makes.
    // Breaks the rule (and gives false) when it does not.
    bool callerHasTheTurn(std::string_view what);
    // The driver makes one of its actions (what): only it may, in its turn, while the run holds. Breaks the
    // rule (and gives false: the action is not made) when another thread makes it; throws InvariantBroken
    // when the run has failed.
    bool driverActs(std::string_view what);
    // A program took a message: a settle that hands out a great many turns and messages at one go has a
    // program that is always busy.
    void tookMessage(Program& p);

  private:
    bool caller(std::string_view what, bool driverOnly);
    bool seeded() const { return options.sameTimeSeed != 0; }
    std::uint64_t rank(); // the order of what falls due at one moment
    Timer* findTimer(const Win* w, std::uintptr_t id);
    void arm(Timer& t, std::uint64_t at);
    bool live(const DueQueue<DueWork>::Entry& entry);
    void release(DueQueue<DueWork>::Entry entry);
    const DueQueue<DueWork>::Entry* nextLive(); // stale entries at the front are dropped
    void releaseEverythingDue();
    bool releaseOneDue();
    void moveClockTo(std::uint64_t time);
    Program* firstReady();
    void giveUp(); // the settle under way has handed out too much: its programs are always busy

    std::mt19937_64 sameTime;
    std::uint64_t nextArming = 0;
    int settling = 0;           // settles under way on the driver's side (one may start inside another)
    std::uint64_t work = 0;     // turns and messages handed out by the outermost settle under way
    std::vector<Program*> busy; // the programs it handed turns to
    bool gaveUp = false;        // it has handed out too much
};

} // namespace sim
