// The registry on Win32: the current user's hive, keys opened and never created.
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/win32/port.h"

namespace {

HKEY hiveKey(std::uint32_t hive) {
    return hive == registry::CurrentUser ? HKEY_CURRENT_USER : nullptr;
}

HKEY toKey(platform::RegistryKey key) {
    return reinterpret_cast<HKEY>(key);
}

} // namespace

namespace platform {

bool openRegistryKey(std::uint32_t hive, const wchar_t* path, RegistryKey* key) {
    HKEY root = hiveKey(hive);
    HKEY opened = nullptr;
    if (root == nullptr ||
        RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &opened) != ERROR_SUCCESS) {
        return false;
    }
    *key = reinterpret_cast<RegistryKey>(opened);
    return true;
}

bool queryRegistryValue(RegistryKey key, const wchar_t* name, std::uint32_t* type, void* data,
                        std::uint32_t* bytes) {
    DWORD valueType = 0;
    DWORD size = bytes != nullptr ? *bytes : 0;
    LSTATUS status = RegQueryValueExW(toKey(key), name, nullptr, &valueType, static_cast<BYTE*>(data), &size);
    if (type != nullptr) {
        *type = valueType;
    }
    if (bytes != nullptr) {
        *bytes = size;
    }
    return status == ERROR_SUCCESS;
}

bool setRegistryValue(RegistryKey key, const wchar_t* name, std::uint32_t type, const void* data,
                      std::uint32_t bytes) {
    return RegSetValueExW(toKey(key), name, 0, type, static_cast<const BYTE*>(data), bytes) == ERROR_SUCCESS;
}

void closeRegistryKey(RegistryKey key) {
    if (key != nullptr) {
        RegCloseKey(toKey(key));
    }
}

} // namespace platform
