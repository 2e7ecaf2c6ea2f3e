// The file lister: which entries of the three places reach a list box, under which names, and which one is
// selected afterwards.
#include "library/file_lister.h"
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/device.h"
#include "ports/sim/storage.h"
#include "shell/app_state.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::wstring>;

struct Listed {
    Names entries;
    int selection;
    int count;
};

sim::DeviceOptions emptyDevice() {
    sim::DeviceOptions options;
    options.installDefaultContent = false;
    return options;
}

void writeFiles(sim::Device& device, std::initializer_list<const wchar_t*> paths) {
    for (const wchar_t* path : paths) {
        device.storage().writeAll(path, {'x'});
    }
}

// A list box of the running program that keeps the order in which names are added.
platform::Window newListBox() {
    return platform::createWindow(0, controlclass::Listbox, nullptr, style::MacroList, 4, 4, 100, 20,
                                  appState.mainWindow, control::MacroList, appState.instance, nullptr);
}

// Lists the place into a new list box of a Keystrand program on the device.
Listed listPlace(sim::Device& device, ListLocation location) {
    int program = device.startKeystrand(L"");
    platform::Window list = nullptr;
    int count = -1;
    EXPECT_TRUE(device.runOn(program, [&] {
        list = newListBox();
        count = fillFileList(appState.mainWindow, list, location);
    }));
    sim::WindowInfo info = device.describe(list);
    return {info.entries, info.selection, count};
}

struct PlaceCase {
    const char* name;
    ListLocation location;
    Names entries; // in the order the folder search yields them
    int selection;
};
void PrintTo(const PlaceCase& c, std::ostream* out) {
    *out << c.name;
}

class DefaultDevice : public testing::TestWithParam<PlaceCase> {};

// The default device has sub-folders in every place: only the Start Menu's plain ones are entered, and a
// Start Menu folder that is also hidden (Tools) is an entry of its own. In \Windows a folder named setup.exe
// is skipped and Fonts\fontview.exe is never reached.
TEST_P(DefaultDevice, ListsThePlaceByRelativeNamesAndSelectsTheMiddle) {
    const PlaceCase& c = GetParam();
    sim::Device device;
    Listed listed = listPlace(device, c.location);
    EXPECT_EQ(listed.entries, c.entries);
    EXPECT_EQ(listed.count, static_cast<int>(c.entries.size()));
    EXPECT_EQ(listed.selection, c.selection);
}

INSTANTIATE_TEST_SUITE_P(Lister, DefaultDevice,
                         testing::Values(PlaceCase{.name = "StartMenu",
                                                   .location = StartMenu,
                                                   .entries = {L"Accessories\\Clock.lnk", L"Calculator.lnk",
                                                               L"Calendar.lnk", L"Games\\Cards\\Hearts.lnk",
                                                               L"Games\\Solitaire.lnk", L"Greeting.lnk",
                                                               L"Keystrand.lnk", L"Notes.lnk", L"Reply.lnk",
                                                               L"Tasks.lnk", L"Tools"},
                                                   .selection = 5},
                                         PlaceCase{.name = "Windows",
                                                   .location = WindowsFolder,
                                                   .entries = {L"calc.exe", L"calendar.exe", L"clock.exe",
                                                               L"notes.exe", L"tasks.exe"},
                                                   .selection = 2},
                                         PlaceCase{.name = "Macros",
                                                   .location = MacroFolder,
                                                   .entries = {L"Greeting.mac", L"Reply.mac"},
                                                   .selection = 1}),
                         [](const testing::TestParamInfo<PlaceCase>& info) { return info.param.name; });

TEST(Lister, NamesEntriesBelowTheStartMenuRelativeToIt) {
    sim::Device device(emptyDevice());
    writeFiles(device, {L"\\Windows\\Start Menu\\Help.lnk", L"\\Windows\\Start Menu\\Games\\Chess.lnk",
                        L"\\Windows\\Start Menu\\Games\\Cards\\Solitaire.lnk"});
    Listed listed = listPlace(device, StartMenu);
    // Depth first: a sub-folder's entries come where the search meets the sub-folder.
    EXPECT_EQ(listed.entries, (Names{L"Games\\Cards\\Solitaire.lnk", L"Games\\Chess.lnk", L"Help.lnk"}));
    EXPECT_EQ(listed.selection, 1);
}

TEST(Lister, SkipsMacroSubFoldersUnlessTheyCarryAnotherAttribute) {
    sim::Device device(emptyDevice());
    writeFiles(device,
               {L"\\Application Data\\Keystrand\\Demo.mac", L"\\Application Data\\Keystrand\\Old.mac\\x.mac",
                L"\\Application Data\\Keystrand\\Kept.mac\\y.mac"});
    device.storage().setExtraAttributes(L"\\Application Data\\Keystrand\\Kept.mac", 2);
    Listed listed = listPlace(device, MacroFolder);
    EXPECT_EQ(listed.entries, (Names{L"Demo.mac", L"Kept.mac"}));
    EXPECT_EQ(listed.count, 2);
}

// How many macros there are decides the selection: count / 2, nothing for none.
class Selection : public testing::TestWithParam<int> {};

