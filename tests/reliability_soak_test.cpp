// Record, save, play and delete, over and over in virtual time (KEYSTRAND_SOAK_CYCLES): the memory in use
// is the same after the last cycle as before the first, and the kept macro is untouched.
#include "reliability_support.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(Soak, RecordSavePlayDeleteCyclesKeepMemoryFlat) {
    std::uint64_t cycles = reliability::sizedBy("KEYSTRAND_SOAK_CYCLES", 1000);
    reliability::Road road;
    road.start();
    std::size_t atStart = road.device.heap().stats().bytesInUse;
    std::wstring typed;
    for (std::uint64_t cycle = 0; cycle < cycles; ++cycle) {
        std::wstring before = road.device.notesText();
        road.recordAndSave(L"ok", L"Cycle");
        road.playFile(L"Cycle");
        ASSERT_EQ(road.device.notesText(), before + L"okok") << "cycle " << cycle;
        road.deleteMacro(L"Cycle");
        ASSERT_FALSE(road.device.storage().exists(reliability::macroPath(L"Cycle"))) << "cycle " << cycle;
        ASSERT_FALSE(road.device.storage().exists(reliability::shortcutPath(L"Cycle"))) << "cycle " << cycle;
    }
    std::size_t atEnd = road.device.heap().stats().bytesInUse;
    std::printf("soak cycles: %llu, bytes in use at start %zu, at end %zu\n",
                static_cast<unsigned long long>(cycles), atStart, atEnd);
    EXPECT_EQ(atEnd, atStart);
    EXPECT_TRUE(road.keepIntact());
    road.exit();
    EXPECT_EQ(road.device.heap().stats().bytesInUse, 0u);
}

} // namespace
