// The simulated phone's own rules: a run that breaks one fails, telling the driver what broke, and stays
// failed; the phone still ends cleanly.
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/device.h"
#include "ports/sim/script.h"
#include "shell/app_state.h"
#include "trace_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace {

using platform::LParam;
using platform::Result;
using platform::Window;
using platform::WParam;

constexpr std::uint32_t echoMessage = 0x8100;
// Echo windows answer while this holds; the test clears it once the run has failed, so that the programs
// end as a user closes them and leave nothing allocated.
bool echoing = true;

// A window that answers its message by posting it again, to itself or to the window that its first
// parameter names.
Result echoProc(Window window, std::uint32_t message, WParam first, LParam second) {
    if (message == echoMessage && echoing) {
        Window to = first != 0 ? reinterpret_cast<Window>(first) : window;
        platform::postMessage(to, echoMessage, static_cast<WParam>(reinterpret_cast<std::uintptr_t>(window)),
                              0);
        return 0;
    }
    if (message == msg::Timer) {
        platform::killTimer(window, first);
        platform::postMessage(window, echoMessage, 0, 0);
        return 0;
    }
    return platform::defaultWindowProc(window, message, first, second);
}

Window makeEcho() {
    platform::WindowClass echoClass{};
    echoClass.procedure = echoProc;
    echoClass.className = L"Echo";
    platform::registerClass(&echoClass);
    return platform::createWindow(0, L"Echo", L"Echo", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
}

// A second Keystrand beside the first: the first's main window renamed, so that the start does not hand over.
int startSecond(sim::Device& device, int first) {
    device.runOn(first, [] { platform::setWindowText(appState.mainWindow, L"Renamed"); });
    return device.startKeystrand(L"");
}

struct BrokenRule {
    const char* name;
    // The driver's step that the rule breaks in.
    std::function<void(sim::Device& device, int program)> provoke;
    std::string message;
};

const BrokenRule brokenRules[] = {
    {.name = "a program that keeps posting to itself",
     .provoke =
         [](sim::Device& device, int program) {
             device.runOn(program, [] { platform::postMessage(makeEcho(), echoMessage, 0, 0); });
         },
     .message = "settle gave up: keystrand#1 is always busy"},
    {.name = "two programs that keep waking each other",
     .provoke =
         [](sim::Device& device, int program) {
             Window first = nullptr;
             device.runOn(program, [&] { first = makeEcho(); });
             int second = startSecond(device, program);
             device.runOn(second, [&] {
                 platform::postMessage(first, echoMessage,
                                       static_cast<WParam>(reinterpret_cast<std::uintptr_t>(makeEcho())), 0);
             });
         },
     .message = "settle gave up: keystrand#1 and keystrand#2 are always busy"},
    {.name = "a thread of no program that calls the phone while a program runs",
     .provoke =
         [](sim::Device& device, int program) {
             device.runOn(program, [] { std::thread([] { platform::tickCount(); }).join(); });
         },
     .message =
         "a thread that is neither the driver nor a program's made a platform call while keystrand#1 runs"},
    {.name = "a thread of no program that calls the phone while the driver runs",
     .provoke =
         [](sim::Device& device, int) {
             std::thread([] { platform::tickCount(); }).join();
             device.wait(10);
         },
     .message =
         "a thread that is neither the driver nor a program's made a platform call while the driver runs"},
    {.name = "a program that makes the driver's action",
     .provoke = [](sim::Device& device,
                   int program) { device.runOn(program, [&] { device.pressKey(key::Action); }); },
     .message = "keystrand#1 made a key press while keystrand#1 runs"},
};

TEST(SimInvariants, ARunThatBreaksARuleFailsWithWhatBroke) {
    for (const BrokenRule& rule : brokenRules) {
        SCOPED_TRACE(rule.name);
        echoing = true;
        sim::Device device;
        int program = device.startKeystrand(L"");
        try {
            rule.provoke(device, program);
            ADD_FAILURE() << "the run went on";
        } catch (const sim::InvariantBroken& broken) {
            EXPECT_EQ(std::string(broken.what()), rule.message);
        }
        // The run has failed: the driver's next step fails as well.
        EXPECT_THROW(device.wait(10), sim::InvariantBroken);
        EXPECT_EQ(trace::countStartingWith(device, "settle gave up"), 0);
        echoing = false;
    }
}

// keystrand-sim's script stops at the line in whose time a rule broke, with what broke.
TEST(SimInvariants, AScriptStopsAtABrokenRule) {
    echoing = true;
    sim::Device device;
    int program = device.startKeystrand(L"");
    // Half a second from now the program starts posting to itself for ever.
    device.runOn(program, [] { platform::setTimer(makeEcho(), 1, 500, platform::TimerPrecision::Exact); });
    std::istringstream script("wait 200\nwait 1000\nkey soft1\n");
    std::string printed;
    sim::ScriptResult result =
        sim::runScript(device, script, [&](const std::string& text) { printed += text; });
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.brokenRule);
    EXPECT_EQ(result.error, "settle gave up: keystrand#1 is always busy");
    EXPECT_EQ(printed.find("soft1"), std::string::npos);
    echoing = false;
}

} // namespace
