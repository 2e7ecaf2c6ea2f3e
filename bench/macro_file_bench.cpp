// Writing and loading a macro of many events, with the memory a loaded event takes through the
// allocation pair (each block counted with the host heap's header and rounding).
#include "library/macro_file.h"
#include "ports/sim/storage.h"
#include "shell/memory.h"
#include "shell/wide_text.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>

namespace {

const wchar_t* const macroPath = L"\\Application Data\\Keystrand\\Bench.mac";

struct BenchDevice {
    std::filesystem::path folder;
    std::unique_ptr<sim::Storage> storage;
    sim::Heap heap;
    BenchDevice() {
        std::string pattern = (std::filesystem::temp_directory_path() / "keystrand-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder = pattern;
        storage = std::make_unique<sim::Storage>(folder);
        sim::Storage::setCurrent(storage.get());
        sim::Heap::setCurrent(&heap);
        storage->writeAll(L"\\Application Data\\Keystrand\\keep", {});
    }
    ~BenchDevice() {
        sim::Heap::setCurrent(nullptr);
        sim::Storage::setCurrent(nullptr);
        storage.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// A recording of typing: presses and releases a few hundred milliseconds apart.
MacroRecord makeRecording(std::int64_t events) {
    MacroRecord macro;
    macro.targetPath = duplicateText(L"\\Windows\\notes.exe");
    MacroEvent** link = &macro.eventList;
    for (std::int64_t i = 0; i < events; ++i) {
        *link = newRecord<MacroEvent>();
        (*link)->offsetMs = static_cast<std::int32_t>(i * 150);
        (*link)->keyCode = static_cast<std::uint32_t>(65 + i % 26);
        (*link)->flags = (i % 2 == 0) ? 0u : 2u;
        link = &(*link)->next;
    }
    *link = newRecord<MacroEvent>();
    return macro;
}

bool writeFile(const MacroRecord& macro) {
    platform::deleteFile(macroPath);
    MacroFile out = openMacroFile(macroPath, OpenMode::CreateNew);
    if (out.outcome != OpenOutcome::Opened) {
        return false;
    }
    bool written = writeMacro(out.file, macro);
    return finishMacroFile(out, written);
}

void writeMacroFile(benchmark::State& state) {
    BenchDevice device;
    MacroRecord macro = makeRecording(state.range(0));
    for (auto _ : state) {
        if (!writeFile(macro)) {
            state.SkipWithError("the write failed");
            break;
        }
    }
    auto bytes = device.storage->readAll(macroPath)->size();
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.SetComplexityN(state.range(0));
    state.counters["file_bytes"] = static_cast<double>(bytes);
    releaseEvents(macro);
}

// Second argument 1: the host heap keeps the pages it got (no trimming, large blocks from the heap), so
// the figure leaves out the host's page faults, which on a virtual machine cost more than the load itself.
void loadMacroFile(benchmark::State& state) {
    if (state.range(1) == 1) {
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_MAX, 0);
    }
    BenchDevice device;
    {
        MacroRecord macro = makeRecording(state.range(0));
        writeFile(macro);
        releaseEvents(macro);
    }
    auto bytes = device.storage->readAll(macroPath)->size();
    double blockBytesPerEvent = 0;
    double requestedBytesPerEvent = 0;
    for (auto _ : state) {
        sim::HeapStats before = device.heap.stats();
        MacroRecord loaded;
        loadMacro(nullptr, L"Bench.mac", false, loaded);
        state.PauseTiming();
        sim::HeapStats after = device.heap.stats();
        if (loaded.eventList == nullptr) {
            state.SkipWithError("nothing loaded");
            break;
        }
        // What stays after the load: the records and the path, every block with its overhead.
        blockBytesPerEvent = static_cast<double>(after.blockBytesInUse - before.blockBytesInUse) /
                             static_cast<double>(state.range(0));
        requestedBytesPerEvent =
            static_cast<double>(after.bytesInUse - before.bytesInUse) / static_cast<double>(state.range(0));
        releaseEvents(loaded);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.SetComplexityN(state.range(0));
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.counters["block_bytes_per_event"] = blockBytesPerEvent;
    state.counters["requested_bytes_per_event"] = requestedBytesPerEvent;
    if (state.range(1) == 1) {
        mallopt(M_TRIM_THRESHOLD, 128 << 10);
        mallopt(M_MMAP_MAX, 65536);
    }
}

} // namespace

BENCHMARK(writeMacroFile)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(loadMacroFile)
    ->ArgsProduct({{10000, 100000, 1000000}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(loadMacroFile)
    ->Name("loadMacroFileKeptHeap")
    ->ArgsProduct({{10000, 100000, 1000000}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
