// The simulated phone's side of "where keys go": what a launch started and whether its window is in front,
// the phone's programs that take a while to show their window, who owns the foreground, which files are
// Keystrand, which program a file's type opens, the shell's limit on shortcuts, and the extra-information
// word of an injected key.
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/device.h"
#include "ports/sim/storage.h"
#include "trace_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using platform::LaunchedProgram;
using platform::Window;

constexpr std::uint32_t cantResolveFilename = 1921;

sim::StartDelay delay(const char* program, std::uint32_t milliseconds) {
    return sim::StartDelay{.program = program, .milliseconds = milliseconds};
}

std::vector<std::uint8_t> ascii(std::string_view text) {
    return {text.begin(), text.end()};
}

std::string stateName(LaunchedProgram state) {
    switch (state) {
    case LaunchedProgram::Starting: return "Starting";
    case LaunchedProgram::InFront: return "InFront";
    case LaunchedProgram::OutOfReach: return "OutOfReach";
    case LaunchedProgram::Settling: return "Settling";
    }
    return "?";
}

// Keystrand on a phone, its main window in front.
struct Keystrand {
    explicit Keystrand(sim::DeviceOptions options = {}) : device(std::move(options)) {
        program = device.startKeystrand(L"");
        main = device.foregroundWindow();
    }
    template <typename Action> bool on(Action action) { return device.runOn(program, action); }

    sim::Device device;
    int program = 0;
    Window main = nullptr;
};

// ---- The launch watch: a launch as the system makes it, then asked from time to time.

struct LaunchRow {
    const char* name;
    std::vector<sim::StartDelay> delays;
    const wchar_t* openedBefore; // opened by the phone's user a second before the launch; nullptr: nothing
    const wchar_t* target;
    bool startsAProgram; // the shell names what it started in the record
    // The state asked at each of these times after the launch, in order.
    std::vector<std::pair<std::uint32_t, LaunchedProgram>> states;
};

void PrintTo(const LaunchRow& c, std::ostream* out) {
    *out << c.name;
}

class SimLaunchWatch : public testing::TestWithParam<LaunchRow> {};

TEST_P(SimLaunchWatch, KnowsWhenTheLaunchedProgramIsInFront) {
    const LaunchRow& row = GetParam();
    sim::DeviceOptions options;
    options.startDelays = row.delays;
    Keystrand phone(options);
    phone.device.storage().writeAll(L"\\Windows\\ks.exe", ascii("sim-program:keystrand"));
    if (row.openedBefore != nullptr) {
        phone.device.open(row.openedBefore);
    }
    phone.device.wait(1000);
    std::uint64_t launchedAt = phone.device.now();

    platform::LaunchWatch watch = nullptr;
    bool opened = false;
    void* process = nullptr;
    ASSERT_TRUE(phone.on([&] {
        platform::setForegroundWindow(phone.main);
        Window frontBefore = platform::foregroundWindow();
        platform::ExecuteRecord record{};
        record.size = shell::ExecuteRecordSize;
        record.mask = shell::KeepProcess;
        record.owner = phone.main;
        record.verb = shell::OpenVerb;
        record.file = row.target;
        record.show = show::Normal;
        opened = platform::shellExecute(&record);
        process = record.process;
        watch = platform::watchLaunch(&record, frontBefore);
    }));
    ASSERT_TRUE(opened);
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(process != nullptr, row.startsAProgram);

    for (const auto& [after, expected] : row.states) {
        phone.device.wait(static_cast<std::uint32_t>(launchedAt + after - phone.device.now()));
        LaunchedProgram state = LaunchedProgram::OutOfReach;
        phone.on([&] { state = platform::launchedProgramState(watch); });
        EXPECT_EQ(stateName(state), stateName(expected)) << after << " ms after the launch";
    }
    phone.on([&] { platform::endLaunchWatch(watch); });
}

