// Bad names, bad files, missing places, a full disk, a huge command line and a dead link: no crash,
// nothing lost, the program still usable; and closing Keystrand at any moment leaves nothing allocated.
#include "macro_builder.h"
#include "reliability_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using reliability::macroPath;
using reliability::Road;

const std::wstring settingsKey = L"HKCU\\Software\\Wendmoor\\Keystrand";

// Files in the macro folder and the Start Menu, by name.
std::vector<std::wstring> entriesOf(Road& road, const std::wstring& folder) {
    std::vector<std::wstring> names;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(road.device.storage().hostPath(folder), ec)) {
        names.push_back(entry.path().filename().wstring());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ---- Names the save dialog must refuse

struct NameCase {
    const char* label;
    std::wstring name;
};
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.label;
}

class RefusedName : public testing::TestWithParam<NameCase> {};

TEST_P(RefusedName, WritesNothingAndKeepsEverything) {
    Road road;
    road.start();
    std::vector<std::wstring> macros = entriesOf(road, reliability::macroFolder);
    std::vector<std::wstring> links = entriesOf(road, reliability::startMenu);
    std::vector<std::wstring> root = entriesOf(road, L"\\");
    road.recordAndSave(L"x", GetParam().name);
    road.recover();
    EXPECT_EQ(entriesOf(road, reliability::macroFolder), macros);
    EXPECT_EQ(entriesOf(road, reliability::startMenu), links);
    EXPECT_EQ(entriesOf(road, L"\\"), root);
    EXPECT_TRUE(road.keepIntact());
    reliability::expectUsable(road, L"After");
    road.exit();
    EXPECT_EQ(road.device.heap().stats().bytesInUse, 0u);
}

INSTANTIATE_TEST_SUITE_P(Reliability, RefusedName,
                         testing::Values(NameCase{.label = "UpOneFolder", .name = L"..\\..\\Windows\\notes"},
                                         NameCase{.label = "RootPath", .name = L"\\Evil"},
                                         NameCase{.label = "Slash", .name = L"a/b"},
                                         NameCase{.label = "Colon", .name = L"c:x"},
                                         NameCase{.label = "Star", .name = L"a*"},
                                         NameCase{.label = "ProgramsShortcut", .name = L"Keystrand"},
                                         NameCase{.label = "TooLong", .name = std::wstring(300, L'N')}),
                         [](const testing::TestParamInfo<NameCase>& info) { return info.param.label; });

// ---- Files that Play meets

struct FileCase {
    const char* label;
    std::vector<std::uint8_t> bytes;
};
void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.label;
}

