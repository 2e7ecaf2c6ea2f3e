// What a keystrand-sim script does with the picker, the choose and the delete dialogs: each run from the
// main window's soft keys, with `screen` showing the lists and their selections.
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
    std::vector<std::string> printed; // each found in the output, in this order
    std::vector<const wchar_t*> gone; // files that the script removed
};

void PrintTo(const ScriptCase& c, std::ostream* out) {
    *out << c.name;
}

class KeystrandSimScript : public testing::TestWithParam<ScriptCase> {};

TEST_P(KeystrandSimScript, DrivesTheDialogAndShowsItsLists) {
    const ScriptCase& c = GetParam();
    sim::Device device;
    device.startKeystrand(L"");
    std::istringstream script(c.script);
    std::string printed;
    sim::ScriptResult result = sim::runScript(device, script, [&](const std::string& s) { printed += s; });
    ASSERT_TRUE(result.ok) << result.error;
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
}

INSTANTIATE_TEST_SUITE_P(
    Picker, KeystrandSimScript,
    testing::Values(
        // Menu, Record; the spinner moves to \Windows, down to the programs, one back; OK.
        ScriptCase{"PickAProgram",
                   "key soft2\nkey 1\nkey right\nkey down\nkey left\nscreen\nkey soft1\n",
                   {"== Record macro ==", "    * \\Windows\n", "> list\n", "    * calendar.exe\n",
                    "start calendar\n", "hook installed"},
                   {}},
        // Play, the first macro instead of the middle one; OK plays it into Notes.
        ScriptCase{"PlayAChosenMacro",
                   "key soft1\nkey left\nscreen\nkey soft1\nwait 2000\n",
                   {"== Play macro ==", "    * Greeting.mac\n", "start notes\n", "inject 72 down"},
                   {}},
        // Menu, Delete; down to the check box, Yes.
        ScriptCase{"DeleteAMacro",
                   "key soft2\nkey 2\nkey down\nanswer yes\nkey action\nscreen\nkey soft1\n",
                   {"message box \"Delete Reply.mac?\"", "== Delete macros ==", "    * Greeting.mac\n",
                    "> [ ] Delete\n"},
                   {L"\\Application Data\\Keystrand\\Reply.mac", L"\\Windows\\Start Menu\\Reply.lnk"}}),
    [](const testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

} // namespace
