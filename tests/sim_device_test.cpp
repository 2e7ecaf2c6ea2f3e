// The simulated phone itself: message flow, modal loops, hooks, timers and two programs at once.
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/device.h"
#include "ports/sim/script.h"
#include "ports/sim/storage.h"
#include "shell/app_state.h"
#include "trace_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::LParam;
using platform::Result;
using platform::Window;
using platform::WParam;

constexpr std::uint32_t askMessage = 0x8000;

// What the probe window and the probe hook saw, in order.
std::vector<std::string> events;

Result probeProc(Window window, std::uint32_t message, WParam first, LParam second) {
    if (message == msg::Timer) {
        events.push_back("timer " + std::to_string(first) + " at " + std::to_string(platform::tickCount()));
    } else if (message == msg::Command) {
        events.push_back("command " + std::to_string(first));
    } else if (message == askMessage) {
        // Answers on the thread of the program that owns the window, with that program's state.
        return reinterpret_cast<Result>(appState.mainWindow);
    }
    return platform::defaultWindowProc(window, message, first, second);
}

// Makes a probe window on the calling program's thread.
Window makeProbe(const wchar_t* title) {
    platform::WindowClass probeClass{};
    probeClass.procedure = probeProc;
    probeClass.className = L"Probe";
    platform::registerClass(&probeClass);
    return platform::createWindow(0, L"Probe", title, 0, 0, 0, 100, 100, nullptr, 0, nullptr, nullptr);
}

Result quietDialogProc(Window dialog, std::uint32_t message, WParam first, LParam) {
    if (message == msg::Command && first == cmd::Ok) {
        platform::endDialog(dialog, 7);
        return 1;
    }
    return 0;
}

Result probeHook(int code, WParam message, LParam record) {
    const auto* key = reinterpret_cast<const platform::KeyRecord*>(record);
    events.push_back("hook " + std::to_string(code) + " " + std::to_string(message) + " " +
                     std::to_string(key->keyCode) + " flags " + std::to_string(key->flags));
    return 0;
}

class SimDevice : public testing::Test {
  protected:
    void SetUp() override { events.clear(); }
};

// ---- A device is the same whatever ran before it in the process: a seed replays alone what it did in a
// long run. The window classes' atoms once counted on across devices, and after 16,384 classes the next
// was refused: Keystrand then ended at its start.

TEST_F(SimDevice, ClassAtomsStartAfreshOnEachDevice) {
    auto firstAtomOfANewDevice = [] {
        sim::Device device;
        int program = device.startKeystrand(L"");
        std::uint16_t atom = 0;
        device.runOn(program, [&] {
            platform::WindowClass probeClass{};
            probeClass.procedure = probeProc;
            probeClass.className = L"Probe";
            atom = platform::registerClass(&probeClass);
        });
        return atom;
    };
    std::uint16_t first = firstAtomOfANewDevice();
    EXPECT_NE(first, 0);
    EXPECT_EQ(firstAtomOfANewDevice(), first);
}

// ---- Message flow, compared with a table as window-manager tests do.