std::vector<std::uint8_t> binaryBytes() {
    std::vector<std::uint8_t> bytes(4096);
    std::uint32_t x = 12345;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

class BadFile : public testing::TestWithParam<FileCase> {};

TEST_P(BadFile, PlaysNothingWrongAndStaysUsable) {
    Road road;
    road.start();
    road.device.storage().writeAll(macroPath(L"Bad"), GetParam().bytes);
    road.playFile(L"Bad");
    EXPECT_TRUE(road.running());
    EXPECT_TRUE(road.held().listsEnded);
    EXPECT_TRUE(road.keepIntact());
    reliability::expectUsable(road, L"After");
    road.exit();
    EXPECT_EQ(road.device.heap().stats().bytesInUse, 0u);
}

INSTANTIATE_TEST_SUITE_P(Reliability, BadFile,
                         testing::Values(FileCase{.label = "Empty", .bytes = {}},
                                         FileCase{.label = "Binary", .bytes = binaryBytes()},
                                         FileCase{.label = "OddByte", .bytes = {'#'}},
                                         FileCase{
                                             .label = "NoTerminatorOnlyDigits",
                                             .bytes = sim::Storage::utf16Bytes(std::wstring(5000, L'7'))}),
                         [](const testing::TestParamInfo<FileCase>& info) { return info.param.label; });

TEST(BadFile, HundredMegabytesIsRefusedOrPlayedWithoutHarm) {
    Road road;
    road.start();
    {
        std::ofstream out(road.device.storage().hostPath(macroPath(L"Huge")), std::ios::binary);
        std::vector<char> chunk(1 << 20, '7');
        for (int i = 0; i < 100; ++i) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
    }
    road.device.open(macroPath(L"Huge"));
    road.device.wait(2000);
    EXPECT_TRUE(road.running());
    EXPECT_TRUE(road.held().listsEnded);
    EXPECT_TRUE(road.keepIntact());
    reliability::expectUsable(road, L"After");
    road.exit();
    EXPECT_EQ(road.device.heap().stats().bytesInUse, 0u);
}

// The choose dialog listed the file; it changes or goes before OK loads it.
TEST(BadFile, ChangedOrGoneBetweenListingAndLoading) {
    for (bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "gone" : "changed");
        Road road;
        road.start();
        std::wstring before = road.device.notesText();
        road.pressSoftKey(road.label(text::SoftKeyPlay)); // the choose dialog lists Keep.mac
        if (gone) {
            std::filesystem::remove(road.device.storage().hostPath(macroPath(reliability::keepName)));
        } else {
            macros::intoNotes().at(50).type(L"z", {.heldMs = 10}).writeAs(road.device, reliability::keepName);
        }
        road.ok();
        road.device.wait(2000);
        EXPECT_TRUE(road.running());
        EXPECT_TRUE(road.held().listsEnded);
        EXPECT_EQ(road.device.notesText(), before + (gone ? L"" : L"z"));
        reliability::expectUsable(road, L"After");
        road.exit();
        EXPECT_EQ(road.device.heap().stats().bytesInUse, 0u);
    }
}

// ---- Missing places, a full disk, a huge command line, a dead link

TEST(MissingPlace, NoMacroFolderThenTheFirstSaveMakesIt) {
    Road road;
    std::filesystem::remove_all(road.device.storage().hostPath(reliability::macroFolder));
    road.start();
    road.pressSoftKey(road.label(text::SoftKeyPlay));
    road.ok(); // on an empty list
    road.device.wait(1000);
    EXPECT_TRUE(road.running());
    reliability::expectUsable(road, L"After");
    road.exit();
    EXPECT_EQ(road.device.heap().stats().bytesInUse, 0u);
}

TEST(MissingPlace, NoSettingsKeyEachStartMakesIt) {
    Road road;
    road.device.storage().removeKey(settingsKey);
    road.start();
    EXPECT_TRUE(road.device.storage().keyExists(settingsKey));
    road.device.storage().removeKey(settingsKey); // gone again while Keystrand runs
    road.recordAndSave(L"ab", L"After");
    road.playFile(L"After"); // the second start makes it again
    EXPECT_TRUE(road.running());
    EXPECT_TRUE(road.device.storage().keyExists(settingsKey));
    EXPECT_TRUE(road.held().listsEnded);
    road.exit();
    EXPECT_EQ(road.device.heap().stats().bytesInUse, 0u);
}

TEST(FullDisk, ASaveOverAnExistingMacroKeepsTheOldOne) {
    Road road;
    road.start();
    std::uint64_t used = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(road.device.storage().hostPath(L"\\"))) {
        if (entry.is_regular_file() && entry.path().filename() != ".registry") {
            used += entry.file_size();
        }
    }
    road.device.storage().setDiskSpace(used + 8);
    road.device.queueAnswer(msgbox::AnswerYes); // replace Keep
    road.recordAndSave(L"abcdefgh", reliability::keepName);
    road.recover();
    EXPECT_TRUE(road.keepIntact());
    EXPECT_FALSE(road.device.storage().exists(
        macroPath(reliability::keepName).substr(0, macroPath(reliability::keepName).size() - 1) + L"~"))
        << "no half-written file is left";
    road.device.storage().setDiskSpace(std::nullopt);
    reliability::expectUsable(road, L"After");
    road.exit();
    EXPECT_EQ(road.device.heap().stats().bytesInUse, 0u);
}

