// The scheduler and the virtual clock: one host thread per Keystrand program, exactly one thread running at
// a time, handed a baton through one mutex and one condition variable; programs, turns, timers and the due
// queue.
#include "ports/sim/phone/scheduler.h"

#include "platform/entry.h"
#include "platform/numbers.h"
#include "ports/sim/text.h"

#include <algorithm>

namespace sim {

namespace {
// Lets the driver, which is turn 0, run the programs in turns. settle picks the first ready
// program and hands it the baton through runProgram; the program gives it back in yieldToDriver or
// when programMain ends. advanceTo moves the clock from one live entry of the due queue to the
// next and settles at each stop. A broken rule is only recorded where it is found, and
// failIfBroken throws it later. This variable tells a program's thread which program it is, and
// stays null on other threads.
thread_local Program* tCurrent = nullptr;

// A settle that hands out this many turns and messages at one go has a program that is always busy (one that
// keeps posting to itself, two that keep waking each other): it gives up, and the run fails.
constexpr std::uint64_t settleWorkLimit = 20000;

// "keystrand#1", "keystrand#1 and keystrand#2", in order of id.
std::string namesOf(std::vector<Program*> programs) {
    std::sort(programs.begin(), programs.end(),
              [](const Program* a, const Program* b) { return a->id < b->id; });
    std::string names;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        // Three programs read "a, b and c": nothing before the first, a comma before the middle
        // one, "and" before the last.
        names += i == 0 ? "" : i + 1 == programs.size() ? " and " : ", ";
        names += programs[i]->name;
    }
    return names;
}

// Joins several lambdas into one visitor for std::visit, so a kind of due work without a matching
// lambda does not compile.
template <class... Visitors> struct Overloaded : Visitors... { using Visitors::operator()...; };
template <class... Visitors> Overloaded(Visitors...) -> Overloaded<Visitors...>;
} // namespace

// The thread that constructs the scheduler is taken as the driver from then on.
Scheduler::Scheduler(const DeviceOptions& o, Needs n)
    : options(o), needs(std::move(n)), driverThread(std::this_thread::get_id()), sameTime(o.sameTimeSeed) {}

