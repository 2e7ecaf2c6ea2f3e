// Files and folders on Win32, with the phone's paths, the Start Menu's programs as Windows' Start list shows
// them, and the names that Windows reserves.
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/win32/port.h"

#include <shlobj.h>

namespace {

using namespace win32port;

constexpr std::wstring_view windowsRoot = L"\\Windows";

bool startsWithFolder(std::wstring_view path, std::wstring_view folder) {
    if (path.size() < folder.size()) {
        return false;
    }
    if (CompareStringOrdinal(path.data(), static_cast<int>(folder.size()), folder.data(),
                             static_cast<int>(folder.size()), TRUE) != CSTR_EQUAL) {
        return false;
    }
    return path.size() == folder.size() || path[folder.size()] == L'\\';
}

bool append(std::span<wchar_t> out, std::size_t& length, std::wstring_view text) {
    if (length + text.size() + 1 > out.size()) {
        return false;
    }
    for (wchar_t c : text) {
        out[length++] = c;
    }
    out[length] = 0;
    return true;
}

std::wstring_view windowsFolder(wchar_t (&buffer)[MAX_PATH]) {
    UINT length = GetWindowsDirectoryW(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    return std::wstring_view(buffer, length);
}

HANDLE toHandle(platform::File file) {
    return reinterpret_cast<HANDLE>(file);
}

bool isDotEntry(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// The phone's search never yields a folder itself or its parent; an ordinary listing on the desktop
// leaves out hidden and system files too, such as the desktop.ini of a customised folder.
bool isListed(const WIN32_FIND_DATAW& entry) {
    return !isDotEntry(entry.cFileName) &&
           (entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}

bool hasWildcard(std::wstring_view path) {
    return path.find_first_of(L"*?") != std::wstring_view::npos;
}

bool exists(const wchar_t* path) {
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// The phone's path spelled out on the desktop, with no regard to what is there.
bool spelledOut(std::wstring_view phonePath, std::span<wchar_t> out) {
    std::size_t length = 0;
    if (out.empty()) {
        return false;
    }
    out[0] = 0;
    bool rooted =
        !phonePath.empty() && phonePath[0] == L'\\' && (phonePath.size() < 2 || phonePath[1] != L'\\');
    if (!rooted) {
        return append(out, length, phonePath);
    }
    wchar_t windows[MAX_PATH];
    std::wstring_view windowsPath = windowsFolder(windows);
    if (windowsPath.size() < 2) {
        return false;
    }
    if (startsWithFolder(phonePath, windowsRoot)) {
        return append(out, length, windowsPath) &&
               append(out, length,
                      std::wstring_view(phonePath.data() + windowsRoot.size(),
                                        phonePath.size() - windowsRoot.size()));
    }
    return append(out, length, std::wstring_view(windowsPath.data(), 2)) && append(out, length, phonePath);
}

// For a desktop path below the user's Start Menu programs, the same place among all users' programs: the
// two folders that Windows' Start list shows as one. False for any other path.
bool sharedTwin(std::wstring_view path, std::span<wchar_t> twin) {
    wchar_t user[MAX_PATH];
    wchar_t shared[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, user))) {
        return false;
    }
    std::wstring_view userPrograms(user);
    if (userPrograms.empty() || path.size() <= userPrograms.size() || !startsWithFolder(path, userPrograms) ||
        FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, shared))) {
        return false;
    }
    std::size_t length = 0;
    twin[0] = 0;
    return append(twin, length, shared) &&
           append(twin, length,
                  std::wstring_view(path.data() + userPrograms.size(), path.size() - userPrograms.size()));
}

// One search of the port: a search below the user's Start Menu programs goes through the user's folder,
// then through all users' for the names that the user's does not hold.
struct Search {
    HANDLE handle;
    bool inShared;
    wchar_t userFolder[desktopPathCapacity];
    wchar_t sharedPattern[desktopPathCapacity]; // empty: one folder only
};

// The next entry of either folder, listed or not.
bool fetchEntry(Search& search, WIN32_FIND_DATAW& entry) {
    if (search.handle != INVALID_HANDLE_VALUE && FindNextFileW(search.handle, &entry)) {
        return true;
    }
    if (search.inShared || search.sharedPattern[0] == 0) {
        return false;
    }
    if (search.handle != INVALID_HANDLE_VALUE) {
        FindClose(search.handle);
    }
    search.inShared = true;
    search.handle = FindFirstFileW(search.sharedPattern, &entry);
    return search.handle != INVALID_HANDLE_VALUE;
}

// The user's folder has an entry of this name, which the search yielded already (or left out, hidden).
bool userHolds(const Search& search, const wchar_t* name) {
    wchar_t path[desktopPathCapacity];
    std::size_t length = 0;
    path[0] = 0;
    return append(path, length, search.userFolder) && append(path, length, L"\\") &&
           append(path, length, name) && exists(path);
}

// The next entry to yield; fetched says that entry holds one not yet looked at.
bool nextListed(Search& search, WIN32_FIND_DATAW& entry, bool fetched) {
    for (;; fetched = false) {
        if (!fetched && !fetchEntry(search, entry)) {
            return false;
        }
        if (isListed(entry) && !(search.inShared && userHolds(search, entry.cFileName))) {
            return true;
        }
    }
}

void endSearch(Search* search) {
    if (search->handle != INVALID_HANDLE_VALUE) {
        FindClose(search->handle);
    }
    platform::release(search);
}

} // namespace