TEST(CommandLine, TenThousandCharactersStartAndEndCleanly) {
    for (std::wstring line : {L"\\" + std::wstring(10000, L'a'), std::wstring(10000, L'"'),
                              L"\\Application Data\\Keystrand\\" + std::wstring(9970, L'b') + L".mac"}) {
        Road road;
        int program = road.device.startKeystrand(line);
        road.device.wait(3000);
        if (road.device.isRunning(program)) {
            road.program = program;
            EXPECT_TRUE(road.held().listsEnded);
            reliability::expectUsable(road, L"After");
            road.exit();
        }
        EXPECT_EQ(road.device.exitCode(program), 0);
        EXPECT_TRUE(road.keepIntact());
        EXPECT_EQ(road.device.heap().stats().bytesInUse, 0u);
    }
}

TEST(DeadLink, AShortcutToADeletedMacroPlaysNothing) {
    Road road;
    std::filesystem::remove(road.device.storage().hostPath(macroPath(reliability::keepName)));
    // The phone's shell refuses a link whose target is gone; Keystrand started with that path anyway (an
    // older link, a file gone in between) plays nothing, says so, and ends the run a second after.
    road.device.open(reliability::shortcutPath(reliability::keepName));
    road.device.wait(3000);
    if (road.device.programs().empty()) {
        road.program = road.device.startKeystrand(macroPath(reliability::keepName));
        road.device.wait(3000);
    } else {
        road.program = road.device.programs().front();
    }
    ASSERT_TRUE(road.running()) << "the notice waits for its answer";
    EXPECT_EQ(road.held().state, Idle);
    ASSERT_TRUE(road.device.pendingMessageBox().has_value());
    EXPECT_EQ(road.device.pendingMessageBox()->text,
              L"This macro could not be read: " + macroPath(reliability::keepName));
    road.device.queueAnswer(msgbox::AnswerOk);
    road.device.wait(1000);
    EXPECT_FALSE(road.running());
    EXPECT_EQ(road.device.notesText(), L"");
    reliability::expectUsable(road, L"After");
    road.exit();
    EXPECT_EQ(road.device.heap().stats().bytesInUse, 0u);
}

// ---- Closing at any moment

struct CloseCase {
    const char* label;
    void (*reach)(Road&);
};
void PrintTo(const CloseCase& c, std::ostream* out) {
    *out << c.label;
}

class CloseWhile : public testing::TestWithParam<CloseCase> {};

TEST_P(CloseWhile, LeavesNothingAllocated) {
    Road road;
    macros::intoNotes().at(1000).tap(key::A, 8000).writeAs(road.device, L"Slow");
    road.start();
    GetParam().reach(road);
    ASSERT_TRUE(road.running());
    road.device.runOn(road.program, [] { platform::postMessage(appState.mainWindow, msg::Close, 0, 0); });
    road.device.wait(100);
    EXPECT_FALSE(road.running());
    EXPECT_EQ(road.device.heap().stats().bytesInUse, 0u);
    EXPECT_TRUE(road.keepIntact());
}

INSTANTIATE_TEST_SUITE_P(Reliability, CloseWhile,
                         testing::Values(CloseCase{.label = "Playing",
                                                   .reach =
                                                       [](Road& r) {
                                                           r.device.open(macroPath(L"Slow"));
                                                           r.device.wait(2000);
                                                       }},
                                         CloseCase{.label = "Recording",
                                                   .reach =
                                                       [](Road& r) {
                                                           r.startRecordingIntoNotes();
                                                           r.device.typeText(L"abc");
                                                       }},
                                         CloseCase{.label = "SaveDialogOpen",
                                                   .reach =
                                                       [](Road& r) {
                                                           r.startRecordingIntoNotes();
                                                           r.device.typeText(L"abc");
                                                           r.device.pressKey(key::End);
                                                       }},
                                         CloseCase{.label = "PlayedTwiceOverlapping",
                                                   .reach =
                                                       [](Road& r) {
                                                           r.device.open(macroPath(L"Slow"));
                                                           r.device.open(macroPath(reliability::keepName));
                                                           r.device.wait(50);
                                                       }}),
                         [](const testing::TestParamInfo<CloseCase>& info) { return info.param.label; });

} // namespace
