// The keyboard hook's decision for one key, row by row: what each situation of a recording, a playback
// and the user's End makes of a key.
#include "keyboard/hook.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Row {
    std::string name;
    KeySituation situation;
    HookDecision decision;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

constexpr KeySituation usersEnd(bool down) {
    return {.injected = false, .key = KeyKind::End, .down = down};
}

KeySituation with(KeySituation s, void (*change)(KeySituation&)) {
    change(s);
    return s;
}

const Row rows[] = {
    {"OwnKeyPassesOnDuringARecording",
     {.ownMark = true, .injected = true, .key = KeyKind::Other, .recording = true, .capturing = true},
     HookDecision::PassOn},
    {"OwnEndPassesOnDuringAPlayback",
     {.ownMark = true, .injected = true, .key = KeyKind::End, .playbackRuns = true},
     HookDecision::PassOn},
    {"UsersEndStopsAPlayback", with(usersEnd(true), [](KeySituation& s) { s.playbackRuns = true; }),
     HookDecision::StopPlayback},
    {"UsersEndAgainAfterTheStopIsSwallowedOnly",
     with(usersEnd(true),
          [](KeySituation& s) {
              s.playbackRuns = true;
              s.stopDecided = true;
              s.endHeld = true;
          }),
     HookDecision::Swallow},
    {"ReleaseOfTheStoppingEndLetsTheHookGo", with(usersEnd(false), [](KeySituation& s) { s.endHeld = true; }),
     HookDecision::EndStopReleased},
    {"EndInjectedByAnotherProgramDuringAPlaybackPassesOn",
     with(usersEnd(true),
          [](KeySituation& s) {
              s.injected = true;
              s.playbackRuns = true;
          }),
     HookDecision::PassOn},
    {"EndPressDuringARecordingIsSwallowed",
     with(usersEnd(true),
          [](KeySituation& s) {
              s.recording = true;
              s.capturing = true;
          }),
     HookDecision::Swallow},
    {"EndReleaseEndsARecording",
     with(usersEnd(false),
          [](KeySituation& s) {
              s.recording = true;
              s.capturing = true;
          }),
     HookDecision::EndRecording},
    {"KeyDuringARecordingIsCaptured",
     {.key = KeyKind::Other, .recording = true, .capturing = true},
     HookDecision::Capture},
    {"KeyInjectedByAnotherProgramDuringARecordingIsCaptured",
     {.injected = true, .key = KeyKind::Other, .recording = true, .capturing = true},
     HookDecision::Capture},
    {"KeyCodeZeroIsNeverCaptured",
     {.key = KeyKind::NoKey, .recording = true, .capturing = true},
     HookDecision::PassOn},
    {"KeyAfterTheRecordingEndedPassesOn",
     {.key = KeyKind::Other, .recording = false, .capturing = false},
     HookDecision::PassOn},
    {"KeyDuringAPlaybackPassesOn", {.key = KeyKind::Other, .playbackRuns = true}, HookDecision::PassOn},
};

class HookDecisionTable : public testing::TestWithParam<Row> {};

TEST_P(HookDecisionTable, DecidesAsTheRowSays) {
    EXPECT_EQ(decideKey(GetParam().situation), GetParam().decision);
}

INSTANTIATE_TEST_SUITE_P(Keys, HookDecisionTable, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

} // namespace
