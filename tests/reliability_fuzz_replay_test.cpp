// The seeds of the settings value, command line and hook stream fuzz targets, and every input that once
// made one of them fail (tests/fuzz/regressions/<target>/), replayed on every run.
#include "fuzz/reliability_targets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::filesystem::path fuzzFolder = std::filesystem::path(__FILE__).parent_path() / "fuzz";

std::vector<std::vector<std::uint8_t>> inputsOf(const std::string& target) {
    std::vector<std::vector<std::uint8_t>> inputs;
    for (const char* place : {"corpus", "regressions"}) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(fuzzFolder / place / target, ec)) {
            std::ifstream in(entry.path(), std::ios::binary);
            inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return inputs;
}

TEST(FuzzReplay, SettingsValue) {
    auto inputs = inputsOf("settings-value");
    ASSERT_FALSE(inputs.empty());
    sim::Device device;
    for (const auto& input : inputs) {
        fuzz_targets::settingsValue(device, input.data(), input.size());
    }
}

TEST(FuzzReplay, CommandLine) {
    auto inputs = inputsOf("command-line");
    ASSERT_FALSE(inputs.empty());
    sim::Device device;
    device.wait(1000);
    for (const auto& input : inputs) {
        fuzz_targets::commandLine(device, input.data(), input.size());
    }
    EXPECT_EQ(device.heap().stats().bytesInUse, 0u);
}

TEST(FuzzReplay, HookStream) {
    auto inputs = inputsOf("hook-stream");
    ASSERT_FALSE(inputs.empty());
    sim::Device device;
    device.wait(1000);
    int program = -1;
    std::size_t idle = 0;
    for (const auto& input : inputs) {
        fuzz_targets::hookStream(device, program, input.data(), input.size());
        std::size_t inUse = device.heap().stats().bytesInUse;
        if (idle == 0) {
            idle = inUse;
        }
        EXPECT_EQ(inUse, idle) << "a hook stream left memory behind";
    }
}

} // namespace