void Scheduler::unwindAll() {
    for (auto& p : programs) {
        if (!p->finished) {
            // The mark must be set before the baton is handed over: the program finds it on
            // waking, throws ProgramEnded and unwinds into programMain. Threads are joined only
            // after this loop, when none still waits for a turn.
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
    // The turn changes under the mutex, so the wake-up cannot be missed. All threads wake and
    // compare the turn with their own id, and the caller returns only when the turn has come back
    // to it.
    turn = who;
    turnChanged.notify_all();
    turnChanged.wait(lock, [&] { return turn == me; });
}

void Scheduler::checkKill(Program& p) {
    if (p.kill) {
        throw ProgramEnded{};
    }
}

// The program sets its wait kind before it comes here, since ready decides by it when the program
// runs again. A killed program does not return from here but throws.
void Scheduler::yieldToDriver(Program& p) {
    handTo(0);
    checkKill(p);
}

void Scheduler::runProgram(Program& p) {
    // A finished program has no thread left to give the turn back, so handing it the baton would
    // leave the driver waiting forever.
    if (tCurrent != nullptr || p.finished) {
        return;
    }
    handTo(p.id);
}

bool Scheduler::deliverable(Program& p) {
    // A kill counts as something to deliver, or a program waiting in a fetch would never wake to
    // be unwound.
    if (p.kill || !p.incoming.empty() || !p.actions.empty() || needs.hookCallWaits(p)) {
        return true;
    }
    if (p.leave && p.leave()) {
        return true;
    }
    return needs.messageWaits(p);
}

bool Scheduler::ready(Program& p) {
    switch (p.wait) {
    case WaitKind::Starting: return true;
    case WaitKind::Fetch: return deliverable(p);
    case WaitKind::Sleep: return p.kill || p.sleepOver;
    case WaitKind::Reply:
        // Sends from others wake a program that waits for its own reply; otherwise two programs
        // sending to each other would both wait forever. Posted messages and input do not wake it.
        return p.kill || !p.incoming.empty() || (p.awaitedReply != nullptr && p.awaitedReply->done) ||
               (options.hookCall == HookCall::OnItsOwnThread && needs.hookCallWaits(p));
    default: return false;
    }
}

Program* Scheduler::firstReady() {
    // Programs are asked in the order they were started, so an earlier one that stays ready goes
    // before the later ones.
    for (auto& p : programs) {
        if (!p->finished && ready(*p)) {
            return p.get();
        }
    }
    return nullptr;
}

void Scheduler::settle() {
    if (tCurrent != nullptr || !callerHasTheTurn("a settle")) {
        return;
    }
    if (!ending) {
        failIfBroken();
    }
    // The destructor lowers the depth on every way out, exceptions included. Only the outermost
    // settle resets the count of work, so one nested inside it adds to the same limit.
    struct Depth {
        int& settling;
        ~Depth() { --settling; }
    } depth{++settling};
    if (settling == 1) {
        work = 0;
        busy.clear();
        gaveUp = false;
    }
    for (;;) {
        // In the order armed, everything that is due comes at once; in a seeded order, one at a time, each
        // once the programs have done what the one before gave them.
        if (!seeded()) {
            releaseEverythingDue();
        }
        Program* next = firstReady();
        if (next == nullptr) {
            // In a seeded order, due work is released only when no program is ready.
            if (seeded() && releaseOneDue()) {
                continue;
            }
            break;
        }
        if (++work > settleWorkLimit) {
            giveUp();
            break;
        }
        // Each program is listed once, for the message that giveUp writes.
        if (std::find(busy.begin(), busy.end(), next) == busy.end()) {
            busy.push_back(next);
        }
        runProgram(*next);
        if (gaveUp || (brokenRule && !ending)) {
            break;
        }
    }
    if (!ending) {
        failIfBroken();
    }
}

void Scheduler::giveUp() {
    gaveUp = true;
    breakRule("settle gave up: " + namesOf(busy) + (busy.size() == 1 ? " is" : " are") + " always busy");
}

void Scheduler::tookMessage(Program& p) {
    // A program that keeps taking messages within one turn never comes back to settle's loop, so
    // its messages count against the same limit here.
    if (++work <= settleWorkLimit) {
        return;
    }
    giveUp();
    // The driver takes the system back and fails the run; the program waits here, as at a fetch, until the
    // device's end closes or unwinds it.
    p.wait = WaitKind::Fetch;
    yieldToDriver(p);
    p.wait = WaitKind::None;
}

// ---------------------------------------------------------------------------------------------------------
// The clock and the due queue

std::uint64_t Scheduler::rank() {
    // Entries of one moment get random ranks in a seeded order; otherwise all have 0 and the rank
    // prefers none.
    return seeded() ? sameTime() : 0;
}

// Killing or re-arming a timer leaves its old entry in the queue, and this check tells it apart.
// If a timer was armed as 5 and then as 6, the entry that carries 5 is dead. A sleep's entry must
// match both the sleep still going on and its end time.
bool Scheduler::live(const DueQueue<DueWork>::Entry& entry) {
    return std::visit(Overloaded{
                          [&](const TimerFallsDue& t) {
                              Timer* timer = findTimer(t.window, t.id);
                              return timer != nullptr && timer->arming == t.arming;
                          },
                          [&](const SleepEnds& s) {
                              const Program& p = *s.program;
                              return !p.finished && p.wait == WaitKind::Sleep && !p.sleepOver &&
                                     p.sleepUntil == entry.time;
                          },
                          [](const DeviceWork&) { return true; },
                      },
                      entry.work);
}

void Scheduler::release(DueQueue<DueWork>::Entry entry) {
    if (!live(entry)) {
        return;
    }
    std::visit(Overloaded{
                   [&](const TimerFallsDue& t) { findTimer(t.window, t.id)->fallenDue = true; },
                   [](const SleepEnds& s) { s.program->sleepOver = true; },
                   [](DeviceWork& w) { w.run(); },
               },
               entry.work);
}

// Dead entries are dropped on the way, or advanceTo would stop the clock at the moment of a timer
// that no longer exists.
const DueQueue<DueWork>::Entry* Scheduler::nextLive() {
    while (const auto* next = due.peek()) {
        if (live(*next)) {
            return next;
        }
        due.takeNext();
    }
    return nullptr;
}

void Scheduler::releaseEverythingDue() {
    // One may make another.
    while (const auto* next = due.peek()) {
        if (next->time > clock) {
            return;
        }
        release(due.takeNext());
    }
}

bool Scheduler::releaseOneDue() {
    const auto* next = nextLive();
    if (next == nullptr || next->time > clock) {
        return false;
    }
    release(due.takeNext());
    return true;
}

void Scheduler::moveClockTo(std::uint64_t time) {
    // The same time again is allowed. An earlier one breaks a rule and leaves the clock as it was.
    if (time < clock) {
        breakRule("the clock went back from " + std::to_string(clock) + " to " + std::to_string(time));
        return;
    }
    clock = time;
}

void Scheduler::advanceTo(std::uint64_t target) {
    // Once the programs due at a moment have had their turn, a hook call held back until then is due.
    settle();
    for (;;) {
        // With work due at 10 and 25 and a target of 30, the clock stops at 10, 25 and 30. The
        // queue is asked anew each time, since a settle may add work before the target.
        const auto* next = nextLive();
        if (next == nullptr || next->time > target) {
            break;
        }
        moveClockTo(next->time);
        settle();
        needs.timeMoved();
        settle();
    }
    if (clock < target) {
        moveClockTo(target);
    }
    settle();
    needs.timeMoved();
    settle();
}

void Scheduler::sleep(std::uint32_t milliseconds) {
    Program* p = self();
    // The driver's sleep moves the clock; a program's sleep only waits until the clock gets there.
    if (p == nullptr) {
        advanceTo(clock + milliseconds);
        return;
    }
    // A sleep of 0 returns at once and does not give up the turn.
    if (milliseconds > 0) {
        p->sleepUntil = clock + milliseconds;
        p->sleepOver = false;
        due.push(p->sleepUntil, rank(), SleepEnds{p});
        while (!p->sleepOver) {
            p->wait = WaitKind::Sleep;
            yieldToDriver(*p);
        }
    }
    p->wait = WaitKind::None;
}

std::uint64_t Scheduler::dueAt(std::uint64_t base) const {
    std::uint64_t q = options.timerQuantumMs;
    // Rounds up to the next multiple of the quantum, then adds the lateness. With a quantum of 10
    // and a lateness of 3, 41 becomes 50 and then 53, while 40 stays 40 and becomes 43.
    if (q > 0) {
        base = (base + q - 1) / q * q;
    }
    return base + options.timerLatenessMs;
}

void Scheduler::at(std::uint64_t dueTime, std::function<void()> run) {
    due.push(dueTime, rank(), DeviceWork{std::move(run)});
}

// ---------------------------------------------------------------------------------------------------------
// The phone's rules

void Scheduler::breakRule(const std::string& what) {
    // The first broken rule is kept. It is not thrown here because this may be a program's thread,
    // where programMain catches only ProgramEnded.
    if (!brokenRule) {
        brokenRule = what;
    }
}

void Scheduler::failIfBroken() const {
    // The rule is not cleared, so later checks throw again.
    if (brokenRule) {
        throw InvariantBroken(*brokenRule);
    }
}

bool Scheduler::callerHasTheTurn(std::string_view what) {
    return caller(what, false);
}

bool Scheduler::driverActs(std::string_view what) {
    // A wrong caller gets false and a recorded rule; a right one still gets the exception if a
    // rule was broken earlier.
    if (!caller(what, true)) {
        return false;
    }
    failIfBroken();
    return true;
}

bool Scheduler::caller(std::string_view what, bool driverOnly) {
    int running = turn;
    // A foreign thread has no current program either and would pass for the driver by its id of 0,
    // so the thread itself is compared.
    bool foreign = tCurrent == nullptr && std::this_thread::get_id() != driverThread;
    int me = tCurrent != nullptr ? tCurrent->id : 0;
    if (!foreign && me == running && (me == 0 || !driverOnly)) {
        return true;
    }
    std::string caller = foreign   ? std::string("a thread that is neither the driver nor a program's")
                         : me == 0 ? std::string("the driver")
                                   : tCurrent->name;
    std::string runs =
        running == 0 ? std::string("the driver runs") : "keystrand#" + std::to_string(running) + " runs";
    breakRule(joined({caller, " made ", what, " while ", runs}));
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Programs

Program& Scheduler::startProgram(std::wstring_view commandLine) {
    auto program = std::make_unique<Program>();
    Program& p = *program;
    // Ids begin at 1 because 0 is the driver's turn. They come from the list's length, so finished
    // programs must stay in it or an id would be given twice.
    p.id = static_cast<int>(programs.size()) + 1;
    p.name = "keystrand#" + std::to_string(p.id);
    p.commandLine = std::wstring(commandLine);
    // Each program gets its own module value: 0x00410000 for the first, 0x00420000 for the second.
    p.module = reinterpret_cast<platform::Module>(static_cast<std::uintptr_t>(0x00400000 + p.id * 0x10000));
    programs.push_back(std::move(program));
    needs.trace(joined({"start ", p.name, commandLine.empty() ? "" : " ", narrow(commandLine)}));
    p.thread = std::thread([this, &p] { programMain(&p); });
    return p;
}

void Scheduler::programMain(Program* p) {
    tCurrent = p;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The new thread does nothing of the program until its first turn; startProgram returns
        // without waiting for it.
        turnChanged.wait(lock, [&] { return turn == p->id; });
    }
    p->wait = WaitKind::None;
    int code = 0;
    bool ended = false;
    try {
        // A program killed before its first turn ends here without entering the application.
        checkKill(*p);
        needs.starts(*p);
        code = runApplication(p->module, nullptr, p->commandLine.c_str(), show::Normal);
    } catch (const ProgramEnded&) {
        ended = true;
    }
    // The program is gone: its windows, timers and hooks go without a word to its procedures.
    needs.ended(*p);
    p->posted.clear();
    p->input.clear();
    p->actions.clear();
    p->firstTopLevel = nullptr;
    p->finished = true;
    p->wait = WaitKind::Finished;
    if (ended) {
        needs.trace("ended " + p->name);
    } else {
        p->exitCode = code;
        needs.trace("exit " + p->name + " code " + std::to_string(code));
    }
    // Whoever waited for a reply from this program gets 0.
    for (IncomingSend* s : p->incoming) {
        s->done = true;
    }
    p->incoming.clear();
    // The turn is given away directly, not through handTo, which would wait for a turn that never
    // comes again.
    std::unique_lock<std::mutex> lock(mutex);
    turn = 0;
    turnChanged.notify_all();
}

// ---------------------------------------------------------------------------------------------------------
// Timers

Timer* Scheduler::findTimer(const Win* w, std::uintptr_t id) {
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const Timer& t) { return t.window == w && t.id == id; });
    return it != timers.end() ? &*it : nullptr;
}

