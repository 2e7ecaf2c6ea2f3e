// Generated orders of everything a user and the phone can do to a running Keystrand, with the hook called
// each of three ways (at the next fetch, inside the injection, from a thread of its own with the order's
// seed). After every step: lists ended, the kept macro untouched, no change of state that the state's table
// does not allow, the hook only while the main window is
// hidden or a playback runs, the main window hidden only while a recording runs or ends, every file saved
// holds what was recorded, the state is Playing exactly while a playback runs; and over the whole trace:
// once the user's End has stopped a playback no key of it is pressed, every press has its release by the
// playback's end, no injected key reaches a window of Keystrand's, and a recording holds the user's keys
// in the order and at the moments typed, none of a playback's. KEYSTRAND_INTERLEAVINGS orders from seed
// KEYSTRAND_SEED, a third with each way of calling the hook; a failing order prints how to replay it.
#include "reliability_support.h"
#include "trace_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using capture_support::Event;
using reliability::Held;
using reliability::Road;

// One thing a user or the phone may do, with how often it comes in a generated order.
struct Step {
    const char* name;
    int weight;
    void (*act)(Road& road, std::mt19937_64& random);
};

const Step steps[] = {
    {.name = "record",
     .weight = 2,
     .act =
         [](Road& road, std::mt19937_64&) {
             road.device.pressKey(key::SoftRight);
             road.device.pressKey('1');
         }},
    {.name = "soft1",
     .weight = 3,
     .act = [](Road& road, std::mt19937_64&) { road.device.pressKey(key::SoftLeft); }},
    {.name = "soft2",
     .weight = 1,
     .act = [](Road& road, std::mt19937_64&) { road.device.pressKey(key::SoftRight); }},
    {.name = "back",
     .weight = 1,
     .act = [](Road& road, std::mt19937_64&) { road.device.pressKey(key::Back); }},
    {.name = "right",
     .weight = 1,
     .act = [](Road& road, std::mt19937_64&) { road.device.pressKey(key::Right); }},
    {.name = "digit",
     .weight = 1,
     .act = [](Road& road, std::mt19937_64& random) { road.device.pressKey(random() % 2 == 0 ? '1' : '3'); }},
    {.name = "letter",
     .weight = 3,
     .act = [](Road& road,
               std::mt19937_64& random) { road.device.pressKey(random() % 2 == 0 ? key::A : key::B); }},
    {.name = "end-dn",
     .weight = 1,
     .act = [](Road& road, std::mt19937_64&) { road.device.keyDown(key::End); }},
    {.name = "end-up", .weight = 1, .act = [](Road& road, std::mt19937_64&) { road.device.keyUp(key::End); }},
    {.name = "end", .weight = 2, .act = [](Road& road, std::mt19937_64&) { road.device.pressKey(key::End); }},
    {.name = "open",
     .weight = 1,
     .act =
         [](Road& road, std::mt19937_64& random) {
             const std::wstring names[] = {reliability::keepName, L"A", L"Gone"};
             road.device.open(reliability::macroPath(names[random() % std::size(names)]));
         }},
    {.name = "answer",
     .weight = 2,
     .act =
         [](Road& road, std::mt19937_64& random) {
             if (road.device.pendingMessageBox()) {
                 const int answers[] = {msgbox::AnswerYes, msgbox::AnswerNo, msgbox::AnswerOk};
                 road.device.queueAnswer(answers[random() % std::size(answers)]);
             }
         }},
    {.name = "tick",
     .weight = 2,
     .act = [](Road& road,
               std::mt19937_64& random) { road.device.wait(static_cast<std::uint32_t>(random() % 1500)); }},
};

// Each step as many times as its weight: a uniform draw from it draws by weight.
std::vector<const Step*> weightedSteps() {
    std::vector<const Step*> weighted;
    for (const Step& step : steps) {
        weighted.insert(weighted.end(), static_cast<std::size_t>(step.weight), &step);
    }
    return weighted;
}

// The recording's list, with the marks its keys carried.
std::vector<Event> recordingEvents(Road& road) {
    std::vector<Event> events;
    road.device.runOn(road.program, [&] {
        for (MacroEvent* e = appState.recording.macro.eventList; e != nullptr && e->keyCode != 0;
             e = e->next) {
            events.push_back({e->keyCode, e->flags, e->offsetMs, 0, e->extraInfo});
        }
    });
    return events;
}

