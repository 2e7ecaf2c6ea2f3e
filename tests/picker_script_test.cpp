// What a keystrand-sim script does with the picker, the choose and the delete dialogs: each run from the
// main window's soft keys, with `screen` showing the lists and their selections; and how a script answers
// the notices that open at start-up or during a line.
#include "platform/numbers.h"
#include "ports/sim/device.h"
#include "ports/sim/script.h"
#include "ports/sim/storage.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ScriptCase {
    const char* name;
    const char* script;
    std::vector<std::string> printed = {}; // each found in the output, in this order
    std::vector<const wchar_t*> gone = {}; // files that the script removed
    const wchar_t* commandLine = L"";
    int screenWidth = 240;
    int screenHeight = 320;
    std::string error = {}; // how the script error that ends the run begins; empty: none
};

void PrintTo(const ScriptCase& c, std::ostream* out) {
    *out << c.name;
}

class KeystrandSimScript : public testing::TestWithParam<ScriptCase> {};

TEST_P(KeystrandSimScript, DrivesTheDialogAndShowsItsLists) {
    const ScriptCase& c = GetParam();
    sim::DeviceOptions options;
    options.screenWidth = c.screenWidth;
    options.screenHeight = c.screenHeight;
    sim::Device device(options);
    device.startKeystrand(c.commandLine);
    std::istringstream script(c.script);
    std::string printed;
    sim::ScriptResult result = sim::runScript(device, script, [&](const std::string& s) { printed += s; });
    if (c.error.empty()) {
        ASSERT_TRUE(result.ok) << result.error;
    } else {
        ASSERT_FALSE(result.ok) << printed;
        EXPECT_EQ(result.error.substr(0, c.error.size()), c.error);
    }
    std::size_t at = 0;
    for (const std::string& expected : c.printed) {
        std::size_t found = printed.find(expected, at);
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << expected << "\n"
                                            << printed;
        at = found + expected.size();
    }
    for (const wchar_t* path : c.gone) {
        EXPECT_FALSE(device.storage().exists(path));
    }
    // A box the script left open is closed as a person would, so that the program below it finishes its
    // call and lets go of what it holds before the phone ends it.
    if (device.pendingMessageBox().has_value()) {
        device.queueAnswer(msgbox::AnswerNo);
        device.wait(100);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Picker, KeystrandSimScript,
    testing::Values(
        // Menu, Record; the spinner moves to \Windows, down to the programs, one back; OK.
        ScriptCase{.name = "PickAProgram",
                   .script = "key soft2\nkey 1\nkey right\nkey down\nkey left\nscreen\nkey soft1\n",
                   .printed = {"== Record macro ==", "    * \\Windows\n", "> list\n", "    * calendar.exe\n",
                               "start calendar\n", "hook installed"},
                   .gone = {}},
        // Play, the first macro instead of the middle one; OK plays it into Notes.
        ScriptCase{.name = "PlayAChosenMacro",
                   .script = "key soft1\nkey left\nscreen\nkey soft1\nwait 2000\n",
                   .printed = {"== Play macro ==", "    * Greeting.mac\n", "start notes\n", "inject 72 down"},
                   .gone = {}},
        // Menu, Delete; down to the check box, Yes.
        ScriptCase{
            .name = "DeleteAMacro",
            .script = "key soft2\nkey 2\nkey down\nanswer yes\nkey action\nscreen\nkey soft1\n",
            .printed = {"message box \"Delete Reply.mac?\"", "== Delete macros ==", "    * Greeting.mac\n",
                        "> [ ] Delete\n"},
            .gone = {L"\\Application Data\\Keystrand\\Reply.mac", L"\\Windows\\Start Menu\\Reply.lnk"}}),
    [](const testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

// A macro that cannot be read, given on the command line, opens a notice before the script's first line.
constexpr const wchar_t* missingMacro = L"\\Application Data\\Keystrand\\Gone.mac";
const std::string unanswered = "a message box opened with no answer ready: \"";

INSTANTIATE_TEST_SUITE_P(
    Notices, KeystrandSimScript,
    testing::Values(
        ScriptCase{.name = "AnsweredAtStartUp",
                   .script = "answer ok\nscreen\n",
                   .printed = {"message box \"", "message box answer 1\n", "== Keystrand == 240x320\n",
                               "[Play] [Menu]\n"},
                   .commandLine = missingMacro},
        ScriptCase{.name = "NotAnsweredAtStartUp",
                   .script = "screen\n",
                   .printed = {"message box \""},
                   .commandLine = missingMacro,
                   .error = "line 1: " + unanswered},
        ScriptCase{.name = "LeftOpenAtTheEnd",
                   .script = "# nothing but a comment\n",
                   .commandLine = missingMacro,
                   .error = "at the end of the script: " + unanswered},
        // The box opens during a line; the next line answers it.
        ScriptCase{.name = "AnsweredAfterItsLine",
                   .script = "key soft2\nkey 2\nkey down\nkey action\nanswer yes\nscreen\n",
                   .printed = {"message box \"Delete Reply.mac?\"\n", "message box answer 6\n",
                               "file deleted \\Application Data\\Keystrand\\Reply.mac\n",
                               "== Delete macros =="},
                   .gone = {L"\\Application Data\\Keystrand\\Reply.mac"}},
        ScriptCase{.name = "NotAnsweredAfterItsLine",
                   .script = "key soft2\nkey 2\nkey down\nkey action\nkey soft1\n",
                   .printed = {"message box \"Delete Reply.mac?\"\n"},
                   .error = "line 5: " + unanswered + "Delete Reply.mac?\""},
        // `type` takes the rest of its line: '#' is typed, not a comment.
        ScriptCase{.name = "TypeTakesItsWholeLine",
                   .script = "open \\Windows\\notes.exe\ntype C# rocks\nscreen\n",
                   .printed = {"== Notes == 240x320\n  C# rocks\n"}},
        // The screen's size in every header; the About page, a window without a title, shows its own.
        ScriptCase{
            .name = "SizeAndAboutTitleInTheHeader",
            .script = "key soft2\nkey 3\nscreen\n",
            .printed = {"== Keystrand == 176x220\n  Keystrand\n  Macro Recorder " KEYSTRAND_VERSION_TEXT
                        "\n"},
            .screenWidth = 176,
            .screenHeight = 220}),
    [](const testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

} // namespace
