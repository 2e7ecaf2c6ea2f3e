// Macro files: the bytes the writer makes, what the readers make of any text, and saves that never lose a
// macro.
#include "library/macro_file.h"
#include "library/save_dialog.h"
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "tests/library_fixture.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

const wchar_t* const macroFolder = L"\\Application Data\\Keystrand";

// A list as text: "path|offset/key/flags ..." for format 2, "path|delay/key ..." for format 1, every record
// to the last one included; "-" for an empty slot.
std::wstring describeEvents(const MacroRecord& macro) {
    if (macro.eventList == nullptr) {
        return L"-";
    }
    std::wstring text = macro.targetPath != nullptr ? macro.targetPath : L"(none)";
    text += L"|";
    for (const MacroEvent* e = macro.eventList; e != nullptr; e = e->next) {
        EXPECT_EQ(e->scanCode, 0u);
        EXPECT_EQ(e->time, 0u);
        EXPECT_EQ(e->extraInfo, 0u);
        text += std::to_wstring(e->offsetMs) + L"/" + std::to_wstring(e->keyCode) + L"/" +
                std::to_wstring(e->flags);
        text += e->next != nullptr ? L" " : L"";
    }
    return text;
}

std::wstring describeStrokes(const MacroRecord& macro) {
    if (macro.strokeList == nullptr) {
        return L"-";
    }
    std::wstring text = macro.strokeTargetPath != nullptr ? macro.strokeTargetPath : L"(none)";
    text += L"|";
    for (const MacroKeyStroke* s = macro.strokeList; s != nullptr; s = s->next) {
        text += std::to_wstring(s->delayMs) + L"/" + std::to_wstring(s->keyCode);
        text += s->next != nullptr ? L" " : L"";
    }
    return text;
}

// A recording as capture leaves it: the events, then one zeroed end record.
struct CapturedMacro {
    MacroRecord macro;
    explicit CapturedMacro(const wchar_t* path, std::initializer_list<MacroEvent> events) {
        macro.targetPath = path != nullptr ? duplicateText(path) : nullptr;
        MacroEvent** link = &macro.eventList;
        for (const MacroEvent& event : events) {
            *link = newRecord<MacroEvent>();
            **link = event;
            (*link)->next = nullptr;
            link = &(*link)->next;
        }
        *link = newRecord<MacroEvent>();
    }
    ~CapturedMacro() { releaseEvents(macro); }
};

MacroEvent event(std::int32_t offsetMs, std::uint32_t keyCode, std::uint32_t flags) {
    MacroEvent e{};
    e.offsetMs = offsetMs;
    e.keyCode = keyCode;
    e.flags = flags;
    e.scanCode = 99; // not stored in the file
    e.extraInfo = 7;
    return e;
}

const std::initializer_list<MacroEvent> exampleEvents = {event(1200, 38, 0), event(1350, 38, 2),
                                                         event(2010, 13, 0), event(2100, 13, 2)};

} // namespace

class MacroFileTest : public LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        storage().writeAll(L"\\Application Data\\Keystrand\\placeholder", {});
        platform::deleteFile(L"\\Application Data\\Keystrand\\placeholder");
    }
    std::wstring macroPath(const std::wstring& name) { return std::wstring(macroFolder) + L"\\" + name; }
    // Saves as the save dialog does; gives whether the macro is in place.
    OpenOutcome save(const std::wstring& path, const MacroRecord& macro, bool* saved) {
        MacroFile out = openForSaving(nullptr, path.c_str());
        *saved = false;
        if (out.outcome == OpenOutcome::Opened) {
            bool written = writeMacro(out.file, macro);
            *saved = finishMacroFile(out, written);
        }
        return out.outcome;
    }
    void load(const std::vector<std::uint8_t>& bytes, MacroRecord& macro) {
        storage().writeAll(macroPath(L"T.mac"), bytes);
        loadMacro(nullptr, L"T.mac", false, macro);
    }
};

