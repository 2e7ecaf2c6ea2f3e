// Files and folders on Win32, with the phone's paths, and the names that Windows reserves.
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/win32/port.h"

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

void toFindData(const WIN32_FIND_DATAW& desktop, platform::FindData* found) {
    found->attributes = desktop.dwFileAttributes;
    lstrcpynW(found->name, desktop.cFileName, file::PathCapacity);
}

} // namespace

namespace win32port {

bool desktopPath(std::wstring_view phonePath, std::span<wchar_t> out) {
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
    if (pattern == nullptr || !desktopPath(pattern, desktop)) {
        return nullptr;
    }
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileW(desktop, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    // The phone's search never yields a folder itself or its parent.
    while (isDotEntry(entry.cFileName)) {
        if (!FindNextFileW(search, &entry)) {
            FindClose(search);
            return nullptr;
        }
    }
    toFindData(entry, found);
    return reinterpret_cast<FileSearch>(search);
}

bool findNextFile(FileSearch search, FindData* found) {
    WIN32_FIND_DATAW entry{};
    do {
        if (!FindNextFileW(reinterpret_cast<HANDLE>(search), &entry)) {
            return false;
        }
    } while (isDotEntry(entry.cFileName));
    toFindData(entry, found);
    return true;
}

void findClose(FileSearch search) {
    if (search != nullptr) {
        FindClose(reinterpret_cast<HANDLE>(search));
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
