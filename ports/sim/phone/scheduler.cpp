// The scheduler and the virtual clock: one host thread per Keystrand program, exactly one thread running at
// a time, handed a baton through one mutex and one condition variable; programs, turns, timers' due times.
#include "platform/entry.h"
#include "ports/sim/phone/kernel.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <system_error>

namespace sim {

namespace {
thread_local Program* tCurrent = nullptr;
} // namespace

void Scheduler::endAll() {
    // Gracefully first: what a user would do, close the program's window.
    for (auto& p : programs) {
        closeProgram(*p);
    }
    settle();
    // Then by unwinding whatever still waits.
    for (auto& p : programs) {
        if (!p->finished) {
            p->kill = true;
            runProgram(*p);
        }
    }
    for (auto& p : programs) {
        if (p->thread.joinable()) {
            p->thread.join();
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// The baton

Program* Scheduler::self() const {
    return tCurrent;
}

void Scheduler::handTo(int who) {
    int me = tCurrent != nullptr ? tCurrent->id : 0;
    std::unique_lock<std::mutex> lock(mutex);
    turn = who;
    turnChanged.notify_all();
    turnChanged.wait(lock, [&] { return turn == me; });
}

void Scheduler::checkKill(Program& p) {
    if (p.kill) {
        throw ProgramEnded{};
    }
}

void Scheduler::yieldToDriver(Program& p) {
    handTo(0);
    checkKill(p);
}

void Scheduler::runProgram(Program& p) {
    if (tCurrent != nullptr || p.finished) {
        return;
    }
    handTo(p.id);
}

bool Scheduler::deliverable(Program& p) {
    if (p.kill || !p.incoming.empty() || !p.actions.empty() || phone.keyboard.hookWaitsFor(p)) {
        return true;
    }
    if (p.leave && p.leave()) {
        return true;
    }
    return phone.windowManager.nextMessage(p, p.quitAllowed).from != QueuedMessage::From::Nothing;
}

bool Scheduler::ready(Program& p) {
    switch (p.wait) {
    case WaitKind::Starting: return true;
    case WaitKind::Fetch: return deliverable(p);
    case WaitKind::Sleep: return p.kill || clock >= p.sleepUntil;
    case WaitKind::Reply:
        return p.kill || !p.incoming.empty() || (p.awaitedReply != nullptr && p.awaitedReply->done) ||
               (phone.options.hookCall == HookCall::OnItsOwnThread && phone.keyboard.hookWaitsFor(p));
    default: return false;
    }
}

void Scheduler::settle() {
    if (tCurrent != nullptr) {
        return;
    }
    // A program that always has something due would never let the driver on; stop after a great many runs.
    for (int guard = 0; guard < 1000000; ++guard) {
        runDueDeviceEvents();
        Program* next = nullptr;
        for (auto& p : programs) {
            if (!p->finished && ready(*p)) {
                next = p.get();
                break;
            }
        }
        if (next == nullptr) {
            return;
        }
        runProgram(*next);
    }
    phone.trace("settle gave up: a program is always busy");
}

std::optional<std::uint64_t> Scheduler::nextDue() {
    std::optional<std::uint64_t> best;
    auto consider = [&](std::uint64_t t) {
        if (t > clock && (!best || t < *best)) {
            best = t;
        }
    };
    for (const Timer& t : timers) {
        if (t.window->program == nullptr || !t.window->program->finished) {
            consider(t.due);
        }
    }
    for (auto& p : programs) {
        if (!p->finished && p->wait == WaitKind::Sleep) {
            consider(p->sleepUntil);
        }
    }
    for (const DeviceEvent& e : deviceEvents) {
        consider(e.due);
    }
    return best;
}

void Scheduler::advanceTo(std::uint64_t target) {
    // Once the programs due at a moment have had their turn, a hook call held back until then is due.
    settle();
    for (;;) {
        auto next = nextDue();
        if (!next || *next > target) {
            break;
        }
        clock = *next;
        settle();
        phone.keyboard.endDeferral();
        settle();
    }
    if (clock < target) {
        clock = target;
    }
    settle();
    phone.keyboard.endDeferral();
    settle();
}

void Scheduler::sleep(std::uint32_t milliseconds) {
    Program* p = self();
    if (p == nullptr) {
        advanceTo(clock + milliseconds);
        return;
    }
    p->sleepUntil = clock + milliseconds;
    while (clock < p->sleepUntil) {
        p->wait = WaitKind::Sleep;
        yieldToDriver(*p);
    }
    p->wait = WaitKind::None;
}

std::uint64_t Scheduler::due(std::uint64_t base) const {
    std::uint64_t q = phone.options.timerQuantumMs;
    if (q > 0) {
        base = (base + q - 1) / q * q;
    }
    return base + phone.options.timerLatenessMs;
}

// ---------------------------------------------------------------------------------------------------------
// Programs

Program& Scheduler::startProgram(std::wstring_view commandLine) {
    auto program = std::make_unique<Program>();
    Program& p = *program;
    p.id = static_cast<int>(programs.size()) + 1;
    p.name = "keystrand#" + std::to_string(p.id);
    p.commandLine = std::wstring(commandLine);
    p.module = reinterpret_cast<platform::Module>(static_cast<std::uintptr_t>(0x00400000 + p.id * 0x10000));
    programs.push_back(std::move(program));
    phone.trace(joined({"start ", p.name, commandLine.empty() ? "" : " ", narrow(commandLine)}));
    p.thread = std::thread([this, &p] { programMain(&p); });
    return p;
}

void Scheduler::programMain(Program* p) {
    tCurrent = p;
    {
        std::unique_lock<std::mutex> lock(mutex);
        turnChanged.wait(lock, [&] { return turn == p->id; });
    }
    p->wait = WaitKind::None;
    int code = 0;
    bool ended = false;
    try {
        checkKill(*p);
        phone.shell.makeUserPlaces();
        code = runApplication(p->module, nullptr, p->commandLine.c_str(), show::Normal);
    } catch (const ProgramEnded&) {
        ended = true;
    }
    endProgramWindows(*p);
    p->finished = true;
    p->wait = WaitKind::Finished;
    if (ended) {
        phone.trace("ended " + p->name);
    } else {
        p->exitCode = code;
        phone.trace("exit " + p->name + " code " + std::to_string(code));
    }
    // Whoever waited for a reply from this program gets 0.
    for (IncomingSend* s : p->incoming) {
        s->done = true;
    }
    p->incoming.clear();
    std::unique_lock<std::mutex> lock(mutex);
    turn = 0;
    turnChanged.notify_all();
}

bool Scheduler::closeProgram(Program& p) {
    if (p.finished || p.firstTopLevel == nullptr ||
        phone.windowManager.windows.count(p.firstTopLevel->handle) == 0) {
        return false;
    }
    return phone.windowManager.post(p.firstTopLevel, msg::Close, 0, 0);
}

void Scheduler::endProgramWindows(Program& p) {
    // The program is gone: its windows, timers and hooks go without a word to its procedures.
    WindowManager& wm = phone.windowManager;
    std::vector<std::uintptr_t> gone;
    for (auto& [handle, w] : wm.windows) {
        if (w->program == &p) {
            gone.push_back(handle);
        }
    }
    for (std::uintptr_t handle : gone) {
        auto it = wm.windows.find(handle);
        if (it == wm.windows.end()) {
            continue;
        }
        it->second->silent = true;
    }
    for (std::uintptr_t handle : gone) {
        if (Win* w = wm.win(reinterpret_cast<platform::Window>(handle))) {
            wm.destroy(w);
        }
    }
    phone.keyboard.removeHooksOf(p);
    p.posted.clear();
    p.input.clear();
    p.actions.clear();
    p.firstTopLevel = nullptr;
}

void Scheduler::timerFired(Timer& t) {
    t.due = due(clock + std::max<std::uint32_t>(t.interval, 1));
}

std::uint64_t Scheduler::dueFor(std::uint32_t interval) const {
    return due(clock + interval);
}

void Scheduler::setTimer(Win* w, std::uintptr_t id, std::uint32_t interval) {
    armings.emplace_back(id, interval);
    std::uint64_t at = dueFor(interval);
    for (Timer& t : timers) {
        if (t.window == w && t.id == id) {
            t.interval = interval;
            t.due = at;
            return;
        }
    }
    timers.push_back(Timer{w, id, interval, at});
}

bool Scheduler::killTimer(const Win* w, std::uintptr_t id) {
    auto before = timers.size();
    std::erase_if(timers, [&](const Timer& t) { return t.window == w && t.id == id; });
    return timers.size() != before;
}

void Scheduler::at(std::uint64_t dueAt, std::function<void()> run) {
    deviceEvents.push_back(DeviceEvent{dueAt, std::move(run)});
}

void Scheduler::runDueDeviceEvents() {
    // In the order they fall due; one may make another.
    for (;;) {
        auto next =
            std::min_element(deviceEvents.begin(), deviceEvents.end(),
                             [](const DeviceEvent& a, const DeviceEvent& b) { return a.due < b.due; });
        if (next == deviceEvents.end() || next->due > clock) {
            return;
        }
        std::function<void()> run = std::move(next->run);
        deviceEvents.erase(next);
        run();
    }
}

} // namespace sim
