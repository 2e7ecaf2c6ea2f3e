// Modal dialogs from an in-memory template, with the phone's keys, and message boxes.
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/win32/hook_thread.h"
#include "ports/win32/port.h"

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
    bool behind; // came up behind another program and has not been activated since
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

void cameForward(ModalRun& run) {
    run.behind = false;
    UnregisterHotKey(run.dialog, bringForwardHotKey);
    FLASHWINFO stop{sizeof(FLASHWINFO), run.dialog, FLASHW_STOP, 0, 0};
    FlashWindowEx(&stop);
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
    ModalRun run{nullptr, procedure, parameter, false, 0, innermostRun, false};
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
    bool ownerWasEnabled = ownerWindow != nullptr && IsWindowEnabled(ownerWindow);
    if (ownerWasEnabled) {
        EnableWindow(ownerWindow, FALSE);
    }
    if (!run.ended) {
        bool ownFront = ownProcessInFront();
        ShowWindow(dialog, SW_SHOW);
        if (!bringToFront(dialog) && !ownFront) {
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
    SystemReleased released;
    return MessageBoxW(toHwnd(owner), text, caption, style);
}

} // namespace platform