TEST_P(Selection, IsTheMiddleEntryRoundedDown) {
    int macros = GetParam();
    sim::Device device(emptyDevice());
    // A file that is no macro keeps the folder there even without macros.
    writeFiles(device, {L"\\Application Data\\Keystrand\\notes.txt"});
    for (int i = 0; i < macros; ++i) {
        std::wstring path = L"\\Application Data\\Keystrand\\m" + std::to_wstring(i) + L".mac";
        device.storage().writeAll(path, {'x'});
    }
    Listed listed = listPlace(device, MacroFolder);
    EXPECT_EQ(listed.count, macros);
    EXPECT_EQ(static_cast<int>(listed.entries.size()), macros);
    EXPECT_EQ(listed.selection, macros == 0 ? -1 : macros / 2);
}

INSTANTIATE_TEST_SUITE_P(Lister, Selection, testing::Values(0, 1, 2, 5));

TEST(Lister, FindsNothingWhereThereIsNoMacroFolder) {
    sim::Device device(emptyDevice());
    Listed listed = listPlace(device, MacroFolder);
    EXPECT_EQ(listed.count, 0);
    EXPECT_TRUE(listed.entries.empty());
    EXPECT_EQ(listed.selection, -1);
}

// What the list box receives: one add per name, then one selection.
TEST(Lister, AddsEachNameThenSelectsOnce) {
    sim::Device device;
    int program = device.startKeystrand(L"");
    platform::Window list = nullptr;
    device.runOn(program, [&] { list = newListBox(); });
    device.startMessageLog(list);
    device.runOn(program, [&] { fillFileList(appState.mainWindow, list, WindowsFolder); });
    std::vector<std::pair<std::uint32_t, platform::WParam>> seen;
    for (const sim::ReceivedMessage& received : device.takeMessageLog()) {
        if (received.window == list) {
            seen.emplace_back(received.message, received.first);
        }
    }
    std::vector<std::pair<std::uint32_t, platform::WParam>> expected = {
        {msg::ListAddString, 0}, {msg::ListAddString, 0}, {msg::ListAddString, 0},
        {msg::ListAddString, 0}, {msg::ListAddString, 0}, {msg::ListSetSelection, 2}};
    EXPECT_EQ(seen, expected);
}

// A folder listed on its own gets names relative to the root that its depth implies.
TEST(Lister, NamesASubFolderListingRelativeToItsRoot) {
    sim::Device device;
    int program = device.startKeystrand(L"");
    platform::Window list = nullptr;
    int count = -1;
    device.runOn(program, [&] {
        list = newListBox();
        count = listFolder(L"\\Windows\\Start Menu\\Games", StartMenu, list, 1);
    });
    EXPECT_EQ(count, 2);
    EXPECT_EQ(device.describe(list).entries, (Names{L"Games\\Cards\\Hearts.lnk", L"Games\\Solitaire.lnk"}));
}

struct MemoryCase {
    const char* name;
    std::uint64_t failingAllocation; // counted from the start of the listing
    Names entries;
    int selection;
};
void PrintTo(const MemoryCase& c, std::ostream* out) {
    *out << c.name;
}

class OutOfMemory : public testing::TestWithParam<MemoryCase> {};

// Allocations: the root (1), the Start Menu's own level (2), then one per sub-folder entered in search
// order: Accessories (3), Games (4), Games\Cards (5).
TEST_P(OutOfMemory, LosesOnlyTheLevelThatHadNoBufferAndLeaksNothing) {
    const MemoryCase& c = GetParam();
    sim::Device device;
    int program = device.startKeystrand(L"");
    platform::Window list = nullptr;
    int count = -1;
    std::size_t blocksBefore = 0;
    device.runOn(program, [&] {
        list = newListBox();
        blocksBefore = device.heap().stats().blocksInUse;
        device.storage().failNth(sim::Fault::Allocation, c.failingAllocation);
        count = fillFileList(appState.mainWindow, list, StartMenu);
        device.storage().failNth(sim::Fault::Allocation, 0);
    });
    sim::WindowInfo info = device.describe(list);
    EXPECT_EQ(info.entries, c.entries);
    EXPECT_EQ(count, static_cast<int>(c.entries.size()));
    EXPECT_EQ(info.selection, c.selection);
    EXPECT_EQ(device.heap().stats().blocksInUse, blocksBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Lister, OutOfMemory,
    testing::Values(MemoryCase{.name = "Root", .failingAllocation = 1, .entries = {}, .selection = -1},
                    MemoryCase{
                        .name = "StartMenuLevel", .failingAllocation = 2, .entries = {}, .selection = -1},
                    MemoryCase{.name = "Accessories",
                               .failingAllocation = 3,
                               .entries = {L"Calculator.lnk", L"Calendar.lnk", L"Games\\Cards\\Hearts.lnk",
                                           L"Games\\Solitaire.lnk", L"Greeting.lnk", L"Keystrand.lnk",
                                           L"Notes.lnk", L"Reply.lnk", L"Tasks.lnk", L"Tools"},
                               .selection = 5},
                    MemoryCase{.name = "Cards",
                               .failingAllocation = 5,
                               .entries = {L"Accessories\\Clock.lnk", L"Calculator.lnk", L"Calendar.lnk",
                                           L"Games\\Solitaire.lnk", L"Greeting.lnk", L"Keystrand.lnk",
                                           L"Notes.lnk", L"Reply.lnk", L"Tasks.lnk", L"Tools"},
                               .selection = 5}),
    [](const testing::TestParamInfo<MemoryCase>& info) { return info.param.name; });

} // namespace