INSTANTIATE_TEST_SUITE_P(
    Sim, SimLaunchWatch,
    testing::Values(
        LaunchRow{.name = "QuickProgramIsInFrontAtOnce",
                  .delays = {},
                  .openedBefore = nullptr,
                  .target = L"\\Windows\\notes.exe",
                  .startsAProgram = true,
                  .states = {{0, LaunchedProgram::InFront}}},
        LaunchRow{.name = "SlowProgramStartsThenComesForward",
                  .delays = {delay("notes", 3000)},
                  .openedBefore = nullptr,
                  .target = L"\\Windows\\notes.exe",
                  .startsAProgram = true,
                  .states = {{0, LaunchedProgram::Starting},
                             {2999, LaunchedProgram::Starting},
                             {3000, LaunchedProgram::InFront}}},
        LaunchRow{.name = "SlowProgramThroughItsShortcut",
                  .delays = {delay("calc", 500)},
                  .openedBefore = nullptr,
                  .target = L"\\Windows\\Start Menu\\Calculator.lnk",
                  .startsAProgram = true,
                  .states = {{499, LaunchedProgram::Starting}, {500, LaunchedProgram::InFront}}},
        LaunchRow{.name = "ProgramNamedTwiceTakesTheLastDelay",
                  .delays = {delay("notes", 5000), delay("notes", 1000)},
                  .openedBefore = nullptr,
                  .target = L"\\Windows\\notes.exe",
                  .startsAProgram = true,
                  .states = {{999, LaunchedProgram::Starting}, {1000, LaunchedProgram::InFront}}},
        // The shell hands the open to the program that runs: the phone still names it, and its window comes
        // forward.
        LaunchRow{.name = "HandedOverToARunningProgram",
                  .delays = {},
                  .openedBefore = L"\\Windows\\notes.exe",
                  .target = L"\\Windows\\Start Menu\\Notes.lnk",
                  .startsAProgram = true,
                  .states = {{0, LaunchedProgram::InFront}, {4000, LaunchedProgram::InFront}}},
        // Handed over to a program that is still starting: Keystrand's own window in front is not it.
        LaunchRow{.name = "HandedOverToAProgramStillStarting",
                  .delays = {delay("notes", 3000)},
                  .openedBefore = L"\\Windows\\notes.exe",
                  .target = L"\\Windows\\notes.exe",
                  .startsAProgram = true,
                  .states = {{0, LaunchedProgram::Starting},
                             {1999, LaunchedProgram::Starting},
                             {2000, LaunchedProgram::InFront}}},
        // A copy of Keystrand hands over to the running one, whose window comes forward: never the program.
        LaunchRow{.name = "CopyOfKeystrandBringsOurOwnWindowForward",
                  .delays = {},
                  .openedBefore = nullptr,
                  .target = L"\\Windows\\ks.exe",
                  .startsAProgram = true,
                  .states = {{0, LaunchedProgram::Starting}, {15000, LaunchedProgram::Starting}}}),
    [](const testing::TestParamInfo<LaunchRow>& info) { return std::string(info.param.name); });

TEST(SimLaunch, WatchIsCountedOnTheDeviceHeapAndMayFail) {
    Keystrand phone;
    phone.on([&] {
        platform::ExecuteRecord record{};
        record.size = shell::ExecuteRecordSize;
        record.mask = shell::KeepProcess;
        record.verb = shell::OpenVerb;
        record.file = L"\\Windows\\notes.exe";
        record.show = show::Normal;
        ASSERT_TRUE(platform::shellExecute(&record));
        std::size_t blocks = phone.device.heap().stats().blocksInUse;
        platform::LaunchWatch watch = platform::watchLaunch(&record, phone.main);
        ASSERT_NE(watch, nullptr);
        EXPECT_EQ(phone.device.heap().stats().blocksInUse, blocks + 1);
        platform::endLaunchWatch(watch);
        EXPECT_EQ(phone.device.heap().stats().blocksInUse, blocks);
        phone.device.heap().failNth(1);
        EXPECT_EQ(platform::watchLaunch(&record, phone.main), nullptr);
    });
}

TEST(SimLaunch, WithoutKeepProcessTheRecordNamesNoProgram) {
    Keystrand phone;
    void* process = reinterpret_cast<void*>(0x1234);
    phone.on([&] {
        platform::ExecuteRecord record{};
        record.size = shell::ExecuteRecordSize;
        record.verb = shell::OpenVerb;
        record.file = L"\\Windows\\notes.exe";
        record.process = process;
        ASSERT_TRUE(platform::shellExecute(&record));
        process = record.process;
    });
    // The shell fills the field only when asked to.
    EXPECT_EQ(process, reinterpret_cast<void*>(0x1234));
}

