// Modal dialogs from an in-memory template, with the phone's keys, and message boxes.
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/win32/hook_thread.h"
#include "ports/win32/port.h"
#include "ports/win32/trace_file.h"

namespace {

using namespace win32port;

// One modal run; runs nest when a dialog's command opens another.
struct ModalRun {
    HWND dialog;
    platform::DialogProc procedure;
    platform::LParam parameter;
    bool ended;
    platform::Result endCode;
    ModalRun* outer;
    bool behind;  // came up behind another program and has not been activated since
    HWND nameBox; // the control that takes what the user types: the save dialog's name box
};

ModalRun* innermostRun = nullptr;

// The system's dialog procedures have the boundary's types: the run record arrives with init-dialog and
// the procedure stays in the dialog's user field.
INT_PTR CALLBACK dialogThunk(HWND dialog, UINT message, WPARAM first, LPARAM second) {
    SystemEntered entered;
    if (message == WM_INITDIALOG) {
        auto* run = reinterpret_cast<ModalRun*>(second);
        run->dialog = dialog;
        SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(run->procedure));
        return run->procedure(toWindow(dialog), message, first, run->parameter);
    }
    auto procedure = reinterpret_cast<platform::DialogProc>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (procedure == nullptr) {
        return FALSE;
    }
    return procedure(toWindow(dialog), message, first, second);
}

// ---- A dialog that comes up behind another program
// Windows gives the foreground only to the process that received the last input event (or one it allows).
// A dialog that the system opens on its own, as the save dialog after a recording whose ending End the hook
// swallowed, may be refused: the typing goes on into the program in front. Then the dialog flashes until
// it is activated and takes no key until then, and End pressed again brings it forward: a registered hot
// key is posted to this thread as the user's input, which gives this process the right to the foreground.
constexpr int bringForwardHotKey = 0x4B53;

void comeUpBehind(ModalRun& run) {
    run.behind = true;
    FLASHWINFO flash{sizeof(FLASHWINFO), run.dialog, FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
    FlashWindowEx(&flash);
    RegisterHotKey(run.dialog, bringForwardHotKey, MOD_NOREPEAT, key::End);
}

// ---- The keyboard focus in a dialog in front
// What the user types goes to the focused control of the window in front. A dialog activated from another
// program may come forward with the focus on none of its controls (a focus saved from before, or none set
// while it was inactive): the name typed would then go nowhere. The control that should have it is the one
// the system gave the focus when the dialog was made, else the first edit box, else the first tab stop.
HWND typingControl(HWND dialog) {
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(dialog, focus)) {
        return focus;
    }
    HWND edit = FindWindowExW(dialog, nullptr, L"Edit", nullptr);
    return edit != nullptr ? edit : GetNextDlgTabItem(dialog, nullptr, FALSE);
}

bool focusInside(const ModalRun& run) {
    HWND focus = GetFocus();
    return focus != nullptr && IsChild(run.dialog, focus);
}

// Right after the switch nothing of the user's has moved the focus yet: it belongs on the name box. Later
// (the dialog clicked forward) a focus on another of its controls is the user's choice and stays.
void focusNameBox(const ModalRun& run, bool rightAfterSwitch) {
    if (run.nameBox == nullptr || GetForegroundWindow() != run.dialog) {
        return;
    }
    bool misplaced = rightAfterSwitch ? GetFocus() != run.nameBox : !focusInside(run);
    if (misplaced) {
        SetFocus(run.nameBox);
    }
}

void cameForward(ModalRun& run) {
    run.behind = false;
    UnregisterHotKey(run.dialog, bringForwardHotKey);
    FLASHWINFO stop{sizeof(FLASHWINFO), run.dialog, FLASHW_STOP, 0, 0};
    FlashWindowEx(&stop);
    focusNameBox(run, false);
}

bool isKeyMessage(UINT message) {
    return message >= WM_KEYFIRST && message <= WM_KEYLAST;
}

// True when the message is the behind dialog's to drop or was used here.
bool handledWhileBehind(ModalRun& run, const MSG& message, bool forDialog) {
    if (GetForegroundWindow() == run.dialog) {
        cameForward(run);
        return false;
    }
    if (message.message == WM_HOTKEY && message.hwnd == run.dialog && message.wParam == bringForwardHotKey) {
        if (bringToFront(run.dialog)) {
            cameForward(run);
        }
        return true;
    }
    // A key meant for the program in front: never a macro's name by accident.
    return forDialog && isKeyMessage(message.message);
}