TEST_F(SimDevice, WindowCreatedShownUpdatedAndClosedReceivesThisSequence) {
    sim::Device device;
    int program = device.startKeystrand(L"");
    device.startMessageLog();
    Window probe = nullptr;
    device.runOn(program, [&] {
        probe = makeProbe(L"Probe");
        platform::showWindow(probe, show::Normal);
        platform::updateWindow(probe);
        platform::postMessage(probe, msg::Close, 0, 0);
    });
    std::vector<sim::ReceivedMessage> seen;
    for (const sim::ReceivedMessage& m : device.takeMessageLog()) {
        if (m.window == probe) {
            seen.push_back(m);
        }
    }
    std::vector<sim::ReceivedMessage> expected = {
        {probe, msg::Create, 0, 0, false},
        {probe, msg::Paint, 0, 0, false},
        {probe, msg::Close, 0, 0, true},
        {probe, msg::Destroy, 0, 0, false},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(device.runOn(program, [&] { EXPECT_FALSE(platform::isWindow(probe)); }));
    EXPECT_EQ(trace::countAt(device, 0, "show Probe"), 1);
}

// ---- A modal loop goes on serving the owner's timer and posted commands.

TEST_F(SimDevice, ModalDialogLoopStillDeliversTheOwnersTimerAndPostedCommand) {
    sim::Device device;
    int program = device.startKeystrand(L"");
    Window probe = nullptr;
    Result ended = -100;
    bool returned = device.runOn(program, [&] {
        probe = makeProbe(L"Owner");
        platform::showWindow(probe, show::Normal);
        platform::setTimer(probe, 5, 100, platform::TimerPrecision::Exact);
        platform::Resource found =
            platform::findResource(appState.instance, resource::DialogTemplate, resource::DialogResourceType);
        ended = platform::runDialogFromTemplate(
            appState.instance, platform::loadResource(appState.instance, found), probe, quietDialogProc, 0);
    });
    EXPECT_FALSE(returned);
    Window dialog = device.foregroundWindow();
    EXPECT_NE(dialog, probe);
    device.runOn(program, [&] { platform::postMessage(probe, msg::Command, 40123, 0); });
    device.wait(250);
    // Another program in front; bringing the owner back brings its dialog above it.
    device.open(L"\\Windows\\notes.exe");
    EXPECT_EQ(device.describe(device.foregroundWindow()).text, L"Notes");
    device.runOn(program, [&] { platform::setForegroundWindow(probe); });
    EXPECT_EQ(device.foregroundWindow(), dialog);
    device.runOn(program, [&] { platform::postMessage(dialog, msg::Command, cmd::Ok, 0); });
    EXPECT_EQ(ended, 7);
    EXPECT_EQ(events, (std::vector<std::string>{"command 40123", "timer 5 at 100", "timer 5 at 200"}));
    EXPECT_EQ(device.foregroundWindow(), probe);
}

TEST_F(SimDevice, NullTemplateRunsNoDialog) {
    sim::Device device;
    int program = device.startKeystrand(L"");
    Result ended = 0;
    device.runOn(program, [&] {
        ended = platform::runDialogFromTemplate(appState.instance, nullptr, nullptr, quietDialogProc, 0);
    });
    EXPECT_EQ(ended, -1);
}

// ---- Low-level hooks: at the installing thread's next fetch, or nested in the injecting call.

struct HookCase {
    const char* name;
    sim::HookCall call;
    std::vector<std::string> expected;
};

void PrintTo(const HookCase& c, std::ostream* out) {
    *out << c.name;
}

class HookTiming : public testing::TestWithParam<HookCase> {
  protected:
    void SetUp() override { events.clear(); }
};

TEST_P(HookTiming, InjectedKeyMeetsTheHookWhenThePlatformCallsIt) {
    sim::DeviceOptions options;
    options.hookCall = GetParam().call;
    sim::Device device(options);
    int program = device.startKeystrand(L"");
    platform::Hook hook = nullptr;
    device.runOn(program, [&] {
        platform::Library library = platform::loadLibrary(hook::LibraryName);
        auto set = reinterpret_cast<platform::SetHookEntry>(platform::findEntry(library, hook::SetEntryName));
        hook = set(hook::LowLevelKeyboard, probeHook, nullptr, 0);
    });
    ASSERT_NE(hook, nullptr);
    device.runOn(program, [] {
        platform::injectKeyEvent(nullptr, key::A, 0, key::PressFlags, 0);
        events.push_back("injection returned");
    });
    // A key from the phone's own keyboard always waits for the hook thread's next fetch; only the injected
    // key carries the injected flag (16).
    device.keyUp(key::B);
    EXPECT_EQ(events, GetParam().expected);
    device.runOn(program, [&] {
        platform::Library library = platform::loadLibrary(hook::LibraryName);
        auto unhook =
            reinterpret_cast<platform::UnhookEntry>(platform::findEntry(library, hook::UnhookEntryName));
        EXPECT_EQ(unhook(hook), 1);
    });
    device.pressKey(key::C);
    EXPECT_EQ(events.size(), GetParam().expected.size());
}

INSTANTIATE_TEST_SUITE_P(Sim, HookTiming,
                         testing::Values(HookCase{.name = "AtNextFetch",
                                                  .call = sim::HookCall::AtNextFetch,
                                                  .expected = {"injection returned", "hook 0 256 65 flags 16",
                                                               "hook 0 257 66 flags 128"}},
                                         HookCase{.name = "NestedInInjection",
                                                  .call = sim::HookCall::NestedInInjection,
                                                  .expected = {"hook 0 256 65 flags 16", "injection returned",
                                                               "hook 0 257 66 flags 128"}}),
                         [](const testing::TestParamInfo<HookCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- On a thread of its own, the hook may run inside the calls where the PC port gives the system up too.

struct GiveUpPoint {
    const char* name;
    void (*call)(); // made by Keystrand while a key of the user's waits for its hook
    bool sim::DeviceOptions::*option;
};

const GiveUpPoint giveUpPoints[] = {
    {.name = "a foreground switch to another program's window",
     .call = [] { platform::setForegroundWindow(platform::findWindow(nullptr, L"Notes")); },
     .option = &sim::DeviceOptions::hookInForegroundWait},
    {.name = "the shell's launch",
     .call =
         [] {
             platform::ExecuteRecord record{};
             record.size = sizeof(record);
             record.file = L"\\Windows\\notes.exe";
             platform::shellExecute(&record);
         },
     .option = &sim::DeviceOptions::hookInShellLaunch},
    {.name = "a playback's end bracket",
     .call = [] { platform::playbackBracket(playback::BracketEnd); },
     .option = &sim::DeviceOptions::hookInPlaybackEndWait},
};

// Of 24 seeds, how many call the hook inside the call, the point switched on or off.
int seedsCallingInside(const GiveUpPoint& point, bool on) {
    int inside = 0;
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        sim::DeviceOptions options;
        options.hookCall = sim::HookCall::OnItsOwnThread;
        options.hookSeed = seed;
        options.*point.option = on;
        sim::Device device(options);
        device.open(L"\\Windows\\notes.exe");
        int program = device.startKeystrand(L"");
        device.runOn(program, [] {
            platform::Library library = platform::loadLibrary(hook::LibraryName);
            auto set =
                reinterpret_cast<platform::SetHookEntry>(platform::findEntry(library, hook::SetEntryName));
            set(hook::LowLevelKeyboard, probeHook, nullptr, 0);
        });
        // Called at the next fetch, or held back until the hook's thread gets the system.
        device.pressKey(key::B);
        events.clear();
        device.runOn(program, [&] {
            events.push_back("call");
            point.call();
            events.push_back("returned");
        });
        auto returned = std::find(events.begin(), events.end(), "returned");
        inside += returned - events.begin() > 1 ? 1 : 0;
    }
    return inside;
}

TEST_F(SimDevice, OnItsOwnThreadTheHookMayRunInsideTheCallsThatGiveTheSystemUp) {
    for (const GiveUpPoint& point : giveUpPoints) {
        SCOPED_TRACE(point.name);
        EXPECT_GT(seedsCallingInside(point, true), 0);
        EXPECT_EQ(seedsCallingInside(point, false), 0);
    }
}

TEST_F(SimDevice, HookEntriesCanBeMadeUnavailable) {
    sim::DeviceOptions options;
    options.hookEntriesAvailable = false;
    sim::Device device(options);
    EXPECT_EQ(platform::loadLibrary(hook::LibraryName), nullptr);
}

// ---- Timers: exact, or on a quantum and late.

struct TimerCase {
    const char* name;
    std::uint32_t quantum, lateness, interval;
    std::vector<std::string> expected;
};

void PrintTo(const TimerCase& c, std::ostream* out) {
    *out << c.name;
}

class TimerTiming : public testing::TestWithParam<TimerCase> {
  protected:
    void SetUp() override { events.clear(); }
};

TEST_P(TimerTiming, FiresOnTheDeviceClock) {
    sim::DeviceOptions options;
    options.timerQuantumMs = GetParam().quantum;
    options.timerLatenessMs = GetParam().lateness;
    options.tickStart = 0xFFFFFFF0u; // wraps on the way
    sim::Device device(options);
    int program = device.startKeystrand(L"");
    std::uint64_t start = device.now();
    device.runOn(program, [&] {
        platform::setTimer(makeProbe(L"Timed"), 9, GetParam().interval, platform::TimerPrecision::Exact);
    });
    device.wait(100);
    std::vector<std::string> rebased;
    for (const std::string& e : events) {
        std::uint32_t tick = static_cast<std::uint32_t>(std::stoul(e.substr(e.rfind(' ') + 1)));
        rebased.push_back(std::to_string(static_cast<std::uint32_t>(tick - 0xFFFFFFF0u - start)));
    }
    EXPECT_EQ(rebased, GetParam().expected);
    EXPECT_EQ(device.timerArmings().back(),
              (std::pair<std::uintptr_t, std::uint32_t>{9, GetParam().interval}));
}

INSTANTIATE_TEST_SUITE_P(
    Sim, TimerTiming,
    testing::Values(
        TimerCase{
            .name = "Exact", .quantum = 0, .lateness = 0, .interval = 30, .expected = {"30", "60", "90"}},
        TimerCase{
            .name = "Quantum", .quantum = 16, .lateness = 0, .interval = 30, .expected = {"32", "64", "96"}},
        TimerCase{.name = "QuantumAndLate",
                  .quantum = 10,
                  .lateness = 3,
                  .interval = 25,
                  .expected = {"33", "63", "93"}}),
    [](const testing::TestParamInfo<TimerCase>& info) { return std::string(info.param.name); });

// ---- A timer killed or armed again before it falls due: only its last arming fires.

struct TimerStep {
    std::uint32_t at; // virtual ms from the start
    std::uint32_t interval;
    bool kill = false;
};

struct TimerRoad {
    const char* name;
    std::vector<TimerStep> steps;
    std::vector<std::string> expected; // the timer's firings until 200 ms
};

TEST_F(SimDevice, ATimerFiresOnlyAsItsLastArmingSays) {
    const TimerRoad roads[] = {
        {.name = "armed again before it falls due",
         .steps = {{.at = 0, .interval = 50}, {.at = 20, .interval = 50}},
         .expected = {"timer 9 at 70", "timer 9 at 120", "timer 9 at 170"}},
        {.name = "armed again shorter",
         .steps = {{.at = 0, .interval = 100}, {.at = 20, .interval = 30}},
         .expected = {"timer 9 at 50", "timer 9 at 80", "timer 9 at 110", "timer 9 at 140", "timer 9 at 170",
                      "timer 9 at 200"}},
        {.name = "killed before it falls due",
         .steps = {{.at = 0, .interval = 50}, {.at = 20, .interval = 0, .kill = true}},
         .expected = {}},
        {.name = "killed and armed again",
         .steps = {{.at = 0, .interval = 50},
                   {.at = 20, .interval = 0, .kill = true},
                   {.at = 30, .interval = 60}},
         .expected = {"timer 9 at 90", "timer 9 at 150"}},
    };
    for (const TimerRoad& road : roads) {
        SCOPED_TRACE(road.name);
        events.clear();
        sim::Device device;
        int program = device.startKeystrand(L"");
        Window probe = nullptr;
        device.runOn(program, [&] { probe = makeProbe(L"Timed"); });
        for (const TimerStep& step : road.steps) {
            device.wait(static_cast<std::uint32_t>(step.at - device.now()));
            device.runOn(program, [&] {
                if (step.kill) {
                    platform::killTimer(probe, 9);
                } else {
                    platform::setTimer(probe, 9, step.interval, platform::TimerPrecision::Exact);
                }
            });
        }
        device.wait(static_cast<std::uint32_t>(200 - device.now()));
        EXPECT_EQ(events, road.expected);
    }
}

// ---- What falls due at one moment: in the order armed, or in the order a seed draws.

// The firings of two timers armed for the same moment, on a phone with this seed.
std::vector<std::string> sameMomentOrder(std::uint64_t seed) {
    events.clear();
    sim::DeviceOptions options;
    options.sameTimeSeed = seed;
    sim::Device device(options);
    int program = device.startKeystrand(L"");
    device.runOn(program, [] {
        Window probe = makeProbe(L"Timed");
        platform::setTimer(probe, 1, 50, platform::TimerPrecision::Exact);
        platform::setTimer(probe, 2, 50, platform::TimerPrecision::Exact);
    });
    device.wait(50);
    return events;
}

TEST_F(SimDevice, WhatFallsDueAtOneMomentComesInTheOrderTheSeedDraws) {
    const std::vector<std::string> armed = {"timer 1 at 50", "timer 2 at 50"};
    const std::vector<std::string> reversed = {"timer 2 at 50", "timer 1 at 50"};
    EXPECT_EQ(sameMomentOrder(0), armed);
    int armedOrders = 0;
    int reversedOrders = 0;
    for (std::uint64_t seed = 1; seed <= 16; ++seed) {
        std::vector<std::string> order = sameMomentOrder(seed);
        EXPECT_EQ(sameMomentOrder(seed), order) << "seed " << seed;
        armedOrders += order == armed ? 1 : 0;
        reversedOrders += order == reversed ? 1 : 0;
    }
    EXPECT_EQ(armedOrders + reversedOrders, 16);
    EXPECT_GT(armedOrders, 0);
    EXPECT_GT(reversedOrders, 0);
}

// ---- A key pressed gives its character, posted to the window's program after the key.

// The characters that translating these keys posted to the window, in order; a marker message posted last
// ends the fetch.
std::wstring charactersFrom(sim::Device& device, int program, const std::vector<platform::Message>& keys) {
    std::wstring got;
    device.runOn(program, [&] {
        Window probe = makeProbe(L"Keys");
        for (platform::Message key : keys) {
            key.window = probe;
            platform::translateMessage(&key);
        }
        platform::postMessage(probe, askMessage + 1, 0, 0);
        platform::Message m{};
        while (platform::getMessage(&m) > 0) {
            if (m.window == probe && m.message == askMessage + 1) {
                break;
            }
            if (m.window == probe && m.message == msg::Char) {
                got.push_back(static_cast<wchar_t>(m.first));
            } else {
                platform::dispatchMessage(&m);
            }
        }
        platform::destroyWindow(probe);
    });
    return got;
}

TEST_F(SimDevice, TranslatingAKeyPostsItsCharacter) {
    struct Case {
        const char* keys;
        std::vector<std::uint32_t> codes;
        std::uint32_t message;
        bool shift;
        std::wstring expected;
    };
    const std::vector<Case> cases = {
        {.keys = "letters",
         .codes = {key::A, key::Z},
         .message = msg::KeyDown,
         .shift = false,
         .expected = L"az"},
        {.keys = "letters with shift",
         .codes = {key::A, key::Z},
         .message = msg::KeyDown,
         .shift = true,
         .expected = L"AZ"},
        {.keys = "digits and space",
         .codes = {'0', '9', ' '},
         .message = msg::KeyDown,
         .shift = false,
         .expected = L"09 "},
        {.keys = "star and pound",
         .codes = {key::Star, key::Pound},
         .message = msg::KeyDown,
         .shift = false,
         .expected = L"*#"},
        {.keys = "keys without a character",
         .codes = {key::Up, key::Action, key::SoftLeft},
         .message = msg::KeyDown,
         .shift = false,
         .expected = L""},
        {.keys = "a key released",
         .codes = {key::A, '5'},
         .message = msg::KeyUp,
         .shift = false,
         .expected = L""},
    };
    sim::Device device;
    int program = device.startKeystrand(L"");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        std::vector<platform::Message> keys;
        for (std::uint32_t code : c.codes) {
            keys.push_back(platform::Message{nullptr, c.message, static_cast<WParam>(code), 0});
        }
        if (c.shift) {
            device.keyDown(key::Shift);
        }
        EXPECT_EQ(charactersFrom(device, program, keys), c.expected);
        if (c.shift) {
            device.keyUp(key::Shift);
        }
    }
}

// ---- Two Keystrand programs: the second start with a path hands over to the first and ends.

TEST_F(SimDevice, SecondStartWithAPathHandsOverToTheRunningProgram) {
    sim::Device device;
    int first = device.startKeystrand(L"");
    Window firstMain = nullptr;
    device.runOn(first, [&] { firstMain = appState.mainWindow; });
    int second = device.startKeystrand(L"\\Application Data\\Keystrand\\Greeting.mac");
    EXPECT_EQ(device.exitCode(second), 0);
    EXPECT_TRUE(device.isRunning(first));
    Window stillFirst = nullptr;
    device.runOn(first, [&] { stillFirst = appState.mainWindow; });
    EXPECT_EQ(stillFirst, firstMain);
    device.runOn(first, [] { platform::postMessage(appState.mainWindow, msg::Close, 0, 0); });
    EXPECT_EQ(device.exitCode(first), 0);
}

// ---- A send to another program's window is handled on that program's thread.

TEST_F(SimDevice, SendToAnotherProgramsWindowRunsOnItsThread) {
    sim::Device device;
    int first = device.startKeystrand(L"");
    Window firstMain = nullptr;
    Window probe = nullptr;
    device.runOn(first, [&] {
        firstMain = appState.mainWindow;
        probe = makeProbe(L"Probe");
        // Renamed, so that the next start does not find it and hand over.
        platform::setWindowText(appState.mainWindow, L"Renamed");
    });
    int second = device.startKeystrand(L"");
    ASSERT_TRUE(device.isRunning(second));
    Result answer = 0;
    Window secondMain = nullptr;
    EXPECT_TRUE(device.runOn(second, [&] {
        secondMain = appState.mainWindow;
        answer = platform::sendMessage(probe, askMessage, 0, 0);
    }));
    EXPECT_NE(secondMain, firstMain);
    EXPECT_EQ(answer, reinterpret_cast<Result>(firstMain));
}

// ---- A message box waits for its answer; the device still ends the program that waits in it.

TEST_F(SimDevice, MessageBoxWaitsForAnAnswerAndTakesAQueuedOne) {
    sim::Device device;
    int program = device.startKeystrand(L"");
    int answer = -1;
    EXPECT_FALSE(device.runOn(program, [&] { answer = platform::messageBox(nullptr, L"Sure?", L"K", 4); }));
    ASSERT_TRUE(device.pendingMessageBox().has_value());
    EXPECT_EQ(device.pendingMessageBox()->text, L"Sure?");
    EXPECT_NE(device.screen().find("Sure?"), std::string::npos);
    device.queueAnswer(msgbox::AnswerNo);
    EXPECT_EQ(answer, msgbox::AnswerNo);
    EXPECT_FALSE(device.pendingMessageBox().has_value());

    device.queueAnswer(msgbox::AnswerYes);
    EXPECT_TRUE(device.runOn(program, [&] { answer = platform::messageBox(nullptr, L"Again?", L"K", 4); }));
    EXPECT_EQ(answer, msgbox::AnswerYes);
    EXPECT_FALSE(device.runOn(program, [&] { platform::messageBox(nullptr, L"Left open", L"K", 0); }));
    // The device's end unwinds the program that still waits.
}

// ---- keystrand-sim's script.

// What an unknown key's error adds: every key that the script knows.
const std::string everyKey =
    "; the keys: soft1 soft2 talk end back action up down left right home star pound "
    "shift, a digit or letter, or a key code of two or three digits up to 255";

TEST(SimScript, RunsActionsAndStopsAtAnUnknownKey) {
    sim::Device device;
    device.startKeystrand(L"");
    std::istringstream script(
        "# a comment\nopen \\Windows\\notes.exe\ntype Hi 2\nkey back\nwait 10\nkey zz\n");
    std::string printed;
    sim::ScriptResult result = sim::runScript(device, script, [&](const std::string& s) { printed += s; });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "line 6: unknown key \"zz\"" + everyKey);
    EXPECT_EQ(device.notesText(), L"Hi ");
    EXPECT_NE(printed.find("0 start notes\n"), std::string::npos);
}

