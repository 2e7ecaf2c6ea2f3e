// What the program itself allocates on the simulated phone, counted through the boundary's allocation
// pair: at rest after the start, and through the playback of a large macro started from its path.
#include "ports/sim/device.h"
#include "ports/sim/storage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const std::wstring macroPath = L"\\Application Data\\Keystrand\\Memory.mac";

std::vector<std::uint8_t> utf16(const std::wstring& text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 2);
    for (wchar_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
    }
    return bytes;
}

// Presses and releases 20 ms apart into the Notes program.
std::wstring macroText(std::int64_t events) {
    std::wstring text = L"#2,\\Windows\\notes.exe,";
    for (std::int64_t i = 0; i < events; ++i) {
        text += std::to_wstring(1000 + i * 20) + L"," + std::to_wstring(65 + (i / 2) % 26) + L"," +
                (i % 2 == 0 ? L"0," : L"2,");
    }
    return text;
}

void memoryAtRest(benchmark::State& state) {
    for (auto _ : state) {
        sim::Device device;
        device.wait(1000);
        device.startKeystrand(L"");
        device.wait(3000);
        sim::HeapStats stats = device.heap().stats();
        state.counters["bytes_in_use"] = static_cast<double>(stats.bytesInUse);
        state.counters["block_bytes_in_use"] = static_cast<double>(stats.blockBytesInUse);
        state.counters["blocks_in_use"] = static_cast<double>(stats.blocksInUse);
    }
}

void memoryDuringPlayback(benchmark::State& state) {
    std::int64_t events = state.range(0);
    for (auto _ : state) {
        sim::Device device;
        device.wait(1000);
        device.storage().writeAll(macroPath, utf16(macroText(events)));
        int program = device.startKeystrand(macroPath);
        std::size_t peakBytes = 0;
        std::size_t peakBlockBytes = 0;
        std::size_t midBytes = 0;
        // Sampled every 100 virtual ms until the program has played and closed itself.
        for (int step = 0; step < 100000 && device.isRunning(program); ++step) {
            device.wait(100);
            sim::HeapStats stats = device.heap().stats();
            peakBytes = std::max(peakBytes, stats.bytesInUse);
            peakBlockBytes = std::max(peakBlockBytes, stats.blockBytesInUse);
            if (step == 20) {
                midBytes = stats.blockBytesInUse;
            }
        }
        if (device.isRunning(program)) {
            state.SkipWithError("the playback did not end");
            break;
        }
        state.counters["events"] = static_cast<double>(events);
        state.counters["peak_bytes_in_use"] = static_cast<double>(peakBytes);
        state.counters["peak_block_bytes_in_use"] = static_cast<double>(peakBlockBytes);
        state.counters["block_bytes_2s_in"] = static_cast<double>(midBytes);
        state.counters["device_peak_block_bytes"] =
            static_cast<double>(device.heap().stats().peakBlockBytesInUse);
    }
}

} // namespace

BENCHMARK(memoryAtRest)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(memoryDuringPlayback)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