// ---- A program that takes its time: no window, so no key, until its start-up is over.

TEST(SimStartDelay, SlowProgramTakesNoKeyBeforeItsWindowShows) {
    sim::DeviceOptions options;
    options.startDelays = {delay("notes", 3000)};
    Keystrand phone(options);
    phone.device.open(L"\\Windows\\notes.exe");
    EXPECT_GT(trace::countAt(phone.device, 0, "start notes"), 0);
    EXPECT_EQ(phone.device.foregroundWindow(), phone.main);
    phone.device.wait(1000);
    // Opened again while it starts: it is the one program, and it comes forward once, when it is ready.
    phone.device.open(L"\\Windows\\Start Menu\\Notes.lnk");
    phone.device.typeText(L"ab");
    EXPECT_TRUE(trace::notesKeys(phone.device).empty());
    phone.device.wait(1999);
    EXPECT_EQ(trace::countAt(phone.device, 2999, "front notes"), 0);
    phone.device.wait(1);
    EXPECT_EQ(trace::countAt(phone.device, 3000, "front notes"), 1);
    EXPECT_EQ(phone.device.describe(phone.device.foregroundWindow()).text, L"Notes");
    phone.device.typeText(L"c");
    EXPECT_EQ(trace::notesKeys(phone.device),
              (std::vector<trace::Key>{trace::down(3000, key::C), trace::up(3000, key::C)}));
    EXPECT_EQ(phone.device.notesText(), L"c");
    phone.device.wait(5000);
    EXPECT_EQ(trace::count(phone.device, "front notes"), 1);
}

struct DelayText {
    const char* text;
    std::optional<sim::StartDelay> expected;
};

