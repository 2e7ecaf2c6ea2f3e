// A playback interrupted for a while. A machine that stalls (a sleep nobody announced, a long freeze) finds
// the keys due meanwhile overdue; a moment with no window in front comes while the front passes from one
// window to another. A playback sends nothing into either and goes on after a short one; one that lasts
// more than a second stops, with what it holds released and its notice, instead of sending every overdue
// key at once into whatever is in front by then.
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

enum class Interruption {
    Stall,           // Keystrand's thread is held
    NoWindowInFront, // the front is changing hands
};

struct InterruptionCase {
    const char* name = "";
    Interruption what = Interruption::Stall;
    std::uint32_t lengthMs = 0;      // from 450 ms after the launch (b's release is due at 500)
    const wchar_t* notice = nullptr; // the playback stops with it; none: it plays on
};

void PrintTo(const InterruptionCase& c, std::ostream* out) {
    *out << c.name;
}

const wchar_t* const stalled = L"The computer stalled and the keys fell behind, so the playback stopped.";
const wchar_t* const leftTheFront = L"The macro's program left the front, so the playback stopped.";

class Interrupted : public testing::TestWithParam<InterruptionCase> {};

TEST_P(Interrupted, APlaybackSendsNothingMeanwhileAndStopsWhenItFellMoreThanASecondBehind) {
    const InterruptionCase& c = GetParam();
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
    std::int64_t interrupted = static_cast<std::int64_t>(device.now());
    if (c.what == Interruption::Stall) {
        device.runOn(program, [&] { platform::sleep(c.lengthMs); });
    } else {
        device.frontChangesHands(c.lengthMs);
    }
    device.wait(c.lengthMs + 3000);

    std::vector<trace::Key> keys = trace::injectedFrom(device, launched);
    // A stop brings the program forward to release what it holds; no press goes meanwhile.
    for (const trace::Key& k : keys) {
        EXPECT_FALSE(k.down && k.time >= interrupted &&
                     k.time < interrupted + static_cast<std::int64_t>(c.lengthMs))
            << "key " << k.code << " pressed at " << k.time << " ms";
    }
    std::optional<sim::MessageBoxRecord> notice = device.pendingMessageBox();
    if (c.notice != nullptr) {
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->text, c.notice);
        // Shift, a and b's press before it, then only the releases of what is held, newest first: no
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

INSTANTIATE_TEST_SUITE_P(
    Playback, Interrupted,
    testing::Values(
        InterruptionCase{.name = "NoStall"}, InterruptionCase{.name = "StallOfHalfASecond", .lengthMs = 500},
        InterruptionCase{.name = "StallOfASecondAndAHalf", .lengthMs = 1500, .notice = stalled},
        InterruptionCase{.name = "StallOfTenSeconds", .lengthMs = 10000, .notice = stalled},
        InterruptionCase{
            .name = "NoWindowInFrontWhenAKeyIsDue", .what = Interruption::NoWindowInFront, .lengthMs = 80},
        InterruptionCase{
            .name = "NoWindowInFrontForHalfASecond", .what = Interruption::NoWindowInFront, .lengthMs = 500},
        InterruptionCase{.name = "NoWindowInFrontLongerThanAStall",
                         .what = Interruption::NoWindowInFront,
                         .lengthMs = 1500,
                         .notice = leftTheFront}),
    [](const testing::TestParamInfo<InterruptionCase>& info) { return std::string(info.param.name); });

} // namespace