// A line that keystrand-sim cannot run as written is a script error at its line, and does nothing: any number
// that is not a whole number of 32 bits, a missing or extra word, an unknown key or action.
TEST(SimScript, ABadLineIsAnErrorAtItsLine) {
    struct Case {
        const char* line;
        std::string error;
    };
    const char* waitError = "wait needs milliseconds, a whole number up to 4294967295";
    const std::string everyAction = "; the actions: key down up type wait answer open screen";
    for (const Case& c :
         {Case{.line = "wait 4294967296", .error = waitError},
          Case{.line = "wait 99999999999999999999999", .error = waitError},
          Case{.line = "wait -5", .error = waitError}, Case{.line = "wait 1e3", .error = waitError},
          Case{.line = "wait", .error = waitError},
          Case{.line = "key 256", .error = "unknown key \"256\"" + everyKey},
          Case{.line = "key 0065", .error = "unknown key \"0065\"" + everyKey},
          // Names from other keyboards.
          Case{.line = "key F1", .error = "unknown key \"F1\"" + everyKey},
          Case{.line = "key enter", .error = "unknown key \"enter\"" + everyKey},
          // A word missing, or one too many.
          Case{.line = "open", .error = "open needs a path: a program, a shortcut or a macro file"},
          Case{.line = "screen now", .error = "screen takes nothing after it, not \"now\""},
          Case{.line = "key soft1 soft2", .error = "key takes one key, not \"soft1 soft2\""},
          Case{.line = "down end now", .error = "down takes one key, not \"end now\""},
          Case{.line = "wait 10 ms", .error = "wait takes one number, not \"10 ms\""},
          Case{.line = "answer yes please", .error = "answer yes, no or ok, not \"yes please\""},
          Case{.line = "answer", .error = "answer yes, no or ok, not \"\""},
          // Actions from other tools.
          Case{.line = "press soft1", .error = "unknown action \"press\"" + everyAction},
          Case{.line = "Screen", .error = "unknown action \"Screen\"" + everyAction}}) {
        sim::Device device;
        device.startKeystrand(L"");
        std::istringstream script(std::string("wait 10\n") + c.line + "\n");
        std::string printed;
        sim::ScriptResult result =
            sim::runScript(device, script, [&](const std::string& s) { printed += s; });
        EXPECT_FALSE(result.ok) << c.line;
        EXPECT_EQ(result.error, "line 2: " + c.error) << c.line;
        EXPECT_EQ(device.now(), 10u) << c.line;
        EXPECT_EQ(printed.find("=="), std::string::npos) << c.line << ": a screen was printed\n" << printed;
        EXPECT_EQ(printed.find("shell cannot open"), std::string::npos) << c.line << "\n" << printed;
    }
    EXPECT_EQ(sim::scriptNumber("4294967295"), 4294967295u);
    EXPECT_EQ(sim::scriptNumber("0"), 0u);
}

