// Files through the phone's paths, the Start Menu as Windows' Start list shows it, and the names that
// Windows reserves.
#include "tests/e2e/port_tests.h"

#include <algorithm>

#include <shlobj.h>

namespace port_tests {
namespace {

PORT_CASE(phone_paths) {
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    std::wstring windowsDir = windows;
    std::wstring drive = windowsDir.substr(0, 2);
    struct Row {
        std::wstring phone;
        std::wstring desktop;
    };
    const Row rows[] = {
        {L"\\Windows\\notepad.exe", windowsDir + L"\\notepad.exe"},
        {L"\\windows", windowsDir},
        {L"\\Windows\\*.exe", windowsDir + L"\\*.exe"},
        {L"\\WindowsApps\\x.exe", drive + L"\\WindowsApps\\x.exe"},
        {L"\\users\\me\\AppData\\Roaming\\Keystrand\\a b.mac",
         drive + L"\\users\\me\\AppData\\Roaming\\Keystrand\\a b.mac"},
        {L"\\", drive + L"\\"},
        {L"C:\\already\\there", L"C:\\already\\there"},
        {L"\\\\server\\share\\x", L"\\\\server\\share\\x"},
        {L"relative\\x", L"relative\\x"},
    };
    for (const Row& row : rows) {
        wchar_t out[win32port::desktopPathCapacity];
        CHECK(win32port::desktopPath(row.phone, out));
        CHECK_TEXT(out, row.desktop);
    }
    std::wstring tooLong = L"\\" + std::wstring(win32port::desktopPathCapacity, L'x');
    wchar_t out[win32port::desktopPathCapacity];
    CHECK(!win32port::desktopPath(tooLong, out));

    wchar_t onDrive[64];
    lstrcpyW(onDrive, (drive + L"\\users\\me").c_str());
    win32port::phonePathInPlace(onDrive);
    CHECK_TEXT(onDrive, L"\\users\\me");
    wchar_t otherDrive[] = L"Q:\\elsewhere";
    win32port::phonePathInPlace(otherDrive);
    CHECK_TEXT(otherDrive, L"Q:\\elsewhere");

    // The special folders come as the phone has them, rooted, and name real folders.
    for (int folder : {shell::StartMenuFolder, shell::AppDataFolder}) {
        wchar_t path[file::PathCapacity] = {};
        CHECK(platform::specialFolderPath(nullptr, path, folder, false));
        CHECK(path[0] == L'\\' && path[1] != L'\\');
        wchar_t desktop[win32port::desktopPathCapacity];
        CHECK(win32port::desktopPath(path, desktop));
        DWORD attributes = GetFileAttributesW(desktop);
        CHECK(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    }
}

// Files through phone paths: create-new refuses an existing file with error 80, replace swaps in one step,
// a search yields neither "." nor "..", and folders come with the directory attribute.
PORT_CASE(files) {
    std::wstring folder = appDataPhonePath() + L"\\PortTest";
    platform::createFolder(folder.c_str());
    CHECK(writeText(folder + L"\\a.mac", "old"));
    CHECK(writeText(folder + L"\\a.tmp", "new"));
    platform::File again = platform::createFile((folder + L"\\a.mac").c_str(), file::WriteAccess, 0,
                                                file::CreateNew, file::NormalAttributes);
    CHECK(again == platform::invalidFile);
    CHECK(platform::lastError() == file::ErrorFileExists);
    CHECK(platform::replaceFile((folder + L"\\a.mac").c_str(), (folder + L"\\a.tmp").c_str()));
    CHECK(readText(folder + L"\\a.mac") == "new");
    CHECK(readText(folder + L"\\a.tmp") == "<missing>");
    CHECK(platform::replaceFile((folder + L"\\b.mac").c_str(),
                                (folder + L"\\a.mac").c_str())); // replaced missing
    CHECK(readText(folder + L"\\b.mac") == "new");
    platform::createFolder((folder + L"\\sub").c_str());

    std::vector<std::wstring> names;
    platform::FindData found{};
    platform::FileSearch search = platform::findFirstFile((folder + L"\\*").c_str(), &found);
    CHECK(search != nullptr);
    bool subIsFolder = false;
    for (bool more = search != nullptr; more; more = platform::findNextFile(search, &found)) {
        names.push_back(found.name);
        if (std::wstring(found.name) == L"sub") {
            subIsFolder = (found.attributes & file::DirectoryAttribute) != 0;
        }
    }
    platform::findClose(search);
    CHECK(names.size() == 2);
    for (const std::wstring& name : names) {
        CHECK(name != L"." && name != L"..");
    }
    CHECK(subIsFolder);
    // An empty folder has nothing to yield once "." and ".." are left out.
    CHECK(platform::findFirstFile((folder + L"\\sub\\*").c_str(), &found) == nullptr);
    CHECK(platform::findFirstFile((folder + L"\\*.none").c_str(), &found) == nullptr);

    CHECK(platform::deleteFile((folder + L"\\b.mac").c_str()));
    CHECK(!platform::deleteFile((folder + L"\\b.mac").c_str()));
    wchar_t desktop[win32port::desktopPathCapacity];
    win32port::desktopPath(folder + L"\\sub", desktop);
    RemoveDirectoryW(desktop);
    win32port::desktopPath(folder, desktop);
    RemoveDirectoryW(desktop);
}

// The Start Menu as Windows' Start list shows it: the user's Programs folder and all users' as one tree.
// An entry of both is listed once and found in the user's; hidden and system files are left out; a folder
// is entered whatever its read-only bit; a name that neither holds is made in the user's folder.
enum Side { user, shared };

struct Planted {
    Side side;
    const wchar_t* path;
    bool folder = false;
    DWORD attributes = 0;
};

const Planted startMenuTree[] = {
    {.side = user, .path = L"Mine.lnk"},
    {.side = user, .path = L"Both.lnk"},
    {.side = shared, .path = L"Both.lnk"},
    {.side = shared, .path = L"Theirs.lnk"},
    {.side = user, .path = L"desktop.ini", .attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
    {.side = user, .path = L"Hidden.lnk", .attributes = FILE_ATTRIBUTE_HIDDEN},
    {.side = shared, .path = L"System.lnk", .attributes = FILE_ATTRIBUTE_SYSTEM},
    {.side = user, .path = L"Tools", .folder = true, .attributes = FILE_ATTRIBUTE_READONLY},
    {.side = user, .path = L"Tools\\u.lnk"},
    {.side = shared, .path = L"Tools", .folder = true},
    {.side = shared, .path = L"Tools\\c.lnk"},
    {.side = shared, .path = L"Customised", .folder = true, .attributes = FILE_ATTRIBUTE_READONLY},
    {.side = shared,
     .path = L"Customised\\desktop.ini",
     .attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
    {.side = shared, .path = L"Customised\\s.lnk"},
};

// What a search of a folder below the user's programs yields, sorted; a folder as "name\".
const struct {
    const wchar_t* folder;
    const wchar_t* listed;
} startMenuListings[] = {
    {.folder = L"", .listed = L"Both.lnk Customised\\ Mine.lnk Theirs.lnk Tools\\"},
    {.folder = L"\\Tools", .listed = L"c.lnk u.lnk"},
    {.folder = L"\\Customised", .listed = L"s.lnk"},
};

// Where an entry's path, spelled below the user's programs, leads on the desktop.
const struct {
    const wchar_t* entry;
    Side foundIn;
} startMenuPlaces[] = {
    {.entry = L"Mine.lnk", .foundIn = user},     {.entry = L"Both.lnk", .foundIn = user},
    {.entry = L"Theirs.lnk", .foundIn = shared}, {.entry = L"Tools\\c.lnk", .foundIn = shared},
    {.entry = L"Tools\\u.lnk", .foundIn = user}, {.entry = L"Customised\\s.lnk", .foundIn = shared},
    {.entry = L"New.lnk", .foundIn = user},      {.entry = L"Nowhere\\New.lnk", .foundIn = user},
};

// A desktop search's entries as the port gives them: a folder with the directory bit alone, whatever else
// it carries, so that the system enters it; a file with its own bits.
const struct {
    DWORD desktop;
    std::uint32_t given;
} foundAttributes[] = {
    {.desktop = FILE_ATTRIBUTE_DIRECTORY, .given = file::DirectoryAttribute},
    {.desktop = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY, .given = file::DirectoryAttribute},
    {.desktop = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE |
                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED,
     .given = file::DirectoryAttribute},
    {.desktop = FILE_ATTRIBUTE_ARCHIVE, .given = FILE_ATTRIBUTE_ARCHIVE},
    {.desktop = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE,
     .given = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
};

std::wstring searchListing(const std::wstring& folder) {
    std::vector<std::wstring> names;
    platform::FindData found{};
    platform::FileSearch search = platform::findFirstFile((folder + L"\\*").c_str(), &found);
    for (bool more = search != nullptr; more; more = platform::findNextFile(search, &found)) {
        names.push_back(std::wstring(found.name) +
                        (found.attributes == file::DirectoryAttribute ? L"\\" : L""));
    }
    platform::findClose(search);
    std::sort(names.begin(), names.end());
    std::wstring listing;
    for (const std::wstring& name : names) {
        listing += (listing.empty() ? L"" : L" ") + name;
    }
    return listing;
}

PORT_CASE(start_menu) {
    wchar_t phoneRoot[file::PathCapacity] = {};
    CHECK(platform::specialFolderPath(nullptr, phoneRoot, shell::StartMenuFolder, false));
    wchar_t userPrograms[MAX_PATH] = {};
    wchar_t sharedPrograms[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, userPrograms);
    SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, sharedPrograms);
    // The phone's Start Menu is the user's Programs folder.
    wchar_t rootDesktop[win32port::desktopPathCapacity];
    CHECK(win32port::desktopPath(phoneRoot, rootDesktop));
    CHECK_TEXT(rootDesktop, userPrograms);

    const std::wstring test = L"\\PortStartMenu";
    const std::wstring sides[] = {userPrograms + test, sharedPrograms + test};
    for (const std::wstring& side : sides) {
        CreateDirectoryW(side.c_str(), nullptr);
    }
    for (const Planted& planted : startMenuTree) {
        std::wstring path = sides[planted.side] + L"\\" + planted.path;
        bool made = planted.folder ? CreateDirectoryW(path.c_str(), nullptr) != FALSE : writeText(path, "x");
        CHECK(made);
        if (planted.attributes != 0) {
            SetFileAttributesW(path.c_str(), planted.attributes);
            // Wine keeps no read-only bit on a folder (Windows does): the entries' table below has it.
            DWORD kept = planted.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
            DWORD got = GetFileAttributesW(path.c_str());
            if ((got & kept) != kept) {
                std::printf("  %s has attributes 0x%lx, not 0x%lx\n", narrow(path).c_str(), got,
                            planted.attributes);
                ++failures;
            }
        }
    }

    for (const auto& row : foundAttributes) {
        WIN32_FIND_DATAW entry{};
        entry.dwFileAttributes = row.desktop;
        lstrcpyW(entry.cFileName, L"Accessories");
        platform::FindData found{};
        win32port::toFindData(entry, &found);
        CHECK(found.attributes == row.given);
        CHECK_TEXT(found.name, L"Accessories");
    }

    const std::wstring phoneTest = phoneRoot + test;
    for (const auto& row : startMenuListings) {
        CHECK_TEXT(searchListing(phoneTest + row.folder), row.listed);
    }
    platform::FindData found{};
    CHECK(platform::findFirstFile((phoneTest + L"\\desktop.ini").c_str(), &found) == nullptr);
    platform::FileSearch one = platform::findFirstFile((phoneTest + L"\\Theirs.lnk").c_str(), &found);
    CHECK(one != nullptr && std::wstring(found.name) == L"Theirs.lnk");
    platform::findClose(one);

    for (const auto& row : startMenuPlaces) {
        wchar_t desktop[win32port::desktopPathCapacity];
        CHECK(win32port::desktopPath(phoneTest + L"\\" + row.entry, desktop));
        CHECK_TEXT(desktop, sides[row.foundIn] + L"\\" + row.entry);
    }
    // A shortcut that all users' programs hold reads back through the user's spelling.
    std::wstring sharedLink = sides[shared] + L"\\Notepad.lnk";
    CHECK(platform::createShortcut(sharedLink.c_str(), L"\\Windows\\notepad.exe"));
    wchar_t target[file::PathCapacity] = {};
    CHECK(platform::readShortcut((phoneTest + L"\\Notepad.lnk").c_str(), target));
    CHECK(lstrcmpiW(target, L"\\Windows\\notepad.exe") == 0);
    DeleteFileW(sharedLink.c_str());

    for (auto planted = std::rbegin(startMenuTree); planted != std::rend(startMenuTree); ++planted) {
        std::wstring path = sides[planted->side] + L"\\" + planted->path;
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        planted->folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
    }
    for (const std::wstring& side : sides) {
        CHECK(RemoveDirectoryW(side.c_str()));
    }
}

// What Windows takes for a device: its own device check, and the names its naming rules reserve beyond
// it (COM0, LPT0, CLOCK$ and the superscript digits). The part before the first dot, trailing blanks
// dropped, is what counts, whatever the case.
PORT_CASE(reserved_names) {
    struct Row {
        const wchar_t* name;
        bool reserved;
    };
    const Row rows[] = {
        {L"CON", true},        {L"con", true},        {L"Prn", true},       {L"aux", true},
        {L"nUL", true},        {L"COM1", true},       {L"com9", true},      {L"lpt1", true},
        {L"LPT9", true},       {L"con.b", true},      {L"CON  ", true},     {L"nul .txt", true},
        {L"CONIN$", true},     {L"conout$", true},    {L"CLOCK$", true},    {L"COM0", true},
        {L"lpt0", true},       {L"COM\u00b9", true},  {L"lpt\u00b2", true}, {L"COM\u00b3.mac", true},
        {L"Console", false},   {L"a.con", false},     {L"icon", false},     {L"lpt10", false},
        {L"COM\u00b4", false}, {L"COM\u0663", false}, {L"Demo", false},     {L"my macro", false},
        {L"CLOCK", false},     {L"...", false},
    };
    for (const Row& row : rows) {
        if (platform::isReservedName(row.name) != row.reserved) {
            std::printf("  %s: reserved %d, expected %d\n", narrow(row.name).c_str(), !row.reserved,
                        row.reserved);
            ++failures;
        }
    }
}

} // namespace
} // namespace port_tests
