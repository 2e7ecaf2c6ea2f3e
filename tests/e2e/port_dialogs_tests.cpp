// Modal dialogs: the phone shell's keys in the dialog's loop, compared with expected tables, and a dialog
// that comes up behind another program.
#include "tests/e2e/port_tests.h"

namespace port_tests {
namespace {

const WPARAM selectionChanged = MAKEWPARAM(testListId, LBN_SELCHANGE);

// Back with the override, the spinner right three times and left once, then OK: Back comes as the shell's
// hot key, each turn of the spinner as the list's notice, the soft key as a sent command; the owner's
// posted message is delivered while the dialog is open.
const sequence::Expected dialogKeysWithOverride[] = {
    {WM_INITDIALOG, Sent},
    {ownerPosted, Posted | First | Second, 7, 8},
    {WM_HOTKEY, Sent | First | Second, 0, MAKELPARAM(0, VK_ESCAPE)},
    {WM_COMMAND, Sent | First, selectionChanged},
    {WM_COMMAND, Sent | First, selectionChanged},
    {WM_COMMAND, Sent | First, selectionChanged},
    {WM_COMMAND, Sent | First, selectionChanged},
    {WM_COMMAND, Sent | First | Second, MAKEWPARAM(cmd::Ok, 0), 0},
};

// Back without the override is no hot key and does not cancel: the spinner's turn comes before the soft
// key's Cancel.
const sequence::Expected dialogBackIgnored[] = {
    {WM_INITDIALOG, Sent},
    {WM_COMMAND, Sent | First, selectionChanged},
    {WM_COMMAND, Sent | First | Second, MAKEWPARAM(cmd::Cancel, 0), 0},
};

// Back, the spinner and the soft keys inside a modal dialog, with the owner's posted message delivered
// while the dialog is open.
PORT_CASE(dialog_keys) {
    HWND owner = makeRecordingWindow();
    CHECK(owner != nullptr);
    controls = DialogControls{};
    controls.overrideBack = true;
    received.clear();
    // Queued before the run; the dialog's controls exist by the time the loop fetches them.
    PostMessageW(owner, ownerPosted, 7, 8);
    struct Starter {
        static void CALLBACK queue(HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            SendMessageW(controls.edit, EM_SETSEL, 3, 3);
            SetFocus(controls.edit);
            queueKey(controls.edit, VK_ESCAPE);
            queueKey(controls.list, VK_RIGHT);
            queueKey(controls.list, VK_RIGHT);
            queueKey(controls.list, VK_RIGHT);
            queueKey(controls.list, VK_LEFT);
            queueKey(controls.edit, VK_F1);
        }
    };
    SetTimer(nullptr, 0, 50, Starter::queue);
    platform::Result result = runTestDialog(owner);
    CHECK(result == 40 + static_cast<platform::Result>(cmd::Ok));
    expectSequence(dialogKeysWithOverride, "dialog keys with the Back override");
    DestroyWindow(owner);
}

// What the keys leave in the controls: Back deleted the character before the caret; the spinner wrapped
// right past the end and back left over the start.
PORT_CASE(dialog_controls) {
    HWND owner = makeRecordingWindow();
    controls = DialogControls{};
    controls.overrideBack = true;
    static std::wstring editText;
    static LRESULT selection = -1;
    struct Starter {
        static void CALLBACK queue(HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            SendMessageW(controls.edit, EM_SETSEL, 2, 2);
            SetFocus(controls.edit);
            queueKey(controls.edit, VK_ESCAPE);
            for (UINT key : {VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_LEFT}) {
                queueKey(controls.list, key);
                PostMessageW(controls.list, WM_NULL, 0, 0);
            }
            SetTimer(nullptr, 0, 200, finish);
        }
        static void CALLBACK finish(HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            editText = windowText(controls.edit);
            selection = SendMessageW(controls.list, LB_GETCURSEL, 0, 0);
            queueKey(controls.edit, VK_F2);
        }
    };
    SetTimer(nullptr, 0, 50, Starter::queue);
    platform::Result result = runTestDialog(owner);
    CHECK(result == 40 + static_cast<platform::Result>(cmd::Cancel));
    CHECK_TEXT(editText, L"ac");
    // one -> two -> three -> one (wrapped) -> three (wrapped back)
    CHECK(selection == 2);
    DestroyWindow(owner);
}

// Without the override, Back in a dialog reaches neither the dialog as a hot key nor the desktop's Cancel.
PORT_CASE(dialog_back_without_override) {
    HWND owner = makeRecordingWindow();
    controls = DialogControls{};
    controls.overrideBack = false;
    received.clear();
    struct Starter {
        static void CALLBACK queue(HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            SetFocus(controls.list);
            queueKey(controls.list, VK_ESCAPE);
            queueKey(controls.list, VK_RIGHT);
            queueKey(controls.list, VK_F2);
        }
    };
    SetTimer(nullptr, 0, 50, Starter::queue);
    platform::Result result = runTestDialog(owner);
    CHECK(result == 40 + static_cast<platform::Result>(cmd::Cancel));
    expectSequence(dialogBackIgnored, "Back without the override");
    DestroyWindow(owner);
}

// ---- a dialog that comes to the front

struct FrontSeen {
    bool inFront;
    bool nameBoxFocused;
    bool taskbarButton;
};
FrontSeen frontSeen;

// The dialog comes to the front with its name box focused, even when it reached the switch with the focus
// on none of its controls, so that what the user types at once lands there. With its owner hidden (the save
// dialog after a recording) it has a taskbar button of its own, which a refused switch flashes.
PORT_CASE(dialog_in_front) {
    struct Row {
        const char* name;
        bool ownerHidden;
        bool focusLost;
    };
    const Row rows[] = {
        {.name = "owner shown", .ownerHidden = false, .focusLost = false},
        {.name = "owner hidden", .ownerHidden = true, .focusLost = false},
        {.name = "the focus off its controls as it shows", .ownerHidden = true, .focusLost = true},
    };
    // One owner for every row: under Wine without a window manager each hide waits for the display.
    HWND owner = makeRecordingWindow();
    for (const Row& row : rows) {
        if ((IsWindowVisible(owner) != FALSE) == row.ownerHidden) {
            ShowWindow(owner, row.ownerHidden ? SW_HIDE : SW_SHOW);
        }
        controls = DialogControls{};
        controls.loseFocusOnShow = row.focusLost;
        frontSeen = FrontSeen{};
        struct Look {
            static void CALLBACK inspect(HWND, UINT, UINT_PTR id, DWORD) {
                KillTimer(nullptr, id);
                HWND dialog = GetParent(controls.edit);
                frontSeen = {GetForegroundWindow() == dialog, GetFocus() == controls.edit,
                             (GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0};
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmd::Cancel, 0), 0);
            }
        };
        SetTimer(nullptr, 0, 300, Look::inspect);
        runTestDialog(owner);
        if (!frontSeen.inFront || !frontSeen.nameBoxFocused || frontSeen.taskbarButton != row.ownerHidden) {
            std::printf("  %s: in front %d, name box focused %d, taskbar button %d\n", row.name,
                        frontSeen.inFront, frontSeen.nameBoxFocused, frontSeen.taskbarButton);
            ++failures;
        }
    }
    DestroyWindow(owner);
}

// ---- a dialog that comes up behind another program

// Windows refuses the foreground to a process that did not get the last input: the dialog is shown but not
// activated, and the switch says no. A computer-based-training hook that refuses the activation does the
// same under Wine.
bool refuseActivation = false;

LRESULT CALLBACK onTraining(int code, WPARAM first, LPARAM second) {
    if (code == HCBT_ACTIVATE && refuseActivation) {
        return 1;
    }
    return CallNextHookEx(nullptr, code, first, second);
}

struct BehindSeen {
    bool dialogInFront;
    bool endTaken; // End cannot be registered as a hot key here: the dialog holds it
    std::wstring text;
};
BehindSeen whileBehind;
BehindSeen afterEnd;
HWND behindDialog = nullptr;

bool endIsTaken() {
    if (RegisterHotKey(nullptr, 0x77, MOD_NOREPEAT, key::End)) {
        UnregisterHotKey(nullptr, 0x77);
        return false;
    }
    return true;
}

// Keys typed while the dialog is behind never reach its name box; End pressed again brings it forward,
// and from then on it takes keys.
PORT_CASE(dialog_behind) {
    // The owner first, as the main window hidden behind the program that was recorded.
    HWND owner = makeRecordingWindow();
    platform::ExecuteRecord logger = startLogger(nullptr);
    HWND front = waitForWindowOf(logger.process);
    CHECK(front != nullptr && bringForward(front));
    controls = DialogControls{};
    whileBehind = BehindSeen{};
    afterEnd = BehindSeen{};
    HHOOK training = SetWindowsHookExW(WH_CBT, onTraining, nullptr, GetCurrentThreadId());
    refuseActivation = true;
    struct Steps {
        static void CALLBACK typeBehind(HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            behindDialog = GetParent(controls.edit);
            queueKey(controls.edit, 'X');
            PostMessageW(controls.edit, WM_CHAR, 'y', 1);
            SetTimer(nullptr, 0, 200, pressEnd);
        }
        static void CALLBACK pressEnd(HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            whileBehind = {GetForegroundWindow() == behindDialog, endIsTaken(), windowText(controls.edit)};
            refuseActivation = false;
            platform::injectKeyEvent(nullptr, static_cast<std::uint8_t>(key::End), 0, key::PressFlags, 0);
            platform::injectKeyEvent(nullptr, static_cast<std::uint8_t>(key::End), 0, key::ReleaseFlags, 0);
            SetTimer(nullptr, 0, 500, typeInFront);
        }
        static void CALLBACK typeInFront(HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            PostMessageW(controls.edit, WM_CHAR, 'z', 1);
            SetTimer(nullptr, 0, 200, finish);
        }
        static void CALLBACK finish(HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            afterEnd = {GetForegroundWindow() == behindDialog, endIsTaken(), windowText(controls.edit)};
            PostMessageW(behindDialog, WM_COMMAND, MAKEWPARAM(cmd::Cancel, 0), 0);
        }
    };
    SetTimer(nullptr, 0, 300, Steps::typeBehind);
    runTestDialog(owner);
    refuseActivation = false;
    UnhookWindowsHookEx(training);
    CHECK(!whileBehind.dialogInFront);
    CHECK(whileBehind.endTaken);
    CHECK_TEXT(whileBehind.text, L"abc");
    CHECK(afterEnd.dialogInFront);
    CHECK(!afterEnd.endTaken);
    CHECK(afterEnd.text.find(L'z') != std::wstring::npos);
    DestroyWindow(owner);
    closeLogger(logger.process);
    CloseHandle(logger.process);
}

} // namespace
} // namespace port_tests
