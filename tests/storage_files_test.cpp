// The device's memory, files, folders and file search.
#include "platform/services.h"
#include "tests/storage_fixture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t readAccess = 0x80000000u;
constexpr std::uint32_t writeAccess = 0x40000000u;

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// Every entry of a search, as "name:attributes"; a search that found something ends on "no more files".
std::vector<std::wstring> search(const wchar_t* pattern) {
    SearchResult result = searchEntries(pattern);
    if (result.endError) {
        EXPECT_EQ(*result.endError, 18u);
    }
    return result.names;
}

bool writeText(platform::File file, std::string_view text) {
    std::uint32_t written = 0;
    return platform::writeFile(file, text.data(), static_cast<std::uint32_t>(text.size()), &written) &&
           written == text.size();
}

} // namespace

TEST_F(StorageTest, MemoryIsCountedAndTheNthAllocationFails) {
    sim::HeapStats before = heap.stats();
    void* record = platform::allocate(32);
    void* text = platform::allocate(10);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(std::all_of(static_cast<unsigned char*>(record), static_cast<unsigned char*>(record) + 32,
                            [](unsigned char b) { return b == 0; }));
    sim::HeapStats during = heap.stats();
    EXPECT_EQ(during.bytesInUse - before.bytesInUse, 42u);
    EXPECT_EQ(during.blocksInUse - before.blocksInUse, 2u);
    EXPECT_EQ(during.blockBytesInUse - before.blockBytesInUse, 48u + 32u);
    EXPECT_EQ(during.allocations - before.allocations, 2u);

    storage->failNth(sim::Fault::Allocation, 2);
    void* first = platform::allocate(8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(platform::allocate(8), nullptr);
    void* third = platform::allocate(8);
    EXPECT_NE(third, nullptr);
    for (void* block : {record, text, first, third}) {
        platform::release(block);
    }
    platform::release(nullptr);
    sim::HeapStats after = heap.stats();
    EXPECT_EQ(after.bytesInUse, before.bytesInUse);
    EXPECT_EQ(after.blocksInUse, before.blocksInUse);
    EXPECT_EQ(after.blockBytesInUse, before.blockBytesInUse);
    EXPECT_GE(after.peakBytesInUse, 58u);
    EXPECT_EQ(after.allocations - before.allocations, 4u); // the failed one is not counted
}

TEST_F(StorageTest, CreateFileFollowsItsDisposition) {
    ASSERT_TRUE(platform::createFolder(L"\\Docs"));
    platform::File file = platform::createFile(L"\\Docs\\a.txt", writeAccess, 0, 1, 0x80);
    ASSERT_NE(file, platform::invalidFile);
    EXPECT_TRUE(writeText(file, "hello"));
    EXPECT_TRUE(platform::closeFile(file));

    // Create-new on an existing name, in any case: error 80, the file untouched.
    EXPECT_EQ(platform::createFile(L"\\DOCS\\A.TXT", writeAccess, 0, 1, 0x80), platform::invalidFile);
    EXPECT_EQ(platform::lastError(), 80u);
    EXPECT_EQ(storage->readAll(L"\\docs\\a.txt"), bytesOf("hello"));

    // Create-always empties it.
    file = platform::createFile(L"\\Docs\\A.txt", writeAccess, 0, 2, 0x80);
    ASSERT_NE(file, platform::invalidFile);
    EXPECT_TRUE(writeText(file, "hi"));
    platform::closeFile(file);
    EXPECT_EQ(storage->readAll(L"\\Docs\\a.txt"), bytesOf("hi"));
    // The host keeps the case the file was made with.
    EXPECT_TRUE(std::filesystem::exists(folder / "Docs" / "a.txt"));

    EXPECT_EQ(platform::createFile(L"\\Docs\\missing.txt", readAccess, 0, 3, 0x80), platform::invalidFile);
    EXPECT_EQ(platform::lastError(), 2u);
    EXPECT_EQ(platform::createFile(L"\\Nowhere\\b.txt", writeAccess, 0, 1, 0x80), platform::invalidFile);
    EXPECT_EQ(platform::lastError(), 3u);
    EXPECT_EQ(platform::createFile(L"\\Docs", readAccess, 0, 3, 0x80), platform::invalidFile);
    EXPECT_EQ(platform::lastError(), 5u);
}

TEST_F(StorageTest, PathsThatCannotNameAnythingFail) {
    std::wstring tooLong = L"\\" + std::wstring(259, L'x');
    const std::vector<std::wstring> paths = {L"relative.txt",   L"",
                                             L"\\Docs\\",       L"\\\\a.txt",
                                             L"\\a\\..\\b.txt", L"\\.\\b.txt",
                                             L"\\a?.txt",       L"\\a*.txt",
                                             L"\\a:b",          L"\\a|b",
                                             L"\\a\"b",         L"\\a<b",
                                             L"\\a/b",          L"\\trailing.",
                                             L"\\blank ",       tooLong,
                                             L"\\.registry",    L"\\.REGISTRY.new"};
    for (const std::wstring& path : paths) {
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        EXPECT_EQ(platform::createFile(path.c_str(), writeAccess, 0, 2, 0x80), platform::invalidFile);
        EXPECT_NE(platform::lastError(), 0u);
        EXPECT_FALSE(platform::createFolder(path.c_str()));
    }
    // Nothing but the registry's own file was made on the host.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename().string().rfind(".registry", 0), 0u) << entry.path();
    }
}

