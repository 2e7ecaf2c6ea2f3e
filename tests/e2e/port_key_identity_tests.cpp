// A key's identity as the injection gives it to the low-level hook: its scan code and extended bit, which a
// macro file does not keep.
#include "tests/e2e/port_tests.h"

namespace port_tests {
namespace {

struct IdentitySeen {
    DWORD keyCode;
    DWORD scanCode;
    bool extended;
};
std::vector<IdentitySeen> identitySeen;
constexpr ULONG_PTR identityMark = 0x1D1D;

LRESULT CALLBACK identityHook(int code, WPARAM message, LPARAM data) {
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    bool press = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    if (code == HC_ACTION && key->dwExtraInfo == identityMark && press) {
        identitySeen.push_back({key->vkCode, key->scanCode, (key->flags & LLKHF_EXTENDED) != 0});
    }
    return CallNextHookEx(nullptr, code, message, data);
}

// Each key injected through both injection services as a file gives it (no scan code, no extended bit)
// reaches the low-level hook as a keyboard's key would: the dedicated key for a code that the keypad
// shares, the right key of a pair for the right's code, the main Enter for Return. (The keypad's digits are
// left out: Wine reports them with scan code 0 whatever the injection gives.)
PORT_CASE(key_identity) {
    struct Row {
        const char* name;
        std::uint16_t keyCode;
        std::uint16_t scanInRecord = 0; // as loaded from a file
        DWORD scanCode;
        bool extended = false;
    };
    const Row rows[] = {
        {.name = "Left", .keyCode = VK_LEFT, .scanCode = 0x4B, .extended = true},
        {.name = "Down", .keyCode = VK_DOWN, .scanCode = 0x50, .extended = true},
        {.name = "Home", .keyCode = VK_HOME, .scanCode = 0x47, .extended = true},
        {.name = "Page Down", .keyCode = VK_NEXT, .scanCode = 0x51, .extended = true},
        {.name = "Delete", .keyCode = VK_DELETE, .scanCode = 0x53, .extended = true},
        {.name = "right Ctrl", .keyCode = VK_RCONTROL, .scanCode = 0x1D, .extended = true},
        {.name = "right Alt", .keyCode = VK_RMENU, .scanCode = 0x38, .extended = true},
        {.name = "Apps", .keyCode = VK_APPS, .scanCode = 0x5D, .extended = true},
        {.name = "Divide", .keyCode = VK_DIVIDE, .scanCode = 0x35, .extended = true},
        {.name = "Print Screen", .keyCode = VK_SNAPSHOT, .scanCode = 0x37, .extended = true},
        {.name = "Pause", .keyCode = VK_PAUSE, .scanCode = 0x45, .extended = false},
        {.name = "Return", .keyCode = VK_RETURN, .scanCode = 0x1C, .extended = false},
        {.name = "left Ctrl", .keyCode = VK_LCONTROL, .scanCode = 0x1D, .extended = false},
        {.name = "keypad *", .keyCode = VK_MULTIPLY, .scanCode = 0x37, .extended = false},
        {.name = "letter Q", .keyCode = 'Q', .scanCode = 0x10, .extended = false},
        {.name = "a record's own scan code is kept", .keyCode = 'Q', .scanInRecord = 0x2C, .scanCode = 0x2C},
    };
    HWND window = makeRecordingWindow();
    SetForegroundWindow(window);
    SetFocus(window);
    pump(100);
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, identityHook, GetModuleHandleW(nullptr), 0);
    CHECK(hook != nullptr);
    for (const Row& row : rows) {
        identitySeen.clear();
        platform::InputRecord records[2] = {};
        for (platform::InputRecord& r : records) {
            r.type = hook::InputKeyboard;
            r.keyCode = row.keyCode;
            r.scanCode = row.scanInRecord;
            r.extraInfo = identityMark;
        }
        records[1].flags = key::ReleaseFlags;
        platform::injectInput(nullptr, 2, records, hook::InputRecordSize);
        if (row.scanInRecord == 0 && row.keyCode < 256) {
            platform::injectKeyEvent(nullptr, static_cast<std::uint8_t>(row.keyCode), 0, key::PressFlags,
                                     identityMark);
            platform::injectKeyEvent(nullptr, static_cast<std::uint8_t>(row.keyCode), 0, key::ReleaseFlags,
                                     identityMark);
        }
        pump(60);
        std::size_t expected = row.scanInRecord == 0 ? 2 : 1;
        bool right = identitySeen.size() == expected;
        for (const IdentitySeen& seen : identitySeen) {
            right = right && seen.keyCode == row.keyCode && seen.scanCode == row.scanCode &&
                    seen.extended == row.extended;
        }
        if (!right) {
            std::printf("  %s: expected scan 0x%lX%s, the hook saw", row.name, row.scanCode,
                        row.extended ? " extended" : "");
            for (const IdentitySeen& seen : identitySeen) {
                std::printf(" [key %lu scan 0x%lX%s]", seen.keyCode, seen.scanCode,
                            seen.extended ? " extended" : "");
            }
            std::printf("\n");
            ++failures;
        }
    }
    UnhookWindowsHookEx(hook);
    DestroyWindow(window);
}

} // namespace
} // namespace port_tests
