// A key's identity on a PC keyboard beside its key code: the scan code and the extended bit, which a macro
// file does not hold and programs read (the dedicated arrows against the keypad's, right Ctrl against left).
#pragma once

#include "ports/win32/port.h"

namespace win32port {

struct KeyIdentity {
    WORD scanCode;
    bool extended;
};

// The identity that a keyboard gives the key code: a dedicated key for the codes that both a dedicated
// key and the keypad give (a file cannot say which; the dedicated key is the common case), the main
// Enter for Return, the left key of a pair for the codes that do not say which side.
KeyIdentity keyIdentity(WORD keyCode);

// The desktop's input record for a phone key record: its own scan code kept when it has one, the key's
// extended bit set whenever the key is an extended one.
void completeKeyIdentity(KEYBDINPUT& key);

} // namespace win32port
