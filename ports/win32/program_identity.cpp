// What a program file is, whatever its name: the version resource's original file name, and the file's
// identity on its volume.
#include "platform/services.h"
#include "ports/win32/port.h"

#include <memory>

namespace win32port {

bool originalFileName(const wchar_t* path, wchar_t* name) {
    DWORD unused = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &unused);
    std::unique_ptr<void, void (*)(void*)> block(size != 0 ? platform::allocate(size) : nullptr,
                                                 platform::release);
    if (block == nullptr || !GetFileVersionInfoW(path, 0, size, block.get())) {
        return false;
    }
    struct Translation {
        WORD language;
        WORD codePage;
    };
    void* found = nullptr;
    UINT bytes = 0;
    if (!VerQueryValueW(block.get(), L"\\VarFileInfo\\Translation", &found, &bytes)) {
        return false;
    }
    const auto* translations = static_cast<const Translation*>(found);
    for (UINT i = 0; i < bytes / sizeof(Translation); ++i) {
        wchar_t key[64];
        wsprintfW(key, L"\\StringFileInfo\\%04x%04x\\OriginalFilename", translations[i].language,
                  translations[i].codePage);
        void* value = nullptr;
        UINT length = 0;
        if (VerQueryValueW(block.get(), key, &value, &length) && length > 1) {
            lstrcpynW(name, static_cast<const wchar_t*>(value), MAX_PATH);
            return true;
        }
    }
    return false;
}

bool sameFile(const wchar_t* first, const wchar_t* second) {
    BY_HANDLE_FILE_INFORMATION one{};
    BY_HANDLE_FILE_INFORMATION other{};
    auto read = [](const wchar_t* path, BY_HANDLE_FILE_INFORMATION& info) {
        OwnedHandle file(CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
        return file && GetFileInformationByHandle(file.get(), &info) != FALSE;
    };
    return read(first, one) && read(second, other) &&
           one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

} // namespace win32port