void PrintTo(const DelayText& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class SimStartDelayOption : public testing::TestWithParam<DelayText> {};

TEST_P(SimStartDelayOption, ReadsProgramAndMilliseconds) {
    std::optional<sim::StartDelay> read = sim::parseStartDelay(GetParam().text);
    ASSERT_EQ(read.has_value(), GetParam().expected.has_value()) << GetParam().text;
    if (read) {
        EXPECT_EQ(read->program, GetParam().expected->program);
        EXPECT_EQ(read->milliseconds, GetParam().expected->milliseconds);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sim, SimStartDelayOption,
    testing::Values(DelayText{.text = "notes=3000", .expected = sim::StartDelay{"notes", 3000}},
                    DelayText{.text = "Notes=0", .expected = sim::StartDelay{"notes", 0}},
                    DelayText{.text = "my_app-2=4294967295",
                              .expected = sim::StartDelay{"my_app-2", 4294967295u}},
                    DelayText{.text = "notes", .expected = std::nullopt},
                    DelayText{.text = "=3000", .expected = std::nullopt},
                    DelayText{.text = "notes=", .expected = std::nullopt},
                    DelayText{.text = "notes=-1", .expected = std::nullopt},
                    DelayText{.text = "notes=+5", .expected = std::nullopt},
                    DelayText{.text = "notes=3s", .expected = std::nullopt},
                    DelayText{.text = "notes=3000=1", .expected = std::nullopt},
                    DelayText{.text = "notes=4294967296", .expected = std::nullopt},
                    DelayText{.text = "notes.exe=5", .expected = std::nullopt},
                    DelayText{.text = "no tes=5", .expected = std::nullopt},
                    DelayText{.text = "keystrand=100", .expected = std::nullopt}),
    [](const testing::TestParamInfo<DelayText>& info) { return "Case" + std::to_string(info.index); });

// ---- Who owns the foreground: our main window, dialogs and notices; not another program, not the home
// screen.

struct ForegroundRow {
    const char* name;
    std::function<void(Keystrand&)> arrange;
    bool ours;
};

void PrintTo(const ForegroundRow& c, std::ostream* out) {
    *out << c.name;
}

class SimOwnsForeground : public testing::TestWithParam<ForegroundRow> {};

TEST_P(SimOwnsForeground, AnswersForTheAskingProgram) {
    Keystrand phone;
    GetParam().arrange(phone);
    bool ours = !GetParam().ours;
    phone.on([&] { ours = platform::ownsForeground(); });
    EXPECT_EQ(ours, GetParam().ours);
    EXPECT_FALSE(platform::ownsForeground()); // the phone's user, asking from outside every program
    phone.device.queueAnswer(msgbox::AnswerOk);
}

INSTANTIATE_TEST_SUITE_P(
    Sim, SimOwnsForeground,
    testing::Values(
        ForegroundRow{.name = "MainWindow", .arrange = [](Keystrand&) {}, .ours = true},
        ForegroundRow{.name = "AnotherProgram",
                      .arrange = [](Keystrand& k) { k.device.open(L"\\Windows\\notes.exe"); },
                      .ours = false},
        ForegroundRow{
            .name = "HomeScreen",
            .arrange = [](Keystrand& k) { k.on([&] { platform::showWindow(k.main, show::Hide); }); },
            .ours = false},
        ForegroundRow{.name = "OurNoticeOverAnotherProgram",
                      .arrange =
                          [](Keystrand& k) {
                              k.device.open(L"\\Windows\\notes.exe");
                              // It waits for its answer; the question below is asked inside its loop.
                              k.on(
                                  [] { platform::messageBox(nullptr, L"Notice", L"Keystrand", msgbox::Ok); });
                          },
                      .ours = true},
        ForegroundRow{.name = "MainWindowBroughtBackOverAnotherProgram",
                      .arrange =
                          [](Keystrand& k) {
                              k.device.open(L"\\Windows\\notes.exe");
                              k.on([&] { platform::setForegroundWindow(k.main); });
                          },
                      .ours = true}),
    [](const testing::TestParamInfo<ForegroundRow>& info) { return std::string(info.param.name); });

// ---- Which file is Keystrand: by the program it starts, not by its path.

struct IdentityRow {
    const char* name;
    const wchar_t* path;
    const char* content; // written at path first; nullptr: the device's own file, or none
    bool keystrand;
};

void PrintTo(const IdentityRow& c, std::ostream* out) {
    *out << c.name;
}

class SimIsThisProgram : public testing::TestWithParam<IdentityRow> {};

TEST_P(SimIsThisProgram, KnowsKeystrandByWhatTheFileStarts) {
    Keystrand phone;
    if (GetParam().content != nullptr) {
        phone.device.storage().writeAll(GetParam().path, ascii(GetParam().content));
    }
    bool answer = !GetParam().keystrand;
    phone.on([&] { answer = platform::isThisProgram(GetParam().path); });
    EXPECT_EQ(answer, GetParam().keystrand);
}

INSTANTIATE_TEST_SUITE_P(
    Sim, SimIsThisProgram,
    testing::Values(
        IdentityRow{.name = "Installed",
                    .path = L"\\Program Files\\Keystrand\\keystrand.exe",
                    .content = nullptr,
                    .keystrand = true},
        IdentityRow{.name = "CopyUnderAnotherName",
                    .path = L"\\Windows\\ks.exe",
                    .content = "sim-program:keystrand",
                    .keystrand = true},
        IdentityRow{.name = "CopyInCapitals",
                    .path = L"\\Windows\\KS2.EXE",
                    .content = "sim-program:KeyStrand",
                    .keystrand = true},
        IdentityRow{.name = "Notes", .path = L"\\Windows\\notes.exe", .content = nullptr, .keystrand = false},
        IdentityRow{
            .name = "MissingFile", .path = L"\\Windows\\gone.exe", .content = nullptr, .keystrand = false},
        IdentityRow{.name = "ShortcutIsNotFollowed",
                    .path = L"\\Windows\\Start Menu\\Keystrand.lnk",
                    .content = nullptr,
                    .keystrand = false},
        IdentityRow{.name = "NotAProgramFile",
                    .path = L"\\Windows\\ks.txt",
                    .content = "sim-program:keystrand",
                    .keystrand = false},
        IdentityRow{
            .name = "Folder", .path = L"\\Windows\\setup.exe", .content = nullptr, .keystrand = false}),
    [](const testing::TestParamInfo<IdentityRow>& info) { return std::string(info.param.name); });

// ---- Which program a file's type opens: the association, which a test may register for another type.

const std::wstring installedKeystrand = L"\\Program Files\\Keystrand\\keystrand.exe";

struct AssociationRow {
    const char* name;
    const wchar_t* path;
    std::optional<std::wstring> program; // none: the path names no program through an association
};

void PrintTo(const AssociationRow& c, std::ostream* out) {
    *out << c.name;
}

class SimAssociation : public testing::TestWithParam<AssociationRow> {};

TEST_P(SimAssociation, NamesTheProgramThatOpensTheFile) {
    Keystrand phone;
    ASSERT_TRUE(phone.device.storage().associate(L".ksx", installedKeystrand));
    std::optional<std::wstring> program;
    phone.on([&] {
        wchar_t found[file::PathCapacity] = L"unchanged";
        if (platform::associatedProgram(GetParam().path, found)) {
            program = found;
        }
    });
    EXPECT_EQ(program, GetParam().program);
}

INSTANTIATE_TEST_SUITE_P(
    Sim, SimAssociation,
    testing::Values(
        AssociationRow{.name = "Macro",
                       .path = L"\\Application Data\\Keystrand\\Greeting.mac",
                       .program = installedKeystrand},
        AssociationRow{
            .name = "RegisteredType", .path = L"\\My Documents\\doc.ksx", .program = installedKeystrand},
        AssociationRow{.name = "RegisteredTypeInCapitalsAndQuotes",
                       .path = L"\"\\My Documents\\DOC.KSX\"",
                       .program = installedKeystrand},
        AssociationRow{
            .name = "TypeWithoutAssociation", .path = L"\\Windows\\readme.txt", .program = std::nullopt},
        AssociationRow{.name = "NoType", .path = L"\\Windows\\readme", .program = std::nullopt},
        AssociationRow{.name = "Program", .path = L"\\Windows\\notes.exe", .program = std::nullopt},
        AssociationRow{
            .name = "Shortcut", .path = L"\\Windows\\Start Menu\\Greeting.lnk", .program = std::nullopt}),
    [](const testing::TestParamInfo<AssociationRow>& info) { return std::string(info.param.name); });

// A registered type opens as a macro does: Keystrand starts with the document's path.
TEST(SimAssociation, RegisteredTypeStartsItsProgramWithThePath) {
    sim::Device device;
    ASSERT_TRUE(device.storage().associate(L".ksx", installedKeystrand));
    device.storage().writeAll(L"\\My Documents\\doc.ksx", ascii("text"));
    device.open(L"\\My Documents\\doc.ksx");
    EXPECT_EQ(trace::countStartingWith(device, "start keystrand#1 \\My Documents\\doc.ksx"), 1);
}

// ---- The shell follows at most eight shortcuts in a row: a loop or a longer chain opens nothing.

struct ChainRow {
    const char* name;
    std::vector<std::pair<std::wstring, std::wstring>> shortcuts; // shortcut, target
    std::wstring opened;
    bool opens;
};

void PrintTo(const ChainRow& c, std::ostream* out) {
    *out << c.name;
}

// count shortcuts in a row, C0.lnk opening C1.lnk and so on, the last opening Notes.
ChainRow shortcutsInARow(const char* name, int count, bool opens) {
    auto link = [](int i) { return L"\\Windows\\C" + std::to_wstring(i) + L".lnk"; };
    ChainRow row{name, {}, link(0), opens};
    for (int i = 0; i < count; ++i) {
        row.shortcuts.emplace_back(link(i), i + 1 < count ? link(i + 1) : L"\\Windows\\notes.exe");
    }
    return row;
}

class SimShortcutChain : public testing::TestWithParam<ChainRow> {};

TEST_P(SimShortcutChain, FollowsAtMostEightShortcuts) {
    const ChainRow& row = GetParam();
    Keystrand phone;
    for (const auto& [shortcut, target] : row.shortcuts) {
        ASSERT_TRUE(platform::createShortcut(shortcut.c_str(), target.c_str()));
    }
    bool opened = !row.opens;
    std::uint32_t error = 0;
    phone.on([&] {
        platform::ExecuteRecord record{};
        record.size = shell::ExecuteRecordSize;
        record.mask = shell::KeepProcess;
        record.verb = shell::OpenVerb;
        record.file = row.opened.c_str();
        opened = platform::shellExecute(&record);
        error = platform::lastError();
        if (!opened) {
            EXPECT_EQ(record.process, nullptr);
        }
    });
    EXPECT_EQ(opened, row.opens);
    EXPECT_EQ(trace::countAt(phone.device, 0, "start notes") > 0, row.opens);
    if (!row.opens) {
        EXPECT_EQ(error, cantResolveFilename);
        // The phone's user opens it too, as a script does.
        phone.device.open(row.opened);
        EXPECT_EQ(trace::countAt(phone.device, 0, "start notes"), 0);
    }
    EXPECT_TRUE(phone.device.isRunning(phone.program));
}

INSTANTIATE_TEST_SUITE_P(
    Sim, SimShortcutChain,
    testing::Values(ChainRow{.name = "TwoOpeningEachOther",
                             .shortcuts = {{L"\\Windows\\A.lnk", L"\\Windows\\B.lnk"},
                                           {L"\\Windows\\B.lnk", L"\\Windows\\A.lnk"}},
                             .opened = L"\\Windows\\A.lnk",
                             .opens = false},
                    ChainRow{.name = "OneOpeningItself",
                             .shortcuts = {{L"\\Windows\\A.lnk", L"\"\\Windows\\A.lnk\""}},
                             .opened = L"\\Windows\\A.lnk",
                             .opens = false},
                    shortcutsInARow("NineInARow", 9, false), shortcutsInARow("EightInARow", 8, true)),
    [](const testing::TestParamInfo<ChainRow>& info) { return std::string(info.param.name); });

// ---- The extra-information word of an injected key reaches the hook as it was injected.

std::vector<platform::KeyRecord> hooked;

platform::Result recordingHook(int, platform::WParam, platform::LParam record) {
    hooked.push_back(*reinterpret_cast<const platform::KeyRecord*>(record));
    return 0;
}

} // namespace

namespace sim {
// Found by the parameter's own namespace, as the test names print it.
static void PrintTo(HookCall call, std::ostream* out) {
    *out << (call == HookCall::AtNextFetch ? "at the next fetch" : "nested in an injection");
}
} // namespace sim

namespace {

class SimInjectedMark : public testing::TestWithParam<sim::HookCall> {};

TEST_P(SimInjectedMark, HookGetsTheExtraInformationWordUnchanged) {
    hooked.clear();
    sim::DeviceOptions options;
    options.hookCall = GetParam();
    Keystrand phone(options);
    phone.on([] {
        platform::Library library = platform::loadLibrary(hook::LibraryName);
        auto set = reinterpret_cast<platform::SetHookEntry>(platform::findEntry(library, hook::SetEntryName));
        ASSERT_NE(set(hook::LowLevelKeyboard, recordingHook, nullptr, 0), nullptr);
    });
    phone.on([] {
        platform::InputRecord records[2]{};
        records[0] = {hook::InputKeyboard, key::H, 0, key::PressFlags, 0, hook::OwnInjectionMark, {}};
        records[1] = {hook::InputKeyboard, key::H, 0, key::ReleaseFlags, 0, hook::OwnInjectionMark, {}};
        platform::injectInput(nullptr, 2, records, hook::InputRecordSize);
        platform::injectKeyEvent(nullptr, key::I, 0, key::PressFlags, hook::OwnInjectionMark);
        platform::injectKeyEvent(nullptr, key::I, 0, key::ReleaseFlags,
                                 0x12345678u); // another program's word
    });
    phone.device.pressKey(key::J); // the user's own key
    struct Seen {
        std::uint32_t code;
        std::uint32_t extra;
        bool injected;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (const platform::KeyRecord& r : hooked) {
        seen.push_back({r.keyCode, r.extraInfo, (r.flags & platform::keyRecordInjected) != 0});
    }
    const std::vector<Seen> expected{
        {.code = key::H, .extra = hook::OwnInjectionMark, .injected = true},
        {.code = key::H, .extra = hook::OwnInjectionMark, .injected = true},
        {.code = key::I, .extra = hook::OwnInjectionMark, .injected = true},
        {.code = key::I, .extra = 0x12345678u, .injected = true},
        {.code = key::J, .extra = 0, .injected = false},
        {.code = key::J, .extra = 0, .injected = false},
    };
    EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(Sim, SimInjectedMark,
                         testing::Values(sim::HookCall::AtNextFetch, sim::HookCall::NestedInInjection),
                         [](const testing::TestParamInfo<sim::HookCall>& info) {
                             return info.param == sim::HookCall::AtNextFetch ? "AtNextFetch"
                                                                             : "NestedInInjection";
                         });

} // namespace
