// The settings key in the registry.
#include "tests/e2e/port_tests.h"

namespace port_tests {
namespace {

// The registry key is opened, never created; values go in and come back.
PORT_CASE(registry) {
    const wchar_t* testKey = L"Software\\Wendmoor\\KeystrandPortTest";
    // A key left by an interrupted run would make the first open succeed.
    RegDeleteKeyW(HKEY_CURRENT_USER, testKey);
    platform::RegistryKey key = nullptr;
    CHECK(!platform::openRegistryKey(registry::CurrentUser, testKey, &key));
    HKEY probe = nullptr;
    // Asks the registry directly, to show that the refused open left no key behind.
    CHECK(RegOpenKeyExW(HKEY_CURRENT_USER, testKey, 0, KEY_READ, &probe) != ERROR_SUCCESS);
    CHECK(!platform::openRegistryKey(0x80000002u, L"Software", &key)); // only the current user's hive

    HKEY made = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, testKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr);
    RegCloseKey(made);
    CHECK(platform::openRegistryKey(registry::CurrentUser, testKey, &key));
    const wchar_t value[] = L"C:\\a b\\x.mac";
    // The size is in bytes and includes the terminating null: 13 characters of two bytes make 26.
    CHECK(
        platform::setRegistryValue(key, registry::MacroFileValue, registry::StringType, value, sizeof value));
    std::uint32_t type = 0;
    std::uint32_t bytes = 0;
    // With no buffer the query gives only the type and the size needed.
    CHECK(platform::queryRegistryValue(key, registry::MacroFileValue, &type, nullptr, &bytes));
    CHECK(bytes == sizeof value && type == registry::StringType);
    wchar_t back[64] = {};
    // The count goes in as the buffer's capacity, 128 bytes, and must be set again because the
    // size query left 26 in it.
    bytes = sizeof back;
    CHECK(platform::queryRegistryValue(key, registry::MacroFileValue, &type, back, &bytes));
    CHECK_TEXT(back, value);
    CHECK(!platform::queryRegistryValue(key, L"Missing", &type, back, &bytes));
    platform::closeRegistryKey(key);
    RegDeleteKeyW(HKEY_CURRENT_USER, testKey);
}

} // namespace
} // namespace port_tests