// The user's keys that the program's hook was called for, End aside, in call order.
std::vector<sim::HookCallRecord> usersKeys(const sim::Device& device, int program) {
    std::vector<sim::HookCallRecord> keys;
    for (const sim::HookCallRecord& call : device.hookCalls()) {
        if (call.program == program && call.injectedBy == 0 && call.code != key::End) {
            keys.push_back(call);
        }
    }
    return keys;
}

// A recording holds a run of the user's keys as its hook met them, each at its moment from the first, and
// none that a playback injected. Gives what is wrong, empty when nothing is.
std::string recordingFault(const std::vector<Event>& recorded,
                           const std::vector<sim::HookCallRecord>& typed) {
    if (recorded.empty()) {
        return {};
    }
    for (const Event& e : recorded) {
        if (e.extraInfo == hook::OwnInjectionMark) {
            return "the recording holds a key that a playback injected";
        }
    }
    auto matchesAt = [&](std::size_t start) {
        if (start + recorded.size() > typed.size()) {
            return false;
        }
        for (std::size_t i = 0; i < recorded.size(); ++i) {
            const sim::HookCallRecord& t = typed[start + i];
            bool release = (recorded[i].flags & key::ReleaseFlags) != 0;
            auto spacing = static_cast<std::int64_t>(t.moment - typed[start].moment);
            if (recorded[i].keyCode != t.code || release == t.down ||
                recorded[i].offsetMs - recorded[0].offsetMs != spacing) {
                return false;
            }
        }
        return true;
    };
    for (std::size_t start = 0; start < typed.size(); ++start) {
        if (matchesAt(start)) {
            return {};
        }
    }
    return "the recording is not the user's keys in the order and at the moments typed";
}

// A recording holds every key of the user's that its hook met while the state was Recording, none left out
// at its start or its end, followed only by the releases of the keys still down then. Gives what is wrong,
// empty when nothing is.
std::string recordingWindowFault(const sim::Device& device, int program, const std::vector<Event>& recorded) {
    const std::vector<std::string>& lines = device.trace();
    const std::string self = "keystrand#" + std::to_string(program) + " state ";
    std::size_t began = lines.size();
    std::size_t ended = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(self) == std::string::npos) {
            continue;
        }
        if (lines[i].ends_with("-> Recording on program chosen")) {
            began = i;
            ended = lines.size();
        } else if (began < lines.size() && ended == lines.size() &&
                   lines[i].find(" Recording -> ") != std::string::npos) {
            ended = i;
        }
    }
    if (began == lines.size()) {
        return {};
    }
    std::vector<const sim::HookCallRecord*> met;
    for (const sim::HookCallRecord& c : device.hookCalls()) {
        if (c.program == program && c.injectedBy == 0 && c.code != key::End && c.code != 0 &&
            c.code != key::Packet && c.traceLine > began && c.traceLine <= ended) {
            met.push_back(&c);
        }
    }
    if (recorded.size() < met.size()) {
        return "the recording lacks keys that the user typed while it ran";
    }
    std::set<std::uint32_t> down;
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        bool release = (recorded[i].flags & key::ReleaseFlags) != 0;
        if (i < met.size()) {
            if (recorded[i].keyCode != met[i]->code || release == met[i]->down) {
                return "the recording's key " + std::to_string(i) + " is not the one the user typed then";
            }
        } else if (!release || down.count(recorded[i].keyCode) == 0) {
            return "the recording holds a key after End that was not a release of one still down";
        }
        if (release) {
            down.erase(recorded[i].keyCode);
        } else {
            down.insert(recorded[i].keyCode);
        }
    }
    return {};
}

// Reads the trace and the hook's calls as they grow, and tells the first key that went where it must not.
struct KeyRoadWatch {
    std::size_t line = 0;
    std::size_t call = 0;
    std::size_t injection = 0;
    bool bracketOpen = false;
    bool stopDecided = false;
    std::set<std::uint32_t> pressed; // injected, not yet released

    std::string heldFault(const char* when) const {
        if (pressed.empty()) {
            return {};
        }
        return std::string("key ") + std::to_string(*pressed.begin()) + " pressed and never released " + when;
    }

