// Every single allocation, file, registry and shell operation of a whole record-save-play-delete road
// made to fail in turn: no crash, no leak, every list ended, the kept macro untouched, nothing made at the
// root, and the next record and play still work.
#include "reliability_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace {

using reliability::Road;

struct FaultCase {
    const char* name;
    sim::Fault kind;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

// The whole road, from start-up to exit.
void wholeRoad(Road& road) {
    road.start();
    road.recordAndSave(L"hi", L"Cycle");
    road.device.queueAnswer(msgbox::AnswerYes); // saved again over itself: the replacing road
    road.recordAndSave(L"yo", L"Cycle");
    road.playFile(L"Cycle");
    // The hand-over carries its path; a Play from the menu reads the stored one.
    road.playChosen(L"Cycle");
    road.deleteMacro(L"Cycle");
    road.exit();
}

std::uint64_t operationsOfRoad(sim::Fault kind) {
    Road road;
    std::uint64_t before = road.device.storage().operationCount(kind);
    wholeRoad(road);
    return road.device.storage().operationCount(kind) - before;
}

// What the phone's root folder holds: a path formed without its special folder would land there.
std::set<std::string> rootEntries(Road& road) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(road.device.storage().root())) {
        std::string name = entry.path().filename().string();
        if (name.rfind(".registry", 0) != 0) { // the registry's own file and its temporaries
            names.insert(name);
        }
    }
    return names;
}

class EveryFault : public testing::TestWithParam<FaultCase> {};

TEST_P(EveryFault, LeavesNothingBrokenAndTheProgramUsable) {
    const FaultCase& c = GetParam();
    std::uint64_t count = operationsOfRoad(c.kind);
    ASSERT_GT(count, 0u) << "the road makes no operation of this kind";
    for (std::uint64_t nth = 1; nth <= count; ++nth) {
        SCOPED_TRACE(std::string(c.name) + " fault at operation " + std::to_string(nth) + " of " +
                     std::to_string(count));
        Road road;
        const std::set<std::string> rootBefore = rootEntries(road);
        road.device.storage().failNth(c.kind, nth);
        wholeRoad(road);
        road.recover();
        EXPECT_EQ(rootEntries(road), rootBefore) << "something was made at the root";
        reliability::Held held = road.held();
        EXPECT_TRUE(held.listsEnded);
        EXPECT_TRUE(road.keepIntact());

        road.device.storage().failNth(c.kind, 0);
        reliability::expectUsable(road, L"After");
        road.exit();
        EXPECT_FALSE(road.running());
        EXPECT_TRUE(road.keepIntact());
        EXPECT_EQ(road.device.heap().stats().bytesInUse, 0u) << "a leak";
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    std::printf("faults injected and survived: %s %llu\n", c.name, static_cast<unsigned long long>(count));
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, EveryFault,
    testing::Values(FaultCase{.name = "Allocation", .kind = sim::Fault::Allocation},
                    FaultCase{.name = "FileCreate", .kind = sim::Fault::FileCreate},
                    FaultCase{.name = "FileWrite", .kind = sim::Fault::FileWrite},
                    FaultCase{.name = "FileClose", .kind = sim::Fault::FileClose},
                    FaultCase{.name = "FileReplace", .kind = sim::Fault::FileReplace},
                    FaultCase{.name = "FileDelete", .kind = sim::Fault::FileDelete},
                    FaultCase{.name = "FolderCreate", .kind = sim::Fault::FolderCreate},
                    FaultCase{.name = "RegistryOpen", .kind = sim::Fault::RegistryOpen},
                    FaultCase{.name = "RegistryQuery", .kind = sim::Fault::RegistryQuery},
                    FaultCase{.name = "RegistrySet", .kind = sim::Fault::RegistrySet},
                    FaultCase{.name = "ShellExecute", .kind = sim::Fault::ShellExecute},
                    FaultCase{.name = "ShortcutCreate", .kind = sim::Fault::ShortcutCreate},
                    FaultCase{.name = "SpecialFolder", .kind = sim::Fault::SpecialFolder}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

} // namespace