void Scheduler::arm(Timer& t, std::uint64_t at) {
    t.due = at;
    // The new number makes any earlier queue entry of this timer dead.
    t.arming = ++nextArming;
    t.fallenDue = false;
    // Armed for now, in the order armed it is due at once; in a seeded order it comes with the rest of
    // the moment.
    if (at <= clock && !seeded()) {
        t.fallenDue = true;
        return;
    }
    due.push(at, rank(), TimerFallsDue{t.window, t.id, t.arming});
}

void Scheduler::timerFired(Timer& t) {
    if (t.due > clock) {
        breakRule(joined({"timer ", std::to_string(t.id), " fired at ", std::to_string(clock),
                          " before its time ", std::to_string(t.due)}));
    }
    // Counted from the firing, not from the due time, so a late firing moves the following ones.
    // At least 1 is added, or a timer with interval 0 would be due again at the same moment
    // without end.
    arm(t, dueAt(clock + std::max<std::uint32_t>(t.interval, 1)));
}

std::uint64_t Scheduler::dueFor(std::uint32_t interval) const {
    return dueAt(clock + interval);
}

void Scheduler::setTimer(Win* w, std::uintptr_t id, std::uint32_t interval) {
    armings.emplace_back(id, interval);
    // Setting a timer that the window already has under this id restarts it with the new interval
    // and adds no second one.
    Timer* timer = findTimer(w, id);
    if (timer == nullptr) {
        timers.push_back(Timer{w, id, interval});
        timer = &timers.back();
    }
    timer->interval = interval;
    arm(*timer, dueFor(interval));
}

bool Scheduler::killTimer(const Win* w, std::uintptr_t id) {
    auto before = timers.size();
    // The entry in the due queue stays behind and is dropped by live.
    std::erase_if(timers, [&](const Timer& t) { return t.window == w && t.id == id; });
    return timers.size() != before;
}

void Scheduler::forgetTimersOf(const Win* w) {
    std::erase_if(timers, [&](const Timer& t) { return t.window == w; });
}

} // namespace sim