namespace win32port {

bool desktopPath(std::wstring_view phonePath, std::span<wchar_t> out) {
    if (!spelledOut(phonePath, out)) {
        return false;
    }
    // An entry that only all users' programs hold is found there; a name that neither folder holds stays
    // the user's, so that what is made goes to the user's own folder.
    wchar_t twin[desktopPathCapacity];
    std::wstring_view path(out.data());
    if (hasWildcard(path) || !sharedTwin(path, twin) || exists(out.data()) || !exists(twin)) {
        return true;
    }
    std::size_t length = 0;
    return append(out, length, twin);
}

void toFindData(const WIN32_FIND_DATAW& entry, platform::FindData* found) {
    // The system enters a folder whose attributes are the directory bit alone. Windows does not honour
    // the read-only bit on a folder; it marks a customised one, as many of the Start Menu's are.
    bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    found->attributes = folder ? file::DirectoryAttribute : entry.dwFileAttributes;
    lstrcpynW(found->name, entry.cFileName, file::PathCapacity);
}

void phonePathInPlace(std::span<wchar_t> path) {
    wchar_t windows[MAX_PATH];
    std::wstring_view windowsPath = windowsFolder(windows);
    if (windowsPath.size() < 3 || path.size() < 3) {
        return;
    }
    bool onWindowsDrive =
        CompareStringOrdinal(path.data(), 2, windowsPath.data(), 2, TRUE) == CSTR_EQUAL && path[2] == L'\\';
    if (!onWindowsDrive) {
        return;
    }
    std::size_t i = 0;
    for (; i + 2 < path.size() && path[i + 2] != 0; ++i) {
        path[i] = path[i + 2];
    }
    path[i] = 0;
}

} // namespace win32port

