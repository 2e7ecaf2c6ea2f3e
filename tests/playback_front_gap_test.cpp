// While the front passes from one window to another there may be a moment with no window in front. A
// playback sends no key into that moment, and the program has not left the front for it: the keys go on
// once it is back. Only no window for longer than a stall is the program gone, with its notice.
#include "macro_builder.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/device.h"
#include "trace_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using macros::Macro;

struct GapCase {
    const char* name = "";
    std::uint32_t gapMs =
        0; // no window in front this long, from 450 ms after the launch (b's release is due at 500)
    bool stops = false;
};

void PrintTo(const GapCase& c, std::ostream* out) {
    *out << c.name;
}

class FrontGap : public testing::TestWithParam<GapCase> {};

TEST_P(FrontGap, SendsNothingIntoItAndStopsOnlyWhenItLastsLongerThanAStall) {
    const GapCase& c = GetParam();
    sim::Device device;
    device.startKeystrand(L"");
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
    std::int64_t gapStart = static_cast<std::int64_t>(device.now());
    device.frontChangesHands(c.gapMs);
    device.wait(c.gapMs + 3000);

    std::vector<trace::Key> keys = trace::injectedFrom(device, launched);
    // A stop brings the program forward to release what it holds; no press goes while nothing is in front.
    for (const trace::Key& k : keys) {
        EXPECT_FALSE(k.down && k.time >= gapStart && k.time < gapStart + static_cast<std::int64_t>(c.gapMs))
            << "key " << k.code << " pressed at " << k.time << " ms with no window in front";
    }
    std::optional<sim::MessageBoxRecord> notice = device.pendingMessageBox();
    if (c.stops) {
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->text, L"The macro's program left the front, so the playback stopped.");
        // Shift, a and b's press before the gap, then only the releases of what is held: no overdue key.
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

INSTANTIATE_TEST_SUITE_P(Playback, FrontGap,
                         testing::Values(GapCase{.name = "AMomentWhenAKeyIsDue", .gapMs = 80},
                                         GapCase{.name = "HalfASecond", .gapMs = 500},
                                         GapCase{.name = "LongerThanAStall", .gapMs = 1500, .stops = true}),
                         [](const testing::TestParamInfo<GapCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