// The desktop's own modal loop would turn Back into Cancel and give the soft keys to the focused edit box:
// this one lets the shell see them first, and still delivers the owner's posted messages and timers.
void runModalLoop(ModalRun& run) {
    MSG message{};
    while (!run.ended) {
        BOOL got = 0;
        {
            SystemReleased released;
            got = GetMessageW(&message, nullptr, 0, 0);
        }
        if (got == 0) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (got == -1) {
            return;
        }
        bool forDialog = message.hwnd == run.dialog || IsChild(run.dialog, message.hwnd);
        if (run.behind && handledWhileBehind(run, message, forDialog)) {
            continue;
        }
        if (forDialog && handleShellKey(message, true)) {
            continue;
        }
        if (IsDialogMessageW(run.dialog, &message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace

namespace platform {

Resource findResource(Module module, std::uint32_t id, std::uint32_t type) {
    return reinterpret_cast<Resource>(
        FindResourceW(toInstance(module), MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type)));
}

const void* loadResource(Module module, Resource resource) {
    if (resource == nullptr) {
        return nullptr;
    }
    HGLOBAL loaded = LoadResource(toInstance(module), reinterpret_cast<HRSRC>(resource));
    return loaded != nullptr ? LockResource(loaded) : nullptr;
}

Result runDialogFromTemplate(Module module, const void* dialogTemplate, Window owner, DialogProc procedure,
                             LParam parameter) {
    if (dialogTemplate == nullptr || procedure == nullptr) {
        return -1;
    }
    ModalRun run{nullptr, procedure, parameter, false, 0, innermostRun, false, nullptr};
    innermostRun = &run;
    HWND ownerWindow = toHwnd(owner);
    HWND dialog =
        CreateDialogIndirectParamW(toInstance(module), static_cast<const DLGTEMPLATE*>(dialogTemplate),
                                   ownerWindow, dialogThunk, reinterpret_cast<LPARAM>(&run));
    if (dialog == nullptr) {
        innermostRun = run.outer;
        return -1;
    }
    run.dialog = dialog;
    run.nameBox = typingControl(dialog);
    // An owned window has no taskbar button of its own. With its owner hidden (the save dialog after a
    // recording), a dialog that Windows keeps behind would have nothing to flash and nothing to click: it
    // gets a button of its own.
    if (ownerWindow != nullptr && !IsWindowVisible(ownerWindow)) {
        SetWindowLongPtrW(dialog, GWL_EXSTYLE, GetWindowLongPtrW(dialog, GWL_EXSTYLE) | WS_EX_APPWINDOW);
    }
    bool ownerWasEnabled = ownerWindow != nullptr && IsWindowEnabled(ownerWindow);
    if (ownerWasEnabled) {
        EnableWindow(ownerWindow, FALSE);
    }
    if (!run.ended) {
        bool ownFront = ownProcessInFront();
        ShowWindow(dialog, SW_SHOW);
        if (bringToFront(dialog)) {
            focusNameBox(run, true);
        } else if (!ownFront) {
            comeUpBehind(run);
        }
        runModalLoop(run);
        if (run.behind) {
            cameForward(run);
        }
    }
    // The owner is enabled again before the dialog goes, so that it gets the activation back.
    if (ownerWasEnabled) {
        EnableWindow(ownerWindow, TRUE);
    }
    DestroyWindow(dialog);
    innermostRun = run.outer;
    return run.endCode;
}

bool endDialog(Window dialog, Result endCode) {
    for (ModalRun* run = innermostRun; run != nullptr; run = run->outer) {
        if (run->dialog == toHwnd(dialog)) {
            run->ended = true;
            run->endCode = endCode;
            // Wakes the loop when the end comes from outside its own messages.
            PostMessageW(run->dialog, WM_NULL, 0, 0);
            return true;
        }
    }
    return EndDialog(toHwnd(dialog), endCode) != FALSE;
}

int messageBox(Window owner, const wchar_t* text, const wchar_t* caption, std::uint32_t style) {
    // In the trace: which notice or question came, and its answer, for whoever judges a run by it.
    if (tracing()) {
        char line[160] = "message box: ";
        const int used = lstrlenA(line);
        int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, line + used,
                                         static_cast<int>(sizeof line) - used, nullptr, nullptr);
        if (length == 0) {
            line[sizeof line - 1] = '\0';
        }
        traceLine(line);
    }
    SystemReleased released;
    int answer = MessageBoxW(toHwnd(owner), text, caption, style);
    if (tracing()) {
        char line[32];
        wsprintfA(line, "message box answered %d", answer);
        traceLine(line);
    }
    return answer;
}

} // namespace platform
