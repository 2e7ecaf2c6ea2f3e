// Generated orders of everything a user and the phone can do to a running Keystrand, with the hook called
// both ways. After every step: lists ended, the kept macro untouched, the hook only while the main window
// is hidden or a playback runs, the main window hidden only while a recording runs or ends, and every file
// saved holds what was recorded. KEYSTRAND_INTERLEAVINGS orders from seed KEYSTRAND_SEED, half with each way
// of calling the hook; a failing order prints how to replay it.
#include "reliability_support.h"
#include "trace_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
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

std::vector<Event> recordingEvents(Road& road) {
    std::vector<Event> events;
    road.device.runOn(road.program, [&] {
        for (MacroEvent* e = appState.recording.macro.eventList; e != nullptr && e->keyCode != 0;
             e = e->next) {
            events.push_back({e->keyCode, e->flags, e->offsetMs});
        }
    });
    return events;
}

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

sim::HookCall hookCallOf(std::uint64_t seed) {
    return seed % 2 == 0 ? sim::HookCall::AtNextFetch : sim::HookCall::NestedInInjection;
}

// Runs one generated order; gives false (with test failures recorded) at the first broken rule.
bool runOrder(std::uint64_t seed, std::size_t length) {
    std::mt19937_64 random(seed);
    sim::DeviceOptions options;
    options.hookCall = hookCallOf(seed);
    Road road(options);
    road.start();
    platform::Window main = road.held().mainWindow;
    std::vector<Event> beingSaved;
    std::vector<std::string> done;
    auto context = [&] {
        std::string text =
            "replay: KEYSTRAND_SEED=" + std::to_string(seed) + " KEYSTRAND_INTERLEAVINGS=2; steps:";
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
            beingSaved = recordingEvents(road);
        }
        if (testing::Test::HasFailure()) {
            return false;
        }
    }
    road.exit();
    road.exit();
    EXPECT_FALSE(road.running()) << context();
    EXPECT_EQ(road.device.heap().stats().bytesInUse, 0u) << "a leak; " << context();
    return !testing::Test::HasFailure();
}

// Two halves, one per way of calling the hook, so that ctest can run them side by side.
void runOrders(sim::HookCall hookCall) {
    std::uint64_t orders =
        std::max<std::uint64_t>(1, reliability::sizedBy("KEYSTRAND_INTERLEAVINGS", 2000) / 2);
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

} // namespace
