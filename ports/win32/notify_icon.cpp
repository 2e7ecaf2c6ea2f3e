// The state icon on a PC. The phone shows it on its status bar; a PC has none, and drawing on the screen
// would paint over other programs' windows. The desktop's place for it is the notification area: the
// system shows its state's icon and a line that says what it does once a second, and the port puts them
// there, the line as the icon's tip. The icon comes and goes with the phone program's top-level window,
// and comes back when the taskbar is made again (Explorer restarted).
#include "platform/ids.h"
#include "platform/services.h"
#include "ports/win32/hook_thread.h"
#include "ports/win32/port.h"

#include <commctrl.h>
#include <shellapi.h>

namespace {

using namespace win32port;

constexpr UINT iconId = 1;

struct NotifyIcon {
    HWND window;      // the window the icon belongs to; null when there is none
    HICON icon;       // what the icon shows now
    HICON own;        // the idle icon the port loaded to show before the first tick
    wchar_t tip[128]; // the line shown with it: the program's title until the first tick
    bool added;       // the notification area holds it
};
NotifyIcon notifyIcon{};
UINT taskbarCreated = 0;
NotifyIconCall notifyCall = Shell_NotifyIconW;

bool send(DWORD action) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = notifyIcon.window;
    data.uID = iconId;
    if (action != NIM_DELETE) {
        data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
        data.uCallbackMessage = stateIconMessage;
        data.hIcon = notifyIcon.icon;
        lstrcpynW(data.szTip, notifyIcon.tip, ARRAYSIZE(data.szTip));
    }
    // The call waits for the taskbar (seconds when it is missing or busy): the hook may run the system
    // meanwhile, and nothing here reads the system's state.
    SystemReleased released;
    return notifyCall(action, &data) != FALSE;
}

// The taskbar may not be there yet (a program started at logon) or may not answer in time: an icon that
// could not be added is added at the next tick; one the taskbar lost is added again. An add that timed out
// may still have been done, and then only a change finds it.
void showIcon() {
    if (notifyIcon.window == nullptr || notifyIcon.icon == nullptr) {
        return;
    }
    if (notifyIcon.added && send(NIM_MODIFY)) {
        return;
    }
    notifyIcon.added = send(NIM_ADD) || send(NIM_MODIFY);
}

// The removal goes to the taskbar from a thread of its own: the program's exit waits for it a moment, never
// for a taskbar that is slow to answer (the call waits up to seconds for it).
constexpr DWORD removalWaitMs = 500;
NOTIFYICONDATAW removal{}; // read by the removing thread, which may outlive remove()

DWORD WINAPI removeFromTaskbar(void* data) {
    notifyCall(NIM_DELETE, static_cast<NOTIFYICONDATAW*>(data));
    return 0;
}

void removeIcon() {
    removal = NOTIFYICONDATAW{};
    removal.cbSize = sizeof(removal);
    removal.hWnd = notifyIcon.window;
    removal.uID = iconId;
    SystemReleased released;
    HANDLE thread = CreateThread(nullptr, 0, removeFromTaskbar, &removal, 0, nullptr);
    if (thread == nullptr) {
        notifyCall(NIM_DELETE, &removal);
        return;
    }
    WaitForSingleObject(thread, removalWaitMs);
    CloseHandle(thread);
}

void remove() {
    if (notifyIcon.added) {
        removeIcon();
    }
    if (notifyIcon.own != nullptr) {
        DestroyIcon(notifyIcon.own);
    }
    notifyIcon = NotifyIcon{};
}

// A click on the icon (or the keyboard's selection of it in the notification area) asks for Keystrand.
// While its window is hidden (a recording, a playback) the icon is the user's one way to reach it.
bool asksForKeystrand(LPARAM event) {
    UINT what = LOWORD(event);
    return what == WM_LBUTTONUP || what == NIN_SELECT || what == NIN_KEYSELECT;
}

LRESULT CALLBACK ownerProc(HWND window, UINT message, WPARAM first, LPARAM second, UINT_PTR id, DWORD_PTR) {
    if (message == stateIconMessage && window == notifyIcon.window) {
        if (asksForKeystrand(second)) {
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(cmd::StateIconClicked, 0), 0);
        }
        return 0;
    }
    if (message == taskbarCreated && taskbarCreated != 0 && window == notifyIcon.window) {
        notifyIcon.added = false;
        showIcon();
    } else if (message == WM_DESTROY && window == notifyIcon.window) {
        // Before the window's own handling, which destroys the icons it loaded.
        remove();
    } else if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, ownerProc, id);
    }
    return DefSubclassProc(window, message, first, second);
}

} // namespace

namespace win32port {

void attachNotifyIcon(HWND window) {
    if (window == nullptr || notifyIcon.window != nullptr) {
        return; // one icon per program, for its first window
    }
    if (taskbarCreated == 0) {
        taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    }
    if (!SetWindowSubclass(window, ownerProc, 0, 0)) {
        return;
    }
    notifyIcon.window = window;
    // The program starts idle; its first tick comes a second later.
    notifyIcon.own = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource::IdleIcon), IMAGE_ICON, 0, 0, 0));
    notifyIcon.icon = notifyIcon.own;
    HMODULE module = languageModule();
    if (module == nullptr ||
        LoadStringW(module, text::AppTitle, notifyIcon.tip, ARRAYSIZE(notifyIcon.tip)) == 0) {
        lstrcpynW(notifyIcon.tip, fallbackAppTitle, ARRAYSIZE(notifyIcon.tip));
    }
    showIcon();
}

bool showStateIcon(HICON icon, const wchar_t* tip) {
    if (notifyIcon.window == nullptr || icon == nullptr) {
        return false;
    }
    const wchar_t* line = tip != nullptr && tip[0] != 0 ? tip : fallbackAppTitle;
    bool changed = icon != notifyIcon.icon || lstrcmpW(line, notifyIcon.tip) != 0;
    notifyIcon.icon = icon;
    lstrcpynW(notifyIcon.tip, line, ARRAYSIZE(notifyIcon.tip));
    if (changed || !notifyIcon.added) {
        showIcon();
    }
    return notifyIcon.added;
}

HWND notifyIconWindow() {
    return notifyIcon.window;
}

NotifyIconCall replaceNotifyIconCall(NotifyIconCall call) {
    NotifyIconCall previous = notifyCall;
    notifyCall = call != nullptr ? call : Shell_NotifyIconW;
    return previous;
}

} // namespace win32port
