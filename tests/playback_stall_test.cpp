// A machine that stalls (a sleep nobody announced, a long freeze) finds the keys due meanwhile overdue: a
// playback that comes back more than a second late stops, with what it holds released and a notice,
// instead of sending every overdue key at once into whatever is in front by then.
#include "macro_builder.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/device.h"
#include "trace_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using macros::Macro;

struct StallCase {
    const char* name = "";
    std::uint32_t stallMs = 0; // Keystrand's thread is held this long, 450 ms after the launch
    bool stops = false;
};

void PrintTo(const StallCase& c, std::ostream* out) {
    *out << c.name;
}

class Stall : public testing::TestWithParam<StallCase> {};

TEST_P(Stall, StopsAPlaybackThatFellMoreThanASecondBehind) {
    const StallCase& c = GetParam();
    sim::Device device;
    int program = device.startKeystrand(L"");
    // Shift held from 100 ms, then a to e, one every 200 ms from 200 ms.
    Macro(L"\\Windows\\notes.exe")
        .at(100)
        .press(key::Shift)
        .after(100)
        .type(L"abcde", {.heldMs = 100, .gapMs = 100})
        .after(100)
        .release(key::Shift)
        .writeAs(device, L"Five");
    device.wait(1000);
    std::int64_t launched = static_cast<std::int64_t>(device.now());
    device.open(macros::pathOf(L"Five"));
    device.wait(450);
    device.runOn(program, [&] { platform::sleep(c.stallMs); });
    device.wait(c.stallMs + 3000);

    std::vector<trace::Key> keys = trace::injectedFrom(device, launched);
    std::optional<sim::MessageBoxRecord> notice = device.pendingMessageBox();
    if (c.stops) {
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->text, L"The computer stalled and the keys fell behind, so the playback stopped.");
        // Shift, a and b's press before the stall, then only the releases of what is held, newest first: no
        // overdue key went out.
        EXPECT_EQ(trace::codes(keys),
                  (std::vector<std::uint32_t>{key::Shift, key::A, key::A, key::B, key::B, key::Shift}));
        device.queueAnswer(msgbox::AnswerOk);
        device.wait(100);
    } else {
        EXPECT_FALSE(notice.has_value());
        EXPECT_EQ(keys.size(), 12u) << "every key of the macro";
    }
    EXPECT_TRUE(trace::stillHeld(device).empty());
}

INSTANTIATE_TEST_SUITE_P(Playback, Stall,
                         testing::Values(StallCase{.name = "None"},
                                         StallCase{.name = "HalfASecond", .stallMs = 500},
                                         StallCase{.name = "ASecondAndAHalf", .stallMs = 1500, .stops = true},
                                         StallCase{.name = "TenSeconds", .stallMs = 10000, .stops = true}),
                         [](const testing::TestParamInfo<StallCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
