// The device's registry, special folders, shortcuts and default content.
#include "platform/services.h"
#include "tests/macro_builder.h"
#include "tests/storage_fixture.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t currentUser = 0x80000001u;
constexpr std::uint32_t classesRoot = 0x80000000u;

} // namespace

TEST_F(StorageTest, KeysAreOpenedNeverCreated) {
    platform::RegistryKey key{};
    EXPECT_FALSE(platform::openRegistryKey(currentUser, L"Software\\Wendmoor\\Keystrand", &key));
    EXPECT_FALSE(storage->keyExists(L"HKCU\\Software\\Wendmoor\\Keystrand"));
    storage->createKey(L"HKCU\\Software\\Wendmoor\\Keystrand");
    ASSERT_TRUE(platform::openRegistryKey(currentUser, L"software\\WENDMOOR\\keystrand", &key));
    platform::closeRegistryKey(key);
    EXPECT_FALSE(platform::openRegistryKey(0x12345678u, L"Software", &key));
}

TEST_F(StorageTest, StringValuesAreStoredAsUtf16AndKeptBetweenRuns) {
    storage->createKey(L"HKCU\\Software\\Wendmoor\\Keystrand");
    platform::RegistryKey key{};
    ASSERT_TRUE(platform::openRegistryKey(currentUser, L"Software\\Wendmoor\\Keystrand", &key));
    const wchar_t text[] = L"Demo.mac";
    ASSERT_TRUE(platform::setRegistryValue(key, L"MacroFile", 1, text, sizeof text));
    platform::closeRegistryKey(key);
    EXPECT_EQ(traced,
              std::vector<std::string>{"registry value set HKCU\\Software\\Wendmoor\\Keystrand MacroFile"});

    reopen();
    auto stored = storage->value(L"HKCU\\Software\\Wendmoor\\Keystrand", L"MacroFile");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->first, 1u);
    EXPECT_EQ(stored->second, sim::Storage::utf16Bytes(std::wstring(L"Demo.mac") + L'\0'));

    ASSERT_TRUE(platform::openRegistryKey(currentUser, L"Software\\Wendmoor\\Keystrand", &key));
    std::uint32_t type = 0;
    std::uint32_t bytes = 0;
    ASSERT_TRUE(platform::queryRegistryValue(key, L"macrofile", &type, nullptr, &bytes));
    EXPECT_EQ(bytes, sizeof text);
    std::vector<wchar_t> back(bytes / sizeof(wchar_t));
    std::uint32_t small = bytes - 1;
    EXPECT_FALSE(platform::queryRegistryValue(key, L"MacroFile", &type, back.data(), &small));
    EXPECT_EQ(small, bytes);
    ASSERT_TRUE(platform::queryRegistryValue(key, L"MacroFile", &type, back.data(), &bytes));
    EXPECT_EQ(std::wstring(back.data()), L"Demo.mac");
    EXPECT_FALSE(platform::queryRegistryValue(key, L"Other", &type, nullptr, &bytes));
    platform::closeRegistryKey(key);
}

TEST_F(StorageTest, AnOddStoredStringGivesItsLastByteAsALowByte) {
    storage->setValue(L"HKCU\\K", L"v", 1, {'a', 0, 'b'});
    platform::RegistryKey key{};
    ASSERT_TRUE(platform::openRegistryKey(currentUser, L"K", &key));
    std::uint32_t bytes = 0;
    ASSERT_TRUE(platform::queryRegistryValue(key, L"v", nullptr, nullptr, &bytes));
    EXPECT_EQ(bytes, 2 * sizeof(wchar_t));
    wchar_t data[2] = {};
    ASSERT_TRUE(platform::queryRegistryValue(key, L"v", nullptr, data, &bytes));
    EXPECT_EQ(data[0], L'a');
    EXPECT_EQ(data[1], L'b');
    platform::closeRegistryKey(key);
}

