// The scheduler and the virtual clock: the programs, whose turn it is, the clock and the timers' due times.
#pragma once

#include "platform/services.h"
#include "platform/types.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace sim {

class Kernel;
struct Win;

// Thrown at a program's wait point when the device ends it by force.
struct ProgramEnded {};

enum class WaitKind { None, Starting, Fetch, Sleep, Reply, Finished };

struct IncomingSend {
    platform::Window window;
    std::uint32_t message;
    platform::WParam first;
    platform::LParam second;
    platform::Result result = 0;
    bool done = false;
};

struct Program {
    int id = 0;
    std::string name;
    std::wstring commandLine;
    platform::Module module = nullptr;
    std::thread thread;
    WaitKind wait = WaitKind::Starting;
    bool inMessageBox = false;
    std::uint64_t sleepUntil = 0;
    IncomingSend* awaitedReply = nullptr;
    std::deque<IncomingSend*> incoming;
    std::deque<platform::Message> posted;
    std::deque<platform::Message> input;
    std::deque<std::function<void()>> actions;
    bool quit = false;
    int quitCode = 0;
    bool quitAllowed = true;     // the fetch that waits takes quit
    std::function<bool()> leave; // the nested loop that waits ends when this holds
    bool kill = false;
    bool finished = false;
    std::optional<int> exitCode;
    std::map<std::wstring, platform::WindowClass> classes;
    Win* firstTopLevel = nullptr;
};

struct Timer {
    Win* window;
    std::uintptr_t id;
    std::uint32_t interval;
    std::uint64_t due;
};

// The device's own work at a time to come (a program's window that shows after its start-up time).
struct DeviceEvent {
    std::uint64_t due;
    std::function<void()> run;
};

struct Scheduler {
    explicit Scheduler(Kernel& device) : phone(device) {}
    Kernel& phone;

    std::mutex mutex;
    std::condition_variable turnChanged;
    int turn = 0; // 0: the driver; otherwise the program that runs
    std::vector<std::unique_ptr<Program>> programs;
    std::uint64_t clock = 0;
    std::vector<Timer> timers;
    std::vector<std::pair<std::uintptr_t, std::uint32_t>> armings;
    std::vector<DeviceEvent> deviceEvents;

    Program* self() const; // the program whose thread calls, or null for the driver
    void handTo(int who);  // called by the one who runs now; comes back when it is its turn again
    void yieldToDriver(Program& p);
    void checkKill(Program& p);
    bool ready(Program& p);
    bool deliverable(Program& p);
    void settle();
    void runProgram(Program& p);
    Program& startProgram(std::wstring_view commandLine);
    void programMain(Program* p);
    void endProgramWindows(Program& p);
    bool closeProgram(Program& p); // a close message to its first window, as the phone closes a program
    // Ends every program: a close message first, then unwinding whatever still waits.
    void endAll();
    std::optional<std::uint64_t> nextDue();
    void advanceTo(std::uint64_t target);
    // The program that runs waits this long; the driver lets the time pass.
    void sleep(std::uint32_t milliseconds);
    std::uint64_t due(std::uint64_t base) const;
    std::uint64_t dueFor(std::uint32_t interval) const;
    void timerFired(Timer& t);
    // A window's timer is armed anew (due one interval from now) or made; killing gives whether it was there.
    void setTimer(Win* w, std::uintptr_t id, std::uint32_t interval);
    bool killTimer(const Win* w, std::uintptr_t id);
    // run happens on the driver's side once the clock reaches due, before any program's turn.
    void at(std::uint64_t due, std::function<void()> run);
    void runDueDeviceEvents();
};

} // namespace sim