// An answer is taken by the next message box; one that no box took is told by its line, and the run goes on.
TEST(SimScript, AnAnswerThatNoMessageBoxTookIsToldByItsLine) {
    struct Case {
        const char* name;
        const char* script;
        std::vector<int> unused;
    };
    // Menu, Delete, the check box: the question "Delete Reply.mac?" opens when Action presses it.
    const Case cases[] = {
        {.name = "the answer to the box that is open",
         .script = "key soft2\nkey 2\nkey down\nkey action\nanswer no\n",
         .unused = {}},
        {.name = "an answer given before the box opens",
         .script = "key soft2\nkey 2\nkey down\nanswer no\nkey action\n",
         .unused = {}},
        {.name = "an answer and no box", .script = "key soft2\nanswer yes\nkey soft2\n", .unused = {2}},
        {.name = "two answers for one box",
         .script = "key soft2\nkey 2\nkey down\nanswer no\nanswer yes\nkey action\n",
         .unused = {5}},
    };
    for (const Case& c : cases) {
        sim::Device device;
        device.startKeystrand(L"");
        std::istringstream script(c.script);
        sim::ScriptResult result = sim::runScript(device, script, [](const std::string&) {});
        ASSERT_TRUE(result.ok) << c.name << ": " << result.error;
        EXPECT_EQ(result.unusedAnswerLines, c.unused) << c.name;
        // No answer was Yes to a question: both macros are still there.
        EXPECT_TRUE(
            std::filesystem::exists(device.storage().hostPath(L"\\Application Data\\Keystrand\\Reply.mac")))
            << c.name;
    }
}