    std::string event(const std::string& text) {
        if (text.find("state fault: ") != std::string::npos) {
            return "a change of state that no rule allows";
        }
        unsigned code = 0;
        char direction[8]{};
        if (std::sscanf(text.c_str(), "inject %u %7s", &code, direction) == 2) {
            if (std::string(direction) == "up") {
                pressed.erase(code);
                return {};
            }
            if (stopDecided) {
                return "key " + std::to_string(code) + " pressed after the user's End stopped the playback";
            }
            pressed.insert(code);
            return {};
        }
        if (text == "playback bracket 0") {
            std::string fault = heldFault("before the next playback began");
            bracketOpen = true;
            stopDecided = false;
            return fault;
        }
        if (text == "playback bracket 1") {
            bracketOpen = false;
            stopDecided = false;
            return heldFault("by the playback's end");
        }
        return {};
    }

    std::string advance(const sim::Device& device, int program) {
        const std::vector<std::string>& lines = device.trace();
        const std::vector<sim::HookCallRecord>& calls = device.hookCalls();
        for (; line < lines.size(); ++line) {
            for (; call < calls.size() && calls[call].traceLine <= line; ++call) {
                const sim::HookCallRecord& c = calls[call];
                if (c.program == program && c.injectedBy == 0 && c.code == key::End && c.down &&
                    c.swallowed && bracketOpen) {
                    stopDecided = true;
                }
            }
            std::size_t blank = lines[line].find(' ');
            std::string fault = event(lines[line].substr(blank + 1));
            if (!fault.empty()) {
                return fault + " (trace line " + std::to_string(line) + ": " + lines[line] + ")";
            }
        }
        std::vector<sim::InjectedKey> injected = device.injections();
        for (; injection < injected.size(); ++injection) {
            if (injected[injection].frontProgram != -1) {
                return "injected key " + std::to_string(injected[injection].code) +
                       " reached a window of Keystrand's at " + std::to_string(injected[injection].time);
            }
        }
        return {};
    }
};

// The names of the macro files written or put in place since the mark.
std::vector<std::wstring> savedMacros(const sim::Device& device, trace::Mark from) {
    std::vector<std::wstring> names;
    const std::wstring folder = L"\\Keystrand\\";
    for (const std::wstring& path : trace::filesWritten(device, from)) {
        std::size_t at = path.find(folder);
        std::size_t end = path.find(L".mac", at == std::wstring::npos ? 0 : at);
        if (at != std::wstring::npos && end != std::wstring::npos) {
            names.push_back(path.substr(at + folder.size(), end - at - folder.size()));
        }
    }
    return names;
}

// KEYSTRAND_SHOW_TRACE: a failing order prints its trace, each hook call before the line traced after it.
void printTraceWithHookCalls(const sim::Device& device) {
    const std::vector<sim::HookCallRecord>& calls = device.hookCalls();
    std::size_t call = 0;
    for (std::size_t line = 0; line < device.trace().size(); ++line) {
        for (; call < calls.size() && calls[call].traceLine <= line; ++call) {
            const sim::HookCallRecord& c = calls[call];
            std::printf("    hook of keystrand#%d: %u %s from %d%s%s, typed at %llu\n", c.program, c.code,
                        c.down ? "down" : "up", c.injectedBy, c.late ? ", late" : "",
                        c.swallowed ? ", swallowed" : "", static_cast<unsigned long long>(c.moment));
        }
        std::printf("%s\n", device.trace()[line].c_str());
    }
}

sim::HookCall hookCallOf(std::uint64_t seed) {
    const sim::HookCall ways[] = {sim::HookCall::AtNextFetch, sim::HookCall::NestedInInjection,
                                  sim::HookCall::OnItsOwnThread};
    return ways[seed % std::size(ways)];
}

