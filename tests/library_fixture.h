// A device of its own, with nothing installed, and the calling thread's state record ready for the macro
// library: a text buffer and a title, as start-up leaves them.
#pragma once

#include "ports/sim/device.h"
#include "ports/sim/storage.h"
#include "shell/app_state.h"
#include "shell/macro.h"
#include "shell/memory.h"
#include "shell/wide_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class LibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::DeviceOptions options;
        options.installDefaultContent = false;
        device = std::make_unique<sim::Device>(options);
        appState = AppState{};
        appState.textBuffer = newText(textBufferCapacity);
        appState.appTitle = duplicateText(L"Keystrand");
        baseline = device->heap().stats();
    }
    void TearDown() override {
        platform::release(appState.textBuffer);
        platform::release(appState.appTitle);
        appState = AppState{};
        device.reset();
    }
    sim::Storage& storage() { return device->storage(); }
    std::size_t blocksInUse() { return device->heap().stats().blocksInUse - baseline.blocksInUse; }

    std::unique_ptr<sim::Device> device;
    sim::HeapStats baseline;
};

// Bytes of the text as the device keeps text in files: UTF-16LE.
inline std::vector<std::uint8_t> deviceBytes(std::wstring_view text) {
    return sim::Storage::utf16Bytes(text);
}