TEST_F(StorageTest, SpecialFoldersAndShortcuts) {
    wchar_t buffer[260];
    EXPECT_TRUE(platform::specialFolderPath(nullptr, buffer, 11, false));
    EXPECT_EQ(std::wstring(buffer), L"\\Windows\\Start Menu");
    EXPECT_FALSE(storage->exists(L"\\Windows\\Start Menu"));
    EXPECT_TRUE(platform::specialFolderPath(nullptr, buffer, 26, true));
    EXPECT_EQ(std::wstring(buffer), L"\\Application Data");
    EXPECT_TRUE(storage->isFolder(L"\\Application Data"));
    EXPECT_FALSE(platform::specialFolderPath(nullptr, buffer, 5, false));

    platform::createFolder(L"\\Menu");
    traced.clear();
    ASSERT_TRUE(
        platform::createShortcut(L"\\Menu\\Demo.lnk", L"\"\\Application Data\\Keystrand\\Demo.mac\""));
    EXPECT_EQ(storage->readAll(L"\\Menu\\Demo.lnk"),
              sim::Storage::utf16Bytes(L"38#\"\\Application Data\\Keystrand\\Demo.mac\""));
    EXPECT_EQ(storage->readShortcut(L"\\menu\\demo.lnk"), L"\"\\Application Data\\Keystrand\\Demo.mac\"");
    EXPECT_EQ(traced, std::vector<std::string>{"shortcut created \\Menu\\Demo.lnk"});
    EXPECT_FALSE(platform::createShortcut(L"\\Nowhere\\Demo.lnk", L"x"));
}

// A registry file that cannot be written whole keeps every key it held, and the value set fails: the
// injected fault, and a temporary file that the host cannot make (a folder in its place).
TEST_F(StorageTest, AValueThatCannotBeWrittenIsNotSetAndTheRegistryFileKeepsItsKeys) {
    storage->setValue(L"HKCR\\.mac\\Shell\\Open\\Command", L"", 1,
                      sim::Storage::utf16Bytes(std::wstring(L"keystrand.exe %1") + L'\0'));
    storage->createKey(L"HKCU\\Software\\Wendmoor\\Keystrand");
    const wchar_t first[] = L"First.mac";
    const wchar_t second[] = L"Second.mac";
    platform::RegistryKey key{};
    ASSERT_TRUE(platform::openRegistryKey(currentUser, L"Software\\Wendmoor\\Keystrand", &key));
    ASSERT_TRUE(platform::setRegistryValue(key, L"MacroFile", 1, first, sizeof first));
    auto kept = [&] { return storage->value(L"HKCU\\Software\\Wendmoor\\Keystrand", L"MacroFile"); };
    auto firstBytes = sim::Storage::utf16Bytes(std::wstring(first) + L'\0');
    traced.clear();

    storage->failNth(sim::Fault::RegistryWrite, 1);
    EXPECT_FALSE(platform::setRegistryValue(key, L"MacroFile", 1, second, sizeof second));
    EXPECT_TRUE(platform::setRegistryValue(key, L"Fresh", 4, "\1\0\0\0", 4)) << "only the one write fails";
    ASSERT_TRUE(kept().has_value());
    EXPECT_EQ(kept()->second, firstBytes) << "the old value stays in memory";

    std::filesystem::create_directory(folder / ".registry.new");
    EXPECT_FALSE(platform::setRegistryValue(key, L"MacroFile", 1, second, sizeof second));
    EXPECT_FALSE(platform::setRegistryValue(key, L"Other", 1, second, sizeof second));
    std::filesystem::remove(folder / ".registry.new");
    platform::closeRegistryKey(key);
    EXPECT_EQ(traced,
              std::vector<std::string>{"registry value set HKCU\\Software\\Wendmoor\\Keystrand Fresh"});

    reopen();
    ASSERT_TRUE(kept().has_value());
    EXPECT_EQ(kept()->second, firstBytes);
    EXPECT_FALSE(storage->value(L"HKCU\\Software\\Wendmoor\\Keystrand", L"Other").has_value());
    EXPECT_TRUE(storage->value(L"HKCU\\Software\\Wendmoor\\Keystrand", L"Fresh").has_value());
    EXPECT_TRUE(storage->value(L"HKCR\\.mac\\Shell\\Open\\Command", L"").has_value());
}

// A shortcut that does not fit on the disk is not made (nor is an old one changed), and the caller hears of
// it with the disk-full error.
TEST_F(StorageTest, AShortcutOnAFullDiskFailsAndLeavesNoFile) {
    platform::createFolder(L"\\Menu");
    ASSERT_TRUE(platform::createShortcut(L"\\Menu\\Old.lnk", L"\\Old.mac"));
    auto oldBytes = storage->readAll(L"\\Menu\\Old.lnk");
    traced.clear();
    storage->setDiskSpace(oldBytes->size() + 4);
    EXPECT_FALSE(platform::createShortcut(L"\\Menu\\Demo.lnk", L"\\Demo.mac"));
    EXPECT_EQ(platform::lastError(), 112u);
    EXPECT_FALSE(storage->exists(L"\\Menu\\Demo.lnk"));
    EXPECT_FALSE(platform::createShortcut(L"\\Menu\\Old.lnk", L"\\A much longer target.mac"));
    EXPECT_EQ(storage->readAll(L"\\Menu\\Old.lnk"), oldBytes);
    // A shorter target fits in the room the old file gives back.
    EXPECT_TRUE(platform::createShortcut(L"\\Menu\\Old.lnk", L"\\New.mac"));
    EXPECT_EQ(storage->readShortcut(L"\\Menu\\Old.lnk"), L"\\New.mac");
    storage->setDiskSpace(std::nullopt);
    EXPECT_EQ(traced, std::vector<std::string>{"shortcut created \\Menu\\Old.lnk"});
    EXPECT_EQ(searchEntries(L"\\Menu\\*").names, std::vector<std::wstring>{L"Old.lnk:128"});
}