TEST_F(MacroFileTest, TheWorkedExampleIsItsExact128Bytes) {
    CapturedMacro recording(L"\\Windows\\example.exe", exampleEvents);
    bool saved = false;
    ASSERT_EQ(save(macroPath(L"Example.mac"), recording.macro, &saved), OpenOutcome::Opened);
    EXPECT_TRUE(saved);
    auto bytes = storage().readAll(macroPath(L"Example.mac"));
    ASSERT_TRUE(bytes.has_value());
    ASSERT_EQ(bytes->size(), 128u);
    EXPECT_EQ(*bytes, deviceBytes(L"#2,\\Windows\\example.exe,1200,38,0,1350,38,2,2010,13,0,2100,13,2,"));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes->begin(), bytes->begin() + 8),
              (std::vector<std::uint8_t>{0x23, 0, 0x32, 0, 0x2C, 0, 0x5C, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes->end() - 6, bytes->end()),
              (std::vector<std::uint8_t>{0x2C, 0, 0x32, 0, 0x2C, 0}));

    CapturedMacro empty(L"\\Windows\\example.exe", {});
    ASSERT_EQ(save(macroPath(L"Empty.mac"), empty.macro, &saved), OpenOutcome::Opened);
    EXPECT_EQ(storage().readAll(macroPath(L"Empty.mac")), deviceBytes(L"#2,\\Windows\\example.exe,"));
    EXPECT_EQ(storage().readAll(macroPath(L"Empty.mac"))->size(), 48u);
}

TEST_F(MacroFileTest, WhatIsWrittenReadsBackWithTwoEndRecords) {
    {
        CapturedMacro recording(L"\\Windows\\example.exe", exampleEvents);
        bool saved = false;
        save(macroPath(L"Example.mac"), recording.macro, &saved);
        ASSERT_TRUE(saved);
    }
    MacroRecord loaded;
    loaded.macroFormat = 1;
    loadMacro(nullptr, L"Example.mac", false, loaded);
    EXPECT_EQ(loaded.macroFormat, 2);
    EXPECT_EQ(describeEvents(loaded),
              L"\\Windows\\example.exe|1200/38/0 1350/38/2 2010/13/0 2100/13/2 0/0/0 0/0/0");
    EXPECT_EQ(describeStrokes(loaded), L"-");
    releaseEvents(loaded);
    EXPECT_EQ(loaded.eventList, nullptr);
    EXPECT_EQ(loaded.targetPath, nullptr);
    EXPECT_EQ(blocksInUse(), 0u);

    // The same through a full path, as a command line gives it.
    loadMacro(nullptr, macroPath(L"Example.mac").c_str(), true, loaded);
    EXPECT_EQ(loaded.macroFormat, 2);
    EXPECT_NE(loaded.eventList, nullptr);
    releaseEvents(loaded);
    EXPECT_EQ(blocksInUse(), 0u);
}

struct TextCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int format; // the macroFormat after the load; 5: left as it was
    std::wstring events;
    std::wstring strokes;
};

std::vector<std::uint8_t> withOddByte(std::wstring_view text, std::uint8_t last) {
    std::vector<std::uint8_t> bytes = deviceBytes(text);
    bytes.push_back(last);
    return bytes;
}

std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> left, const std::vector<std::uint8_t>& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

