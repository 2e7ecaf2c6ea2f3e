// A storage of its own over a fresh temporary folder, and a heap, current for the test's thread of control.
#pragma once

#include "platform/services.h"
#include "ports/sim/storage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class StorageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "keystrand-storage-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        storage = std::make_unique<sim::Storage>(folder);
        storage->traceSink = [this](const std::string& line) { traced.push_back(line); };
        sim::Storage::setCurrent(storage.get());
        sim::Heap::setCurrent(&heap);
    }
    void TearDown() override {
        sim::Heap::setCurrent(nullptr);
        sim::Storage::setCurrent(nullptr);
        storage.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    // Rebuilds the storage over the same folder, as a new run of the device would.
    void reopen() {
        sim::Storage::setCurrent(nullptr);
        storage = std::make_unique<sim::Storage>(folder);
        sim::Storage::setCurrent(storage.get());
    }

    std::filesystem::path folder;
    std::unique_ptr<sim::Storage> storage;
    sim::Heap heap;
    std::vector<std::string> traced;
};

// Every entry of a search, as "name:attributes", and the error its last step left (none when nothing
// matched).
struct SearchResult {
    std::vector<std::wstring> names;
    std::optional<std::uint32_t> endError;
};

inline SearchResult searchEntries(const wchar_t* pattern) {
    SearchResult result;
    platform::FindData data{};
    platform::FileSearch handle = platform::findFirstFile(pattern, &data);
    if (handle == nullptr) {
        return result;
    }
    do {
        result.names.push_back(std::wstring(data.name) + L":" + std::to_wstring(data.attributes));
    } while (platform::findNextFile(handle, &data));
    result.endError = platform::lastError();
    platform::findClose(handle);
    return result;
}