// --device takes a folder that will hold the phone: a new or empty one, or one that holds a phone already.
// Anything else is said, so that a phone is never made over other files or taken for an empty one.
TEST(SimScript, ADeviceFolderIsNewEmptyOrAPhone) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "keystrand-device-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path base = pattern;
    struct Case {
        const char* name;
        std::function<fs::path()> make;
        const char* problem; // found in the words given; nullptr: taken
    };
    const Case cases[] = {
        {.name = "a folder not made yet", .make = [&] { return base / "new" / "phone"; }, .problem = nullptr},
        {.name = "an empty folder",
         .make =
             [&] {
                 fs::create_directory(base / "empty");
                 return base / "empty";
             },
         .problem = nullptr},
        {.name = "a phone from an earlier run",
         .make =
             [&] {
                 sim::DeviceOptions options;
                 options.root = base / "phone";
                 sim::Device earlier(options);
                 return base / "phone";
             },
         .problem = nullptr},
        {.name = "a plain file",
         .make =
             [&] {
                 std::ofstream(base / "notes.txt") << "hello\n";
                 return base / "notes.txt";
             },
         .problem = "notes.txt is a file, not a folder"},
        {.name = "a folder of other files",
         .make =
             [&] {
                 fs::create_directory(base / "home");
                 std::ofstream(base / "home" / "todo.txt") << "hello\n";
                 return base / "home";
             },
         .problem = "home holds files but no phone"},
        {.name = "a folder of folders",
         .make =
             [&] {
                 fs::create_directories(base / "projects" / "Windows");
                 return base / "projects";
             },
         .problem = "projects holds files but no phone"},
    };
    for (const Case& c : cases) {
        std::optional<std::string> problem = sim::deviceFolderProblem(c.make());
        if (c.problem == nullptr) {
            EXPECT_FALSE(problem.has_value()) << c.name << ": " << problem.value_or("");
        } else {
            ASSERT_TRUE(problem.has_value()) << c.name;
            EXPECT_NE(problem->find(c.problem), std::string::npos) << c.name << ": " << *problem;
        }
    }
    std::error_code error;
    fs::remove_all(base, error);
}

