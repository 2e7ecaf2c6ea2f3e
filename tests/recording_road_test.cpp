// The road of one macro: recorded into Notes, saved as Demo, and played from its shortcut by a fresh
// start of Keystrand, with the timing it was recorded with.
#include "capture_support.h"
#include "trace_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using capture_support::Phone;

std::vector<trace::Key> fromFirst(const std::vector<trace::Key>& keys) {
    return trace::relativeTo(keys, keys.empty() ? 0 : keys.front().time);
}

TEST(RecordingRoad, HelloRecordedSavedAndPlayedFromItsShortcut) {
    Phone phone;
    phone.startRecordingIntoNotes();
    // Typed at a person's pace: each key held a while, uneven gaps.
    const std::uint32_t holds[] = {90, 70, 110, 60, 130};
    const std::uint32_t gaps[] = {600, 180, 240, 150, 320};
    const wchar_t* word = L"HELLO";
    for (std::size_t i = 0; i < 5; ++i) {
        phone.device.wait(gaps[i]);
        phone.device.keyDown(static_cast<std::uint32_t>(word[i]));
        phone.device.wait(holds[i]);
        phone.device.keyUp(static_cast<std::uint32_t>(word[i]));
    }
    phone.device.wait(400);
    phone.device.pressKey(key::End);
    ASSERT_NE(phone.saveDialog(), nullptr);
    phone.saveAs(L"Demo");
    ASSERT_EQ(phone.saveDialog(), nullptr);
    EXPECT_EQ(phone.device.notesText(), L"hello");
    std::vector<trace::Key> recorded = trace::notesKeys(phone.device);
    ASSERT_EQ(recorded.size(), 10u); // five presses and releases

    phone.exitKeystrand();
    ASSERT_FALSE(phone.device.isRunning(phone.program));
    EXPECT_EQ(phone.device.heap().stats().bytesInUse, 0u);

    phone.device.open(capture_support::startMenu + L"\\Demo.lnk");
    std::vector<int> programs = phone.device.programs();
    ASSERT_EQ(programs.size(), 2u);
    int player = programs.back();
    EXPECT_TRUE(phone.device.isRunning(player));
    phone.device.wait(5000);
    EXPECT_FALSE(phone.device.isRunning(player)) << "a start with a file closes itself after playing it";
    EXPECT_EQ(phone.device.exitCode(player), 0);
    EXPECT_EQ(phone.device.notesText(), L"hellohello");

    std::vector<trace::Key> all = trace::notesKeys(phone.device);
    ASSERT_EQ(all.size(), 2 * recorded.size()) << testing::PrintToString(all);
    std::vector<trace::Key> played(all.begin() + static_cast<std::ptrdiff_t>(recorded.size()), all.end());
    EXPECT_EQ(fromFirst(played), fromFirst(recorded));
    EXPECT_EQ(phone.device.heap().stats().bytesInUse, 0u);
}

} // namespace