TEST_F(StorageTest, TheDefaultDeviceHasProgramsShortcutsMacrosAndKeys) {
    storage->installDefaultContent();
    EXPECT_EQ(storage->readAll(L"\\Windows\\notes.exe"),
              (std::vector<std::uint8_t>{'s', 'i', 'm', '-', 'p', 'r', 'o', 'g', 'r', 'a', 'm', ':', 'n', 'o',
                                         't', 'e', 's'}));
    EXPECT_EQ(searchEntries(L"\\Windows\\*.exe").names,
              (std::vector<std::wstring>{L"calc.exe:128", L"calendar.exe:128", L"clock.exe:128",
                                         L"notes.exe:128", L"setup.exe:16", L"tasks.exe:128"}));
    EXPECT_EQ(searchEntries(L"\\Windows\\Start Menu\\*.*").names,
              (std::vector<std::wstring>{L"Accessories:16", L"Calculator.lnk:128", L"Calendar.lnk:128",
                                         L"Games:16", L"Greeting.lnk:128", L"Keystrand.lnk:128",
                                         L"Notes.lnk:128", L"Reply.lnk:128", L"Tasks.lnk:128", L"Tools:18"}));
    EXPECT_EQ(storage->readShortcut(L"\\Windows\\Start Menu\\Notes.lnk"), L"\\Windows\\notes.exe");
    EXPECT_EQ(storage->readShortcut(L"\\Windows\\Start Menu\\Games\\Cards\\Hearts.lnk"),
              L"\\Program Files\\Games\\hearts.exe");
    EXPECT_EQ(storage->readShortcut(L"\\Windows\\Start Menu\\Greeting.lnk"),
              L"\"\\Application Data\\Keystrand\\Greeting.mac\"");
    EXPECT_EQ(storage->readAll(L"\\Program Files\\Keystrand\\keystrand.exe"),
              (std::vector<std::uint8_t>{'s', 'i', 'm', '-', 'p', 'r', 'o', 'g', 'r', 'a', 'm',
                                         ':', 'k', 'e', 'y', 's', 't', 'r', 'a', 'n', 'd'}));
    auto macro = storage->readAll(L"\\Application Data\\Keystrand\\Greeting.mac");
    ASSERT_TRUE(macro.has_value());
    // Greeting types hi into Notes.
    EXPECT_EQ(*macro, sim::Storage::utf16Bytes(
                          macros::intoNotes().at(400).type(L"hi", {.heldMs = 80, .gapMs = 220}).text()));
    EXPECT_TRUE(storage->keyExists(L"HKCU\\Software\\Wendmoor\\Keystrand"));
    auto command = storage->value(L"HKCR\\.mac\\Shell\\Open\\Command", L"");
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->first, 1u);
    EXPECT_EQ(
        command->second,
        sim::Storage::utf16Bytes(std::wstring(L"\"\\Program Files\\Keystrand\\keystrand.exe\" %1") + L'\0'));
    platform::RegistryKey key{};
    EXPECT_TRUE(platform::openRegistryKey(classesRoot, L".mac\\Shell\\Open\\Command", &key));
    platform::closeRegistryKey(key);

    // The hidden bit of Tools survives a new run over the same folder.
    reopen();
    EXPECT_EQ(storage->attributes(L"\\Windows\\Start Menu\\Tools"), 18u);
}

// Every change that the registry's file keeps is undone when the file cannot be written (as on a full disk):
// the caller hears of it, and neither the registry in memory nor the file on disk changes.
struct UnkeptChange {
    const char* name;
    std::function<bool(sim::Storage&)> change;
    std::function<void(const sim::Storage&)> expectUnchanged;
    std::uint32_t error = 0; // what a file call leaves as the last error
};

void PrintTo(const UnkeptChange& change, std::ostream* out) {
    *out << change.name;
}

class RegistryOnAFullDisk : public StorageTest, public ::testing::WithParamInterface<UnkeptChange> {};

