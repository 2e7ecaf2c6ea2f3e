// The keyboard hook's path for one key on the simulated phone: while a recording captures, and after the
// capture has stopped (every key passed on only). The allocations per key are counted through the
// boundary's allocation pair.
#include "keyboard/hook.h"
#include "library/macro_file.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/device.h"
#include "ports/sim/storage.h"
#include "shell/app_state.h"
#include "shell/macro.h"
#include "shell/memory.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// Keys per round: the captured list is released between rounds, outside the timing, so that a long run
// does not fill the host's memory.
constexpr std::int64_t keysPerRound = 1 << 16;

void hookPath(benchmark::State& state, bool capturing) {
    sim::Device device;
    device.wait(1000);
    int program = device.startKeystrand(L"");
    std::uint64_t allocations = 0;
    std::uint64_t keys = 0;
    bool ran = device.runOn(program, [&] {
        platform::KeyRecord record{};
        record.keyCode = 65;
        appState.recording.recordStartTick = platform::tickCount();
        auto startList = [capturing] {
            appState.recording.macro.eventList = newRecord<MacroEvent>();
            appState.recording.recordCursor = appState.recording.macro.eventList;
            appState.recording.captureStopped = !capturing;
        };
        startList();
        std::int64_t inRound = 0;
        std::uint64_t before = device.heap().stats().allocations;
        for (auto _ : state) {
            record.keyCode = 65 + static_cast<std::uint32_t>(inRound % 26);
            benchmark::DoNotOptimize(keyboardHookProc(hook::Action,
                                                      (inRound & 1) != 0 ? msg::KeyUp : msg::KeyDown,
                                                      reinterpret_cast<platform::LParam>(&record)));
            if (++inRound == keysPerRound) {
                state.PauseTiming();
                allocations += device.heap().stats().allocations - before;
                keys += static_cast<std::uint64_t>(inRound);
                releaseEvents(appState.recording.macro);
                startList();
                inRound = 0;
                before = device.heap().stats().allocations;
                state.ResumeTiming();
            }
        }
        allocations += device.heap().stats().allocations - before;
        keys += static_cast<std::uint64_t>(inRound);
        releaseEvents(appState.recording.macro);
        appState.recording.recordCursor = nullptr;
        appState.recording.captureStopped = true;
    });
    if (!ran) {
        state.SkipWithError("the program did not run the hook");
        return;
    }
    state.counters["allocations_per_key"] =
        keys == 0 ? 0.0 : static_cast<double>(allocations) / static_cast<double>(keys);
}

void hookCapturing(benchmark::State& state) {
    hookPath(state, true);
}
void hookCaptureStopped(benchmark::State& state) {
    hookPath(state, false);
}

} // namespace

BENCHMARK(hookCapturing)->UseRealTime();
BENCHMARK(hookCaptureStopped)->UseRealTime();
