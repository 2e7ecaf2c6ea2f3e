// Scan codes and extended bits of injected keys.
#include "ports/win32/key_identity.h"

namespace {

// The keys that a PC keyboard sends with the 0xE0 prefix or that Windows reports as extended (Num Lock),
// Pause, whose layout mapping gives the Ctrl half of its sequence, and the keypad's digits, which some
// layouts leave unmapped since Num Lock decides their code: their scan codes in set 1. These do
// not depend on the layout, which maps positions to characters, and none of these keys makes one.
struct FixedKey {
    WORD keyCode;
    WORD scanCode;
    bool extended;
};
constexpr FixedKey fixedKeys[] = {
    {VK_CANCEL, 0x46, true},                          // Break: Ctrl with Pause
    {VK_PAUSE, 0x45, false},  {VK_PRIOR, 0x49, true}, // Page Up
    {VK_NEXT, 0x51, true},                            // Page Down
    {VK_END, 0x4F, true},     {VK_HOME, 0x47, true},     {VK_LEFT, 0x4B, true},     {VK_UP, 0x48, true},
    {VK_RIGHT, 0x4D, true},   {VK_DOWN, 0x50, true},     {VK_SNAPSHOT, 0x37, true}, // Print Screen
    {VK_INSERT, 0x52, true},  {VK_DELETE, 0x53, true},   {VK_LWIN, 0x5B, true},     {VK_RWIN, 0x5C, true},
    {VK_APPS, 0x5D, true},    {VK_DIVIDE, 0x35, true},                           // the keypad's slash
    {VK_NUMLOCK, 0x45, true}, {VK_RCONTROL, 0x1D, true}, {VK_RMENU, 0x38, true}, // right Alt
};

constexpr UINT prefixExtended = 0xE0;

} // namespace

namespace win32port {

KeyIdentity keyIdentity(WORD keyCode) {
    for (const FixedKey& key : fixedKeys) {
        if (key.keyCode == keyCode) {
            return {key.scanCode, key.extended};
        }
    }
    // The rest from the user's layout. Where the system knows the extended form, it gives the prefix too
    // (the browser and media keys); where it does not, the plain scan code serves.
    UINT scan = MapVirtualKeyW(keyCode, MAPVK_VK_TO_VSC_EX);
    if (scan == 0) {
        scan = MapVirtualKeyW(keyCode, MAPVK_VK_TO_VSC);
    }
    return {static_cast<WORD>(scan & 0xFF), (scan >> 8) == prefixExtended};
}

void completeKeyIdentity(KEYBDINPUT& key) {
    if ((key.dwFlags & (KEYEVENTF_UNICODE | KEYEVENTF_SCANCODE)) != 0) {
        return; // the record names its key by something else than its key code
    }
    KeyIdentity identity = keyIdentity(key.wVk);
    if (key.wScan == 0) {
        key.wScan = identity.scanCode;
    }
    if (identity.extended) {
        key.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    }
}

} // namespace win32port