// keystrand-sim runs on until every Keystrand that its script started has exited; what still runs when the
// script ended with a wait is closed by a close message, and ends as it does on the phone, with nothing left
// allocated. The first Keystrand exits through its menu before the shell starts the second one.
TEST(SimScript, RunsUntilEveryProgramHasExitedAndClosesTheRest) {
    struct Case {
        const char* name;
        const char* script;
        std::vector<std::string> printed; // found in the output in this order
    };
    const Case cases[] = {
        {.name = "a second Keystrand plays a macro and exits by itself",
         .script = "key soft2\nkey 4\nopen \\Application Data\\Keystrand\\Greeting.mac\n",
         .printed = {"exit keystrand#1 code 0\n", "start keystrand#2", "inject 72 down\n", "inject 73 up\n",
                     "exit keystrand#2 code 0\n"}},
        {.name = "a second Keystrand left running after the last wait is closed",
         .script = "key soft2\nkey 4\nopen \\Windows\\Start Menu\\Keystrand.lnk\nwait 100\n",
         .printed = {"exit keystrand#1 code 0\n", "start keystrand#2\n", "100 exit keystrand#2 code 0\n"}},
    };
    for (const Case& c : cases) {
        sim::Device device;
        int first = device.startKeystrand(L"");
        std::istringstream script(c.script);
        std::string printed;
        sim::ScriptResult result = sim::runSession(
            device, script, [&](const std::string& s) { printed += s; }, first);
        ASSERT_TRUE(result.ok) << c.name << ": " << result.error;
        EXPECT_EQ(result.exitCode, 0) << c.name;
        std::size_t at = 0;
        for (const std::string& expected : c.printed) {
            std::size_t found = printed.find(expected, at);
            ASSERT_NE(found, std::string::npos) << c.name << ": missing " << expected << "\n" << printed;
            at = found + expected.size();
        }
        EXPECT_EQ(printed.find("ended keystrand"), std::string::npos) << c.name;
        for (int program : device.programs()) {
            EXPECT_FALSE(device.isRunning(program)) << c.name;
        }
        EXPECT_EQ(device.heap().stats().bytesInUse, 0u) << c.name;
    }
}