namespace platform {

File createFile(const wchar_t* path, std::uint32_t access, std::uint32_t shareMode, std::uint32_t disposition,
                std::uint32_t attributes) {
    wchar_t desktop[desktopPathCapacity];
    if (path == nullptr || !desktopPath(path, desktop)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return invalidFile;
    }
    HANDLE handle = CreateFileW(desktop, access, shareMode, nullptr, disposition, attributes, nullptr);
    return handle == INVALID_HANDLE_VALUE ? invalidFile : reinterpret_cast<File>(handle);
}

std::uint32_t lastError() {
    return GetLastError();
}

bool setFilePosition(File file, std::int64_t distance, std::uint32_t method) {
    LARGE_INTEGER move{};
    move.QuadPart = distance;
    return SetFilePointerEx(toHandle(file), move, nullptr, method) != FALSE;
}

bool fileSize(File file, std::uint64_t* size) {
    LARGE_INTEGER desktop{};
    if (!GetFileSizeEx(toHandle(file), &desktop)) {
        return false;
    }
    *size = static_cast<std::uint64_t>(desktop.QuadPart);
    return true;
}

bool readFile(File file, void* buffer, std::uint32_t bytes, std::uint32_t* bytesRead) {
    DWORD done = 0;
    BOOL ok = ReadFile(toHandle(file), buffer, bytes, &done, nullptr);
    if (bytesRead != nullptr) {
        *bytesRead = done;
    }
    return ok != FALSE;
}

bool writeFile(File file, const void* data, std::uint32_t bytes, std::uint32_t* bytesWritten) {
    DWORD done = 0;
    BOOL ok = WriteFile(toHandle(file), data, bytes, &done, nullptr);
    if (bytesWritten != nullptr) {
        *bytesWritten = done;
    }
    return ok != FALSE;
}

bool closeFile(File file) {
    return file != invalidFile && CloseHandle(toHandle(file)) != FALSE;
}

bool createFolder(const wchar_t* path) {
    wchar_t desktop[desktopPathCapacity];
    return path != nullptr && desktopPath(path, desktop) && CreateDirectoryW(desktop, nullptr) != FALSE;
}

bool deleteFile(const wchar_t* path) {
    wchar_t desktop[desktopPathCapacity];
    return path != nullptr && desktopPath(path, desktop) && DeleteFileW(desktop) != FALSE;
}

bool replaceFile(const wchar_t* replaced, const wchar_t* replacement) {
    wchar_t from[desktopPathCapacity];
    wchar_t to[desktopPathCapacity];
    if (replaced == nullptr || replacement == nullptr || !desktopPath(replacement, from) ||
        !desktopPath(replaced, to)) {
        return false;
    }
    return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

FileSearch findFirstFile(const wchar_t* pattern, FindData* found) {
    wchar_t desktop[desktopPathCapacity];
    if (pattern == nullptr || !spelledOut(pattern, desktop)) {
        return nullptr;
    }
    auto* search = static_cast<Search*>(allocate(sizeof(Search)));
    if (search == nullptr) {
        return nullptr;
    }
    if (sharedTwin(desktop, search->sharedPattern)) {
        std::wstring_view path(desktop);
        std::size_t length = 0;
        append(search->userFolder, length, std::wstring_view(desktop, path.rfind(L'\\')));
    } else {
        search->sharedPattern[0] = 0;
    }
    WIN32_FIND_DATAW entry{};
    search->handle = FindFirstFileW(desktop, &entry);
    if (!nextListed(*search, entry, search->handle != INVALID_HANDLE_VALUE)) {
        endSearch(search);
        return nullptr;
    }
    toFindData(entry, found);
    return reinterpret_cast<FileSearch>(search);
}

bool findNextFile(FileSearch search, FindData* found) {
    WIN32_FIND_DATAW entry{};
    if (search == nullptr || !nextListed(*reinterpret_cast<Search*>(search), entry, false)) {
        return false;
    }
    toFindData(entry, found);
    return true;
}

void findClose(FileSearch search) {
    if (search != nullptr) {
        endSearch(reinterpret_cast<Search*>(search));
    }
}

} // namespace platform

namespace {

// The stem of a file name: what comes before its first dot, without the blanks that Windows drops from its
// end. (No substr: its exception would pull the library's throwing machinery into the program.)
std::wstring_view nameStem(std::wstring_view name) {
    std::size_t length = 0;
    while (length < name.size() && name[length] != L'.') {
        ++length;
    }
    while (length > 0 && name[length - 1] == L' ') {
        --length;
    }
    return std::wstring_view(name.data(), length);
}

bool sameText(std::wstring_view left, std::wstring_view right) {
    return left.size() == right.size() &&
           CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

// The names that Windows' naming rules reserve beyond what its device check maps on every version: COM and
// LPT with 0 or a Latin-1 superscript digit, which Windows counts as digits, and CLOCK$.
bool namedInNamingRules(std::wstring_view stem) {
    constexpr std::wstring_view digits = L"0123456789\u00b9\u00b2\u00b3";
    std::wstring_view device(stem.data(), stem.size() < 3 ? stem.size() : 3);
    if (stem.size() == 4 && (sameText(device, L"COM") || sameText(device, L"LPT"))) {
        return digits.find(stem[3]) != std::wstring_view::npos;
    }
    return sameText(stem, L"CLOCK$");
}

} // namespace

namespace platform {

bool isReservedName(const wchar_t* name) {
    if (name == nullptr) {
        return false;
    }
    // Windows' own test of what a path maps to a device (CON, NUL, COM1, CONIN$, ... in its version's set).
    using DeviceNameCheck = ULONG(WINAPI*)(const wchar_t*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto check = ntdll != nullptr ? reinterpret_cast<DeviceNameCheck>(reinterpret_cast<void*>(
                                        GetProcAddress(ntdll, "RtlIsDosDeviceName_U")))
                                  : nullptr;
    if (check != nullptr && check(name) != 0) {
        return true;
    }
    return namedInNamingRules(nameStem(name));
}

} // namespace platform