// Runs one generated order; gives false (with test failures recorded) at the first broken rule.
bool runOrder(std::uint64_t seed, std::size_t length) {
    std::mt19937_64 random(seed);
    sim::DeviceOptions options;
    options.hookCall = hookCallOf(seed);
    options.hookSeed = seed;
    // What falls due at one moment comes in an order of the order's own, apart from the hook's choices.
    options.sameTimeSeed = seed * 0x9E3779B97F4A7C15ull + 1;
    Road road(options);
    KeyRoadWatch watch;
    road.start();
    platform::Window main = road.held().mainWindow;
    std::vector<Event> beingSaved;
    std::vector<std::string> done;
    auto context = [&] {
        std::string text =
            "replay: KEYSTRAND_SEED=" + std::to_string(seed) + " KEYSTRAND_INTERLEAVINGS=3; steps:";
        for (const std::string& s : done) {
            text += " " + s;
        }
        return text;
    };
    const std::vector<const Step*> weighted = weightedSteps();
    for (std::size_t i = 0; i < length; ++i) {
        const Step& step = *weighted[random() % weighted.size()];
        trace::Mark traced = trace::mark(road.device);
        step.act(road, random);
        done.push_back(step.name);
        if (!road.running()) {
            ADD_FAILURE() << "Keystrand ended; " << context();
            return false;
        }

        Held held = road.held();
        bool hidden = !road.device.describe(main).visible;
        bool boxOpen = road.device.pendingMessageBox().has_value();
        EXPECT_TRUE(held.listsEnded) << context();
        EXPECT_EQ(held.state == Playing, held.playbackRuns)
            << "state " << held.state << " while a playback " << (held.playbackRuns ? "runs" : "is over")
            << "; " << context();
        std::string fault = watch.advance(road.device, road.program);
        EXPECT_EQ(fault, "") << context();
        if (!fault.empty() && std::getenv("KEYSTRAND_SHOW_TRACE") != nullptr) {
            printTraceWithHookCalls(road.device);
        }
        EXPECT_TRUE(road.keepIntact()) << context();
        if (held.hook != nullptr && !held.playbackHook) {
            EXPECT_TRUE(hidden) << "a hook while the main window shows; " << context();
            EXPECT_FALSE(held.pickerOpen || held.saveOpen) << context();
        }
        if (hidden) {
            EXPECT_TRUE(held.hook != nullptr || held.saveOpen || boxOpen)
                << "the main window hidden with no recording; " << context();
        }
        for (const std::wstring& name : savedMacros(road.device, traced)) {
            auto saved = road.savedEvents(name);
            EXPECT_TRUE(saved.has_value()) << context();
            EXPECT_EQ(saved.value_or(std::vector<Event>{}), beingSaved)
                << "the saved file is not the recording; " << context();
        }
        if (held.saveOpen) {
            std::vector<Event> recorded = recordingEvents(road);
            EXPECT_EQ(recordingFault(recorded, usersKeys(road.device, road.program)), "") << context();
            EXPECT_EQ(recordingWindowFault(road.device, road.program, recorded), "") << context();
            beingSaved.clear();
            for (const Event& e : recorded) {
                beingSaved.push_back({e.keyCode, e.flags, e.offsetMs});
            }
        }
        if (testing::Test::HasFailure()) {
            return false;
        }
    }
    road.exit();
    road.exit();
    EXPECT_FALSE(road.running()) << context();
    EXPECT_EQ(road.device.heap().stats().bytesInUse, 0u) << "a leak; " << context();
    if (testing::Test::HasFailure() && std::getenv("KEYSTRAND_SHOW_TRACE") != nullptr) {
        printTraceWithHookCalls(road.device);
    }
    return !testing::Test::HasFailure();
}

// Three parts, one per way of calling the hook, so that ctest can run them side by side.
void runOrders(sim::HookCall hookCall) {
    std::uint64_t orders =
        std::max<std::uint64_t>(1, reliability::sizedBy("KEYSTRAND_INTERLEAVINGS", 3000) / 3);
    std::uint64_t firstSeed = reliability::sizedBy("KEYSTRAND_SEED", 1);
    std::size_t length = reliability::sizedBy("KEYSTRAND_INTERLEAVING_STEPS", 24);
    std::uint64_t checked = 0;
    for (std::uint64_t seed = firstSeed; checked < orders; ++seed) {
        if (hookCallOf(seed) != hookCall) {
            continue;
        }
        if (!runOrder(seed, length)) {
            break;
        }
        ++checked;
    }
    std::printf("interleavings checked: %llu orders of %zu steps\n", static_cast<unsigned long long>(checked),
                length);
    EXPECT_EQ(checked, orders);
}

TEST(Interleavings, KeepEveryRuleWithTheHookCalledAtTheNextFetch) {
    runOrders(sim::HookCall::AtNextFetch);
}

TEST(Interleavings, KeepEveryRuleWithTheHookCalledInsideTheInjection) {
    runOrders(sim::HookCall::NestedInInjection);
}

TEST(Interleavings, KeepEveryRuleWithTheHookOnItsOwnThread) {
    runOrders(sim::HookCall::OnItsOwnThread);
}

} // namespace