TEST_F(StorageTest, ReadWriteSeekAndSize) {
    platform::File file = platform::createFile(L"\\f.bin", readAccess | writeAccess, 0, 1, 0x80);
    ASSERT_NE(file, platform::invalidFile);
    EXPECT_TRUE(writeText(file, "abcdef"));
    std::uint64_t size = 0;
    EXPECT_TRUE(platform::fileSize(file, &size));
    EXPECT_EQ(size, 6u);
    EXPECT_TRUE(platform::setFilePosition(file, 2, 0));
    char buffer[8] = {};
    std::uint32_t got = 0;
    EXPECT_TRUE(platform::readFile(file, buffer, 8, &got));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buffer, got), "cdef");
    EXPECT_TRUE(platform::readFile(file, buffer, 8, &got)); // at the end: nothing, not a failure
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(platform::closeFile(file));
    EXPECT_FALSE(platform::closeFile(file));
    EXPECT_EQ(platform::lastError(), 6u);

    // A handle opened for reading cannot write, and the other way round.
    file = platform::createFile(L"\\f.bin", readAccess, 0, 3, 0x80);
    EXPECT_FALSE(writeText(file, "x"));
    EXPECT_EQ(platform::lastError(), 5u);
    platform::closeFile(file);
    file = platform::createFile(L"\\f.bin", writeAccess, 0, 3, 0x80);
    EXPECT_FALSE(platform::readFile(file, buffer, 1, &got));
    platform::closeFile(file);
}

TEST_F(StorageTest, NoSharingKeepsOthersOut) {
    platform::File file = platform::createFile(L"\\s.txt", writeAccess, 0, 1, 0x80);
    ASSERT_NE(file, platform::invalidFile);
    EXPECT_EQ(platform::createFile(L"\\S.TXT", readAccess, 0, 3, 0x80), platform::invalidFile);
    EXPECT_EQ(platform::lastError(), 32u);
    EXPECT_FALSE(platform::deleteFile(L"\\s.txt"));
    EXPECT_EQ(platform::lastError(), 32u);
    platform::closeFile(file);
    EXPECT_TRUE(platform::deleteFile(L"\\s.txt"));
    EXPECT_FALSE(storage->exists(L"\\s.txt"));
    EXPECT_FALSE(platform::deleteFile(L"\\s.txt"));
    EXPECT_EQ(platform::lastError(), 2u);
}