// A second start while a dialog is open brings that dialog back in front of the program that was there,
// with its soft keys, and not the main window behind it.
TEST(SimScript, ASecondStartBringsTheOpenDialogToTheFront) {
    sim::Device device;
    int first = device.startKeystrand(L"");
    platform::Window main = device.foregroundWindow();
    std::istringstream script("key soft2\nkey 3\nopen \\Windows\\notes.exe\nscreen\n"
                              "open \\Windows\\Start Menu\\Keystrand.lnk\nscreen\n");
    std::string printed;
    sim::ScriptResult result = sim::runScript(device, script, [&](const std::string& s) { printed += s; });
    ASSERT_TRUE(result.ok) << result.error;
    platform::Window front = device.foregroundWindow();
    EXPECT_NE(front, main);
    EXPECT_EQ(device.describe(front).program, first);
    EXPECT_EQ(device.focusWindow(), front);
    std::size_t notes = printed.find("== Notes ==");
    ASSERT_NE(notes, std::string::npos) << printed;
    EXPECT_NE(printed.find("[Done]", notes), std::string::npos) << printed;
    EXPECT_EQ(printed.find("[Play] [Menu]", notes), std::string::npos) << printed;
    // Its Done closes it and shows the main window again.
    device.pressKey(key::SoftLeft);
    EXPECT_EQ(device.foregroundWindow(), main);
}

} // namespace
