// The sequence checker itself: what it lets through and what it reports.
#include "message_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace sequence;

constexpr std::uint32_t command = 273;
constexpr std::uint32_t timerMessage = 275;
constexpr std::uintptr_t playTimer = 1000;
constexpr std::uintptr_t statusTimer = 40009;

// A posted command 40007 with its second parameter 1, then the playback's tick.
const Expected playThenTick[] = {
    {command, Posted | First | Second, 40007, 1},
    {timerMessage, Posted | First, playTimer},
};
// The same, where the tick may be missing, and no other command may come.
const Expected playOptionalTickNoOtherCommand[] = {
    {command, Every},
    {command, Posted | First, 40007},
    {timerMessage, Posted | First | Optional, playTimer},
};
// The command's low word only.
const Expected lowWordOfCommand[] = {
    {command, First, 2, 0, 0xFFFF},
};

struct Case {
    const char* name;
    std::span<const Expected> table;
    std::vector<Seen> log;
    bool holds;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class Sequence : public testing::TestWithParam<Case> {};

TEST_P(Sequence, HoldsOrSaysWhere) {
    const Case& c = GetParam();
    std::string difference = mismatch(c.log, c.table, c.name);
    if (c.holds) {
        EXPECT_EQ(difference, "");
    } else {
        EXPECT_TRUE(difference.starts_with(c.name)) << difference;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Checker, Sequence,
    testing::Values(
        Case{.name = "Exact",
             .table = playThenTick,
             .log = {{command, 40007, 1, true}, {timerMessage, playTimer, 0, true}},
             .holds = true},
        // Messages that the table does not speak of are not compared: another timer, a paint.
        Case{.name = "OthersIgnored",
             .table = playThenTick,
             .log = {{timerMessage, statusTimer, 0, true},
                     {command, 40007, 1, true},
                     {15, 0, 0, false},
                     {timerMessage, playTimer, 0, true}},
             .holds = true},
        Case{.name = "SentWherePosted",
             .table = playThenTick,
             .log = {{command, 40007, 1, false}, {timerMessage, playTimer, 0, true}},
             .holds = false},
        Case{.name = "WrongSecond",
             .table = playThenTick,
             .log = {{command, 40007, 0, true}, {timerMessage, playTimer, 0, true}},
             .holds = false},
        Case{.name = "Missing", .table = playThenTick, .log = {{command, 40007, 1, true}}, .holds = false},
        Case{.name = "OneTooMany",
             .table = playThenTick,
             .log = {{command, 40007, 1, true},
                     {timerMessage, playTimer, 0, true},
                     {timerMessage, playTimer, 0, true}},
             .holds = false},
        Case{.name = "OutOfOrder",
             .table = playThenTick,
             .log = {{timerMessage, playTimer, 0, true}, {command, 40007, 1, true}},
             .holds = false},
        Case{.name = "OptionalMissing",
             .table = playOptionalTickNoOtherCommand,
             .log = {{command, 40007, 0, true}},
             .holds = true},
        Case{.name = "OptionalThere",
             .table = playOptionalTickNoOtherCommand,
             .log = {{command, 40007, 0, true}, {timerMessage, playTimer, 0, true}},
             .holds = true},
        Case{.name = "EveryCatchesAnotherCommand",
             .table = playOptionalTickNoOtherCommand,
             .log = {{command, 40007, 0, true}, {command, 1, 0, true}},
             .holds = false},
        Case{.name = "MaskedFirst",
             .table = lowWordOfCommand,
             .log = {{command, 0x30002, 0, false}},
             .holds = true},
        Case{.name = "MaskedFirstDiffers",
             .table = lowWordOfCommand,
             .log = {{command, 0x30001, 0, false}},
             .holds = false}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