TEST_F(StorageTest, AFullDiskTakesWhatFitsAndFails) {
    storage->writeAll(L"\\old.txt", bytesOf("0123456789"));
    storage->setDiskSpace(14);
    platform::File file = platform::createFile(L"\\new.txt", writeAccess, 0, 1, 0x80);
    ASSERT_NE(file, platform::invalidFile);
    EXPECT_TRUE(writeText(file, "ab"));
    std::uint32_t written = 99;
    EXPECT_FALSE(platform::writeFile(file, "cdef", 4, &written));
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(platform::lastError(), 112u);
    EXPECT_FALSE(platform::writeFile(file, "g", 1, &written));
    EXPECT_EQ(written, 0u);
    platform::closeFile(file);
    EXPECT_EQ(storage->readAll(L"\\new.txt"), bytesOf("abcd"));
    storage->setDiskSpace(std::nullopt);

    file = platform::createFile(L"\\new.txt", writeAccess, 0, 3, 0x80);
    storage->failNth(sim::Fault::FileWrite, 1);
    EXPECT_FALSE(platform::writeFile(file, "x", 1, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(platform::writeFile(file, "x", 1, &written));
    platform::closeFile(file);
}

TEST_F(StorageTest, ReplaceFilePutsTheNewFileInPlaceInOneStep) {
    storage->writeAll(L"\\Keep\\Demo.mac", bytesOf("old"));
    storage->writeAll(L"\\Keep\\Demo.mac.new", bytesOf("new"));
    EXPECT_TRUE(platform::replaceFile(L"\\keep\\demo.mac", L"\\Keep\\Demo.mac.new"));
    EXPECT_EQ(storage->readAll(L"\\Keep\\Demo.mac"), bytesOf("new"));
    EXPECT_FALSE(storage->exists(L"\\Keep\\Demo.mac.new"));
    // The replaced file keeps its host name.
    EXPECT_TRUE(std::filesystem::exists(folder / "Keep" / "Demo.mac"));

    // A missing replaced file is no obstacle; a missing replacement is.
    storage->writeAll(L"\\Keep\\b.tmp", bytesOf("b"));
    EXPECT_TRUE(platform::replaceFile(L"\\Keep\\b.mac", L"\\Keep\\b.tmp"));
    EXPECT_EQ(storage->readAll(L"\\Keep\\b.mac"), bytesOf("b"));
    EXPECT_FALSE(platform::replaceFile(L"\\Keep\\b.mac", L"\\Keep\\none.tmp"));
    EXPECT_EQ(platform::lastError(), 2u);
    EXPECT_EQ(storage->readAll(L"\\Keep\\b.mac"), bytesOf("b"));
}

TEST_F(StorageTest, SearchMatchesWildcardsWithoutRegardToCase) {
    storage->writeAll(L"\\W\\notes.exe", {});
    storage->writeAll(L"\\W\\Calc.EXE", {});
    storage->writeAll(L"\\W\\readme.txt", {});
    storage->writeAll(L"\\W\\noext", {});
    storage->writeAll(L"\\W\\Sub\\inner.exe", {});
    ASSERT_TRUE(platform::createFolder(L"\\W\\setup.exe"));
    ASSERT_TRUE(platform::createFolder(L"\\W\\Hidden"));
    storage->setExtraAttributes(L"\\w\\hidden", 2);

    EXPECT_EQ(search(L"\\w\\*.exe"),
              (std::vector<std::wstring>{L"Calc.EXE:128", L"notes.exe:128", L"setup.exe:16"}));
    EXPECT_EQ(search(L"\\W\\*.*"),
              (std::vector<std::wstring>{L"Calc.EXE:128", L"Hidden:18", L"noext:128", L"notes.exe:128",
                                         L"readme.txt:128", L"setup.exe:16", L"Sub:16"}));
    EXPECT_EQ(search(L"\\W\\?o*"), (std::vector<std::wstring>{L"noext:128", L"notes.exe:128"}));
    EXPECT_EQ(search(L"\\W\\*.mac"), std::vector<std::wstring>{});
    EXPECT_EQ(platform::lastError(), 2u);
    EXPECT_EQ(search(L"\\Missing\\*.*"), std::vector<std::wstring>{});
    EXPECT_EQ(platform::lastError(), 3u);
    // The root lists the device's entries, never the registry's file.
    EXPECT_EQ(search(L"\\*"), std::vector<std::wstring>{L"W:16"});
}

TEST_F(StorageTest, TraceLinesNameWhatChanged) {
    platform::createFolder(L"\\T");
    platform::File file = platform::createFile(L"\\T\\a.mac", writeAccess, 0, 1, 0x80);
    writeText(file, "abc");
    platform::closeFile(file);
    file = platform::createFile(L"\\T\\b.tmp", writeAccess, 0, 1, 0x80);
    platform::closeFile(file);
    platform::replaceFile(L"\\T\\a.mac", L"\\T\\b.tmp");
    platform::deleteFile(L"\\T\\a.mac");
    EXPECT_EQ(traced, (std::vector<std::string>{"folder created \\T", "file written \\T\\a.mac 3 bytes",
                                                "file written \\T\\b.tmp 0 bytes", "file replaced \\T\\a.mac",
                                                "file deleted \\T\\a.mac"}));
}

TEST_F(StorageTest, InjectedFaultsFailOnceAtTheNthOperation) {
    storage->failNth(sim::Fault::FolderCreate, 1);
    EXPECT_FALSE(platform::createFolder(L"\\A"));
    EXPECT_TRUE(platform::createFolder(L"\\A"));
    EXPECT_FALSE(platform::createFolder(L"\\A"));
    EXPECT_EQ(platform::lastError(), 183u);
    std::uint64_t creates = storage->operationCount(sim::Fault::FileCreate);
    storage->failNth(sim::Fault::FileCreate, 2);
    platform::File first = platform::createFile(L"\\A\\1", writeAccess, 0, 1, 0x80);
    EXPECT_NE(first, platform::invalidFile);
    EXPECT_EQ(platform::createFile(L"\\A\\2", writeAccess, 0, 1, 0x80), platform::invalidFile);
    EXPECT_NE(platform::lastError(), 80u);
    EXPECT_EQ(storage->operationCount(sim::Fault::FileCreate), creates + 2);
    platform::closeFile(first);
    storage->writeAll(L"\\A\\r", {});
    storage->failNth(sim::Fault::FileReplace, 1);
    EXPECT_FALSE(platform::replaceFile(L"\\A\\1", L"\\A\\r"));
    storage->failNth(sim::Fault::FileDelete, 1);
    EXPECT_FALSE(platform::deleteFile(L"\\A\\r"));
    EXPECT_TRUE(storage->exists(L"\\A\\r"));
}

// Which calls count an operation of their kind: a call whose arguments or handle are refused counts nothing,
// one that goes on to fail on its path still counts, so a test's nth operation is the same on every run.
TEST_F(StorageTest, AnOperationIsCountedOnceItsArgumentsAndHandlePass) {
    platform::File reading = platform::createFile(L"\\r.txt", readAccess, 7, 2, 0x80);
    platform::File writing = platform::createFile(L"\\w.txt", writeAccess, 7, 2, 0x80);
    ASSERT_NE(reading, platform::invalidFile);
    ASSERT_NE(writing, platform::invalidFile);
    auto stranger = reinterpret_cast<platform::File>(static_cast<std::uintptr_t>(0x1234));
    std::uint32_t written = 0;
    struct Case {
        const char* call;
        sim::Fault kind;
        std::function<bool()> run;
        std::uint64_t counted;
        std::uint32_t error; // the call fails with it
    };
    const std::vector<Case> cases = {
        {.call = "create without a path",
         .kind = sim::Fault::FileCreate,
         .run =
             [] { return platform::createFile(nullptr, writeAccess, 0, 2, 0x80) != platform::invalidFile; },
         .counted = 0,
         .error = 87},
        {.call = "create on a relative path",
         .kind = sim::Fault::FileCreate,
         .run =
             [] { return platform::createFile(L"a.txt", writeAccess, 0, 2, 0x80) != platform::invalidFile; },
         .counted = 1,
         .error = 123},
        {.call = "create in a missing folder",
         .kind = sim::Fault::FileCreate,
         .run =
             [] {
                 return platform::createFile(L"\\No\\a.txt", writeAccess, 0, 1, 0x80) !=
                        platform::invalidFile;
             },
         .counted = 1,
         .error = 3},
        {.call = "write through a read handle",
         .kind = sim::Fault::FileWrite,
         .run = [&] { return platform::writeFile(reading, "x", 1, &written); },
         .counted = 0,
         .error = 5},
        {.call = "write through no open file",
         .kind = sim::Fault::FileWrite,
         .run = [&] { return platform::writeFile(stranger, "x", 1, &written); },
         .counted = 0,
         .error = 6},
        {.call = "write from no data",
         .kind = sim::Fault::FileWrite,
         .run = [&] { return platform::writeFile(writing, nullptr, 1, &written); },
         .counted = 0,
         .error = 5},
        {.call = "close no open file",
         .kind = sim::Fault::FileClose,
         .run = [&] { return platform::closeFile(stranger); },
         .counted = 0,
         .error = 6},
        {.call = "folder without a path",
         .kind = sim::Fault::FolderCreate,
         .run = [] { return platform::createFolder(nullptr); },
         .counted = 0,
         .error = 87},
        {.call = "folder that exists",
         .kind = sim::Fault::FolderCreate,
         .run = [] { return platform::createFolder(L"\\"); },
         .counted = 1,
         .error = 183},
        {.call = "delete without a path",
         .kind = sim::Fault::FileDelete,
         .run = [] { return platform::deleteFile(nullptr); },
         .counted = 0,
         .error = 87},
        {.call = "delete a missing file",
         .kind = sim::Fault::FileDelete,
         .run = [] { return platform::deleteFile(L"\\none"); },
         .counted = 1,
         .error = 2},
        {.call = "replace by nothing",
         .kind = sim::Fault::FileReplace,
         .run = [] { return platform::replaceFile(L"\\w.txt", nullptr); },
         .counted = 0,
         .error = 87},
        {.call = "replace by a missing file",
         .kind = sim::Fault::FileReplace,
         .run = [] { return platform::replaceFile(L"\\w.txt", L"\\none"); },
         .counted = 1,
         .error = 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        std::uint64_t before = storage->operationCount(c.kind);
        EXPECT_FALSE(c.run());
        EXPECT_EQ(platform::lastError(), c.error);
        EXPECT_EQ(storage->operationCount(c.kind) - before, c.counted);
    }
    platform::closeFile(reading);
    platform::closeFile(writing);
}

// A close that fails still lets the handle and its file go, and the write is traced as on any close.
TEST_F(StorageTest, AFailedCloseStillLetsTheFileGo) {
    platform::File file = platform::createFile(L"\\c.txt", writeAccess, 0, 1, 0x80);
    ASSERT_NE(file, platform::invalidFile);
    EXPECT_TRUE(writeText(file, "abc"));
    storage->failNth(sim::Fault::FileClose, 1);
    EXPECT_FALSE(platform::closeFile(file));
    EXPECT_EQ(platform::lastError(), 6u);
    EXPECT_EQ(traced, (std::vector<std::string>{"file written \\c.txt 3 bytes"}));
    std::uint64_t closes = storage->operationCount(sim::Fault::FileClose);
    EXPECT_FALSE(platform::closeFile(file)); // gone: refused before it is counted
    EXPECT_EQ(storage->operationCount(sim::Fault::FileClose), closes);
    // Nothing holds the file any more, though it was opened without sharing.
    platform::File again = platform::createFile(L"\\c.txt", readAccess, 0, 3, 0x80);
    EXPECT_NE(again, platform::invalidFile);
    platform::closeFile(again);
    EXPECT_TRUE(platform::deleteFile(L"\\c.txt"));
}