TEST_F(MacroFileTest, FileTextsAndTheListsTheyGive) {
    const std::vector<TextCase> cases = {
        {.what = "two events",
         .bytes = deviceBytes(L"#2,\\W\\x.exe,1200,38,0,1350,38,2,"),
         .format = 2,
         .events = L"\\W\\x.exe|1200/38/0 1350/38/2 0/0/0 0/0/0",
         .strokes = L"-"},
        {.what = "no events",
         .bytes = deviceBytes(L"#2,\\W\\x.exe,"),
         .format = 2,
         .events = L"\\W\\x.exe|0/0/0 0/0/0",
         .strokes = L"-"},
        {.what = "no final comma",
         .bytes = deviceBytes(L"#2,\\W\\x.exe,1,2,3"),
         .format = 2,
         .events = L"\\W\\x.exe|1/2/3 0/0/0 0/0/0",
         .strokes = L"-"},
        {.what = "a #1 header is format 2",
         .bytes = deviceBytes(L"#1,\\W\\x.exe,5,38,0,"),
         .format = 2,
         .events = L"\\W\\x.exe|5/38/0 0/0/0 0/0/0",
         .strokes = L"-"},
        {.what = "header characters not looked at",
         .bytes = deviceBytes(L"#xy\\W\\x.exe,5,38,0,"),
         .format = 2,
         .events = L"\\W\\x.exe|5/38/0 0/0/0 0/0/0",
         .strokes = L"-"},
        {.what = "two commas in a row",
         .bytes = deviceBytes(L"#2,\\W\\x.exe,1200,,38,0,"),
         .format = 2,
         .events = L"\\W\\x.exe|1200/38/0 0/0/0 0/0/0",
         .strokes = L"-"},
        {.what = "commas before the path",
         .bytes = deviceBytes(L"#2,,,\\W\\x.exe,1,2,3,"),
         .format = 2,
         .events = L"\\W\\x.exe|1/2/3 0/0/0 0/0/0",
         .strokes = L"-"},
        {.what = "incomplete triple",
         .bytes = deviceBytes(L"#2,\\W\\x.exe,1,2,3,1200,38"),
         .format = 2,
         .events = L"\\W\\x.exe|1/2/3 1200/38/0 0/0/0",
         .strokes = L"-"},
        {.what = "blank, sign and junk",
         .bytes = deviceBytes(L"#2,p, 12x,-5,x,"),
         .format = 2,
         .events = L"p|12/4294967291/0 0/0/0 0/0/0",
         .strokes = L"-"},
        {.what = "path with a comma",
         .bytes = deviceBytes(L"#2,\\W\\a,b.exe,1,2,3,"),
         .format = 2,
         .events = L"\\W\\a|0/1/2 3/0/0 0/0/0",
         .strokes = L"-"},
        {.what = "empty path",
         .bytes = deviceBytes(L"#2,,1200,38,0,"),
         .format = 2,
         .events = L"1200|38/0/0 0/0/0",
         .strokes = L"-"},
        {.what = "key code 0 ends the walk",
         .bytes = deviceBytes(L"#2,p,1,0,0,2,65,0,"),
         .format = 2,
         .events = L"p|1/0/0 2/65/0 0/0/0 0/0/0",
         .strokes = L"-"},
        {.what = "numbers saturate",
         .bytes = deviceBytes(L"#2,p,99999999999,-99999999999,4294967296,"),
         .format = 2,
         .events = L"p|2147483647/2147483648/2147483647 0/0/0 0/0/0",
         .strokes = L"-"},
        {.what = "limits themselves",
         .bytes = deviceBytes(L"#2,p,2147483647,-2147483648,+7,"),
         .format = 2,
         .events = L"p|2147483647/2147483648/7 0/0/0 0/0/0",
         .strokes = L"-"},
        {.what = "odd length: last byte is a low byte",
         .bytes = withOddByte(L"#2,p,1,2,3,", '9'),
         .format = 2,
         .events = L"p|1/2/3 9/0/0 0/0/0",
         .strokes = L"-"},
        {.what = "a zero character ends the text",
         .bytes = deviceBytes(std::wstring(L"#2,p,1,2,3,\0,4,5,6,", 19)),
         .format = 2,
         .events = L"p|1/2/3 0/0/0 0/0/0",
         .strokes = L"-"},
        {.what = "format 1",
         .bytes = deviceBytes(L"\\Windows\\example.exe,t500,k38,t250,k13"),
         .format = 1,
         .events = L"-",
         .strokes = L"\\Windows\\example.exe|500/38 250/13 0/0"},
        {.what = "key codes cut to 8 bits",
         .bytes = deviceBytes(L"p,k300,k0,k256"),
         .format = 1,
         .events = L"-",
         .strokes = L"p|0/44 0/0 0/0 0/0"},
        {.what = "second delay wins, trailing delay kept",
         .bytes = deviceBytes(L"p,t1,t2,k5,x9"),
         .format = 1,
         .events = L"-",
         .strokes = L"p|2/5 9/0"},
        {.what = "key without delay",
         .bytes = deviceBytes(L"p,k5,,,"),
         .format = 1,
         .events = L"-",
         .strokes = L"p|0/5 0/0"},
        {.what = "a bare k",
         .bytes = deviceBytes(L"p,t3,k"),
         .format = 1,
         .events = L"-",
         .strokes = L"p|3/0 0/0"},
        {.what = "capital K is a delay",
         .bytes = deviceBytes(L"p,K7,k1"),
         .format = 1,
         .events = L"-",
         .strokes = L"p|7/1 0/0"},
        {.what = "byte-order mark makes format 1",
         .bytes = std::vector<std::uint8_t>{0xFF, 0xFE} + deviceBytes(L"#2,p,t1,k2"),
         .format = 1,
         .events = L"-",
         .strokes = L"\xFEFF#2|1/2 0/0"},
        {.what = "path alone",
         .bytes = deviceBytes(L"\\W\\x.exe"),
         .format = 1,
         .events = L"-",
         .strokes = L"\\W\\x.exe|0/0"},
        // Text without any token loads nothing, like a file that cannot be opened.
        {.what = "empty file", .bytes = {}, .format = 5, .events = L"-", .strokes = L"-"},
        {.what = "one odd byte", .bytes = {0x41}, .format = 1, .events = L"-", .strokes = L"A|0/0"},
        {.what = "a zero character", .bytes = {0, 0}, .format = 5, .events = L"-", .strokes = L"-"},
        {.what = "header alone", .bytes = deviceBytes(L"#2,"), .format = 5, .events = L"-", .strokes = L"-"},
        {.what = "short header", .bytes = deviceBytes(L"#2"), .format = 5, .events = L"-", .strokes = L"-"},
        {.what = "header and commas",
         .bytes = deviceBytes(L"#2,,,,"),
         .format = 5,
         .events = L"-",
         .strokes = L"-"},
        {.what = "commas only", .bytes = deviceBytes(L",,,"), .format = 5, .events = L"-", .strokes = L"-"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        MacroRecord macro;
        macro.macroFormat = 5;
        load(c.bytes, macro);
        EXPECT_EQ(macro.macroFormat, c.format);
        EXPECT_EQ(describeEvents(macro), c.events);
        EXPECT_EQ(describeStrokes(macro), c.strokes);
        releaseEvents(macro);
        releaseStrokes(macro);
        EXPECT_EQ(blocksInUse(), 0u);
    }
}

TEST_F(MacroFileTest, ALoadFillsOnlyItsOwnPairAndReleasesNothing) {
    MacroRecord macro;
    load(deviceBytes(L"#2,a,1,2,3,"), macro);
    MacroEvent* events = macro.eventList;
    load(deviceBytes(L"b,t1,k2"), macro);
    EXPECT_EQ(macro.macroFormat, 1);
    EXPECT_EQ(macro.eventList, events);
    EXPECT_EQ(describeStrokes(macro), L"b|1/2 0/0");
    releaseEvents(macro);
    releaseStrokes(macro);
    EXPECT_EQ(blocksInUse(), 0u);
}

TEST_F(MacroFileTest, NothingLoadsFromAMissingFileOrAPathThatDoesNotFit) {
    MacroRecord macro;
    macro.macroFormat = 5;
    loadMacro(nullptr, L"Missing.mac", false, macro);
    loadMacro(nullptr, L"\\Nowhere\\x.mac", true, macro);
    loadMacro(nullptr, nullptr, true, macro);
    // A name that fits alone but not under the macro folder, and a command-line path over 259 characters.
    std::wstring name(240, L'n');
    storage().writeAll(L"\\" + name, deviceBytes(L"#2,p,1,2,3,"));
    loadMacro(nullptr, name.c_str(), false, macro);
    std::wstring longPath = L"\\" + std::wstring(300, L'x');
    loadMacro(nullptr, longPath.c_str(), true, macro);
    EXPECT_EQ(macro.macroFormat, 5);
    EXPECT_EQ(macro.eventList, nullptr);
    EXPECT_EQ(macro.strokeList, nullptr);
    EXPECT_EQ(openMacroFile(longPath.c_str(), OpenMode::CreateNew).outcome, OpenOutcome::Failed);
    EXPECT_EQ(blocksInUse(), 0u);
}

// Why a load gave nothing to play is told apart, with the path tried: a file that cannot be read is not a
// file that holds no keys.
TEST_F(MacroFileTest, ALoadSaysWhyItGaveNothingToPlay) {
    struct LoadCase {
        const char* what;
        std::optional<std::vector<std::uint8_t>> bytes; // T.mac's content; nullopt: no T.mac
        std::wstring name = L"T.mac";
        bool fullPath = false;
        std::optional<sim::Fault> fault = std::nullopt; // made to fail at its nth operation in the load
        std::uint64_t nth = 1;
        LoadOutcome outcome;
        std::wstring path = L"\\Application Data\\Keystrand\\T.mac";
        bool fills = false; // a pair of slots is filled
    };
    const std::wstring tooLong = L"\\" + std::wstring(300, L'x');
    const std::vector<LoadCase> cases = {
        {.what = "keys",
         .bytes = deviceBytes(L"#2,p,1,65,0,"),
         .outcome = LoadOutcome::Loaded,
         .fills = true},
        {.what = "format 1 keys",
         .bytes = deviceBytes(L"p,t1,k65"),
         .outcome = LoadOutcome::Loaded,
         .fills = true},
        {.what = "no file", .bytes = std::nullopt, .outcome = LoadOutcome::Missing},
        {.what = "no folder on the way",
         .bytes = std::nullopt,
         .name = L"\\Nowhere\\x.mac",
         .fullPath = true,
         .outcome = LoadOutcome::Missing,
         .path = L"\\Nowhere\\x.mac"},
        {.what = "cannot be opened",
         .bytes = deviceBytes(L"#2,p,1,65,0,"),
         .fault = sim::Fault::FileCreate,
         .outcome = LoadOutcome::Unreadable},
        {.what = "a folder",
         .bytes = std::nullopt,
         .name = L"\\Application Data",
         .fullPath = true,
         .outcome = LoadOutcome::Unreadable,
         .path = L"\\Application Data"},
        {.what = "target without keys",
         .bytes = deviceBytes(L"#2,p,"),
         .outcome = LoadOutcome::HoldsNoKeys,
         .fills = true},
        {.what = "key code 0 first",
         .bytes = deviceBytes(L"#2,p,1,0,0,2,65,0,"),
         .outcome = LoadOutcome::HoldsNoKeys,
         .fills = true},
        {.what = "format 1 target alone",
         .bytes = deviceBytes(L"p"),
         .outcome = LoadOutcome::HoldsNoKeys,
         .fills = true},
        {.what = "empty file", .bytes = std::vector<std::uint8_t>{}, .outcome = LoadOutcome::HoldsNoKeys},
        {.what = "header alone", .bytes = deviceBytes(L"#2,"), .outcome = LoadOutcome::HoldsNoKeys},
        {.what = "path too long",
         .bytes = std::nullopt,
         .name = tooLong,
         .fullPath = true,
         .outcome = LoadOutcome::NoPath,
         .path = L""},
        {.what = "application data not found",
         .bytes = deviceBytes(L"#2,p,1,65,0,"),
         .fault = sim::Fault::SpecialFolder,
         .outcome = LoadOutcome::NoPath,
         .path = L""},
        {.what = "no memory for the text",
         .bytes = deviceBytes(L"#2,p,1,65,0,"),
         .fault = sim::Fault::Allocation,
         .outcome = LoadOutcome::NoMemory},
        // The text, the first record, the target, then the second record: the list is cut short.
        {.what = "no memory for a record",
         .bytes = deviceBytes(L"#2,p,1,65,0,2,65,2,"),
         .fault = sim::Fault::Allocation,
         .nth = 4,
         .outcome = LoadOutcome::NoMemory,
         .fills = true},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        platform::deleteFile(macroPath(L"T.mac").c_str());
        if (c.bytes) {
            storage().writeAll(macroPath(L"T.mac"), *c.bytes);
        }
        MacroRecord macro;
        if (c.fault) {
            storage().failNth(*c.fault, c.nth);
        }
        MacroLoad load = loadMacro(nullptr, c.name.c_str(), c.fullPath, macro);
        if (c.fault) {
            storage().failNth(*c.fault, 0);
        }
        EXPECT_EQ(load.outcome, c.outcome);
        EXPECT_EQ(std::wstring(load.path), c.path);
        EXPECT_EQ(macro.eventList != nullptr || macro.strokeList != nullptr, c.fills);
        releaseEvents(macro);
        releaseStrokes(macro);
        EXPECT_EQ(blocksInUse(), 0u);
    }
}

// Whichever allocation fails, every list still ends with an end record and nothing leaks.
TEST_F(MacroFileTest, RunningOutOfMemoryAnywhereLeavesEveryListEnded) {
    const std::vector<std::vector<std::uint8_t>> files = {deviceBytes(L"#2,\\W\\x.exe,1,65,0,2,65,2,3,66,0,"),
                                                          deviceBytes(L"\\W\\x.exe,t1,k65,t2,k66,t3")};
    for (const auto& bytes : files) {
        storage().writeAll(macroPath(L"T.mac"), bytes);
        for (std::uint64_t nth = 1; nth <= 12; ++nth) {
            SCOPED_TRACE(nth);
            MacroRecord macro;
            storage().failNth(sim::Fault::Allocation, nth);
            loadMacro(nullptr, L"T.mac", false, macro);
            storage().failNth(sim::Fault::Allocation, 0);
            if (macro.eventList != nullptr) {
                const MacroEvent* e = macro.eventList;
                while (e->keyCode != 0) {
                    ASSERT_NE(e->next, nullptr);
                    e = e->next;
                }
            }
            if (macro.strokeList != nullptr) {
                const MacroKeyStroke* s = macro.strokeList;
                while (s->keyCode != 0) {
                    ASSERT_NE(s->next, nullptr);
                    s = s->next;
                }
            }
            releaseEvents(macro);
            releaseStrokes(macro);
            EXPECT_EQ(blocksInUse(), 0u);
        }
    }
}

TEST_F(MacroFileTest, ANullPathWritesAnEmptyOne) {
    CapturedMacro recording(nullptr, {event(5, 65, 0)});
    bool saved = false;
    save(macroPath(L"N.mac"), recording.macro, &saved);
    EXPECT_TRUE(saved);
    EXPECT_EQ(storage().readAll(macroPath(L"N.mac")), deviceBytes(L"#2,,5,65,0,"));
}

TEST_F(MacroFileTest, OverwriteQuestionNoLeavesTheFileAndYesReplacesIt) {
    storage().writeAll(macroPath(L"Demo.mac"), deviceBytes(L"#2,old,1,2,3,"));
    CapturedMacro recording(L"\\Windows\\new.exe", {event(10, 65, 0)});
    bool saved = false;

    device->queueAnswer(msgbox::AnswerNo);
    EXPECT_EQ(save(macroPath(L"Demo.mac"), recording.macro, &saved), OpenOutcome::Declined);
    EXPECT_FALSE(saved);
    EXPECT_EQ(storage().readAll(macroPath(L"Demo.mac")), deviceBytes(L"#2,old,1,2,3,"));
    ASSERT_EQ(device->messageBoxes().size(), 1u);
    const sim::MessageBoxRecord& box = device->messageBoxes()[0];
    wchar_t question[260] = {};
    platform::loadString(nullptr, text::OverwriteQuestion, question, 260);
    EXPECT_EQ(box.text, question);
    EXPECT_FALSE(box.text.empty());
    EXPECT_EQ(box.caption, L"Keystrand");
    EXPECT_EQ(box.style, msgbox::YesNo);

    device->queueAnswer(msgbox::AnswerYes);
    EXPECT_EQ(save(macroPath(L"demo.MAC"), recording.macro, &saved), OpenOutcome::Opened);
    EXPECT_TRUE(saved);
    EXPECT_EQ(storage().readAll(macroPath(L"Demo.mac")), deviceBytes(L"#2,\\Windows\\new.exe,10,65,0,"));
    // Only the macro is left in the folder: the temporary file went into its place.
    platform::FindData found{};
    platform::FileSearch search = platform::findFirstFile(L"\\Application Data\\Keystrand\\*", &found);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(std::wstring(found.name), L"Demo.mac");
    EXPECT_FALSE(platform::findNextFile(search, &found));
    platform::findClose(search);
}

// A failed save loses no macro: the old file stays whole, and no half-written file stays, new or temporary.
TEST_F(MacroFileTest, AFailedSaveLeavesTheOldMacroAndNoHalfWrittenFile) {
    CapturedMacro recording(L"\\Windows\\new.exe", exampleEvents);
    struct Failure {
        const char* what;
        bool existing;
        sim::Fault fault; // Fault::Allocation here: the disk is full instead
    };
    const std::vector<Failure> failures = {
        {"disk full, new name", false, sim::Fault::Allocation},
        {"disk full, replacing", true, sim::Fault::Allocation},
        {"write fault, new name", false, sim::Fault::FileWrite},
        {"write fault, replacing", true, sim::Fault::FileWrite},
        {"close fails, replacing", true, sim::Fault::FileClose},
        {"replace fails", true, sim::Fault::FileReplace},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        if (f.existing) {
            storage().writeAll(macroPath(L"Demo.mac"), deviceBytes(L"#2,old,1,2,3,"));
            device->queueAnswer(msgbox::AnswerYes);
        }
        if (f.fault == sim::Fault::Allocation) {
            storage().setDiskSpace(
                storage().readAll(macroPath(L"Demo.mac")).value_or(std::vector<std::uint8_t>{}).size() * 2 +
                20);
        } else {
            storage().failNth(f.fault, 1);
        }
        bool saved = true;
        EXPECT_EQ(save(macroPath(L"Demo.mac"), recording.macro, &saved), OpenOutcome::Opened);
        EXPECT_FALSE(saved);
        storage().setDiskSpace(std::nullopt);
        storage().failNth(f.fault, 0);
        if (f.existing) {
            EXPECT_EQ(storage().readAll(macroPath(L"Demo.mac")), deviceBytes(L"#2,old,1,2,3,"));
            EXPECT_FALSE(storage().exists(macroPath(L"Demo.ma~")));
        } else {
            EXPECT_FALSE(storage().exists(macroPath(L"Demo.mac")));
        }
        platform::deleteFile(macroPath(L"Demo.mac").c_str());
    }
}

TEST_F(MacroFileTest, FinishingAFileOpenedForReadingDoesNothing) {
    storage().writeAll(macroPath(L"R.mac"), deviceBytes(L"#2,p,"));
    MacroFile in = openMacroFile(macroPath(L"R.mac").c_str(), OpenMode::Read);
    ASSERT_EQ(in.outcome, OpenOutcome::Opened);
    EXPECT_FALSE(finishMacroFile(in, false));
    closeMacroFile(in.file);
    closeMacroFile(platform::invalidFile);
    EXPECT_TRUE(storage().exists(macroPath(L"R.mac")));
}