const std::wstring keystrandKey = L"HKCU\\Software\\Wendmoor\\Keystrand";

const UnkeptChange unkeptChanges[] = {
    {.name = "CreateKey",
     .change = [](sim::Storage& s) { return s.createKey(L"HKCU\\Software\\Other\\Deeper"); },
     .expectUnchanged =
         [](const sim::Storage& s) {
             EXPECT_FALSE(s.keyExists(L"HKCU\\Software\\Other"));
             EXPECT_FALSE(s.keyExists(L"HKCU\\Software\\Other\\Deeper"));
         }},
    {.name = "RemoveKey",
     .change = [](sim::Storage& s) { return s.removeKey(L"HKCU\\Software\\Wendmoor"); },
     .expectUnchanged =
         [](const sim::Storage& s) {
             EXPECT_TRUE(s.keyExists(L"HKCU\\Software\\Wendmoor"));
             EXPECT_TRUE(s.value(keystrandKey, L"MacroFile").has_value());
         }},
    {.name = "SetValue",
     .change =
         [](sim::Storage& s) {
             return s.setValue(keystrandKey, L"MacroFile", 1,
                               sim::Storage::utf16Bytes(std::wstring(L"Second.mac") + L'\0'));
         },
     .expectUnchanged =
         [](const sim::Storage& s) {
             EXPECT_EQ(s.value(keystrandKey, L"MacroFile")->second,
                       sim::Storage::utf16Bytes(std::wstring(L"First.mac") + L'\0'));
         }},
    {.name = "SetValueInANewKey",
     .change =
         [](sim::Storage& s) {
             return s.setValue(L"HKCU\\New", L"v", 4, {1, 0, 0, 0});
         },
     .expectUnchanged = [](const sim::Storage& s) { EXPECT_FALSE(s.keyExists(L"HKCU\\New")); }},
    {.name = "SetAttributes",
     .change = [](sim::Storage& s) { return s.setExtraAttributes(L"\\Hidden.mac", 0); },
     .expectUnchanged = [](const sim::Storage& s) { EXPECT_EQ(s.attributes(L"\\Hidden.mac"), 2u); }},
    {.name = "DeleteAFileWithAttributes",
     .change = [](sim::Storage&) { return platform::deleteFile(L"\\Hidden.mac"); },
     .expectUnchanged =
         [](const sim::Storage& s) {
             EXPECT_EQ(s.attributes(L"\\Hidden.mac"), 2u) << "the file stays, with its bits";
         },
     .error = 112},
    {.name = "ReplaceWithAFileWithAttributes",
     .change = [](sim::Storage&) { return platform::replaceFile(L"\\Plain.mac", L"\\Hidden.mac"); },
     .expectUnchanged =
         [](const sim::Storage& s) {
             EXPECT_EQ(s.attributes(L"\\Hidden.mac"), 2u);
             EXPECT_EQ(s.readAll(L"\\Plain.mac"), (std::vector<std::uint8_t>{'p'}));
         },
     .error = 112},
};

TEST_P(RegistryOnAFullDisk, AChangeThatCannotBeKeptIsNotMade) {
    ASSERT_TRUE(storage->setValue(keystrandKey, L"MacroFile", 1,
                                  sim::Storage::utf16Bytes(std::wstring(L"First.mac") + L'\0')));
    storage->writeAll(L"\\Hidden.mac", {'h'});
    storage->writeAll(L"\\Plain.mac", {'p'});
    ASSERT_TRUE(storage->setExtraAttributes(L"\\Hidden.mac", 2));
    auto fileBefore = storage->readAll(L"\\.registry");
    ASSERT_FALSE(fileBefore.has_value()) << "the registry's file is out of the device's reach";
    std::ifstream in(folder / ".registry", std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(kept.empty());
    traced.clear();

    storage->failNth(sim::Fault::RegistryWrite, 1);
    EXPECT_FALSE(GetParam().change(*storage));
    if (GetParam().error != 0) {
        EXPECT_EQ(platform::lastError(), GetParam().error);
    }
    GetParam().expectUnchanged(*storage);
    EXPECT_TRUE(traced.empty());

    std::ifstream after(folder / ".registry", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), kept);
    reopen();
    GetParam().expectUnchanged(*storage);
    // With room again the same change is made.
    EXPECT_TRUE(GetParam().change(*storage));
}

INSTANTIATE_TEST_SUITE_P(Changes, RegistryOnAFullDisk, ::testing::ValuesIn(unkeptChanges),
                         [](const auto& info) { return std::string(info.param.name); });
