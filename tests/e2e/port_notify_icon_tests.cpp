// The state icon in the notification area, and a click on it.
#include "tests/e2e/port_tests.h"

#include <mutex>

namespace port_tests {
namespace {

// Each call the port makes, passed on to the desktop's notification area.
struct NotifySeen {
    DWORD action;
    HWND window;
    UINT id;
    std::wstring tip;
    bool succeeded;
};
std::vector<NotifySeen> notifySeen;
win32port::NotifyIconCall desktopNotify = nullptr;

// The removal comes from a thread of the port's own.
std::mutex notifyLock;

BOOL WINAPI recordNotify(DWORD action, PNOTIFYICONDATAW data) {
    BOOL result = desktopNotify(action, data);
    std::wstring tip = (data->uFlags & NIF_TIP) != 0 ? data->szTip : L"";
    std::lock_guard<std::mutex> hold(notifyLock);
    notifySeen.push_back({action, data->hWnd, data->uID, tip, result != FALSE});
    return result;
}

struct NotifyExpected {
    DWORD action;
    const wchar_t* tip; // the state's name, or null for a removal
};

void expectNotify(HWND window, std::span<const NotifyExpected> table, const char* context) {
    // Under Wine without a window manager the taskbar answers the last removal seconds late.
    for (int waited = 0; waited < 8000; waited += 50) {
        {
            std::lock_guard<std::mutex> hold(notifyLock);
            if (notifySeen.size() >= table.size()) {
                break;
            }
        }
        Sleep(50);
    }
    std::lock_guard<std::mutex> hold(notifyLock);
    bool same = notifySeen.size() == table.size();
    for (std::size_t i = 0; same && i < table.size(); ++i) {
        const NotifySeen& seen = notifySeen[i];
        same = seen.action == table[i].action && seen.window == window && seen.succeeded &&
               seen.tip == (table[i].tip != nullptr ? table[i].tip : L"");
    }
    if (!same) {
        std::printf("  %s: the notification area's calls differ\n", context);
        for (const NotifySeen& seen : notifySeen) {
            std::printf("    action %lu window %s id %u tip \"%s\" %s\n", seen.action,
                        seen.window == window ? "own" : "other", seen.id, narrow(seen.tip).c_str(),
                        seen.succeeded ? "succeeded" : "failed");
        }
        ++failures;
    }
    notifySeen.clear();
}

// Until the first tick: the port's own idle icon, with the program's title.
const NotifyExpected iconAdded[] = {{NIM_ADD, L"Keystrand"}};

// The system's ticks, by the icon of its state and the line it gives with it.
const struct {
    std::uint32_t iconId;
    const wchar_t* tip;
} stateTicks[] = {
    {resource::IdleIcon, L"Keystrand: idle"},
    {resource::PlayingIcon, L"Playing Greeting: first key in 2 s. F4 stops."},
    {resource::PlayingIcon, L"Keystrand: playing Greeting. F4 stops."},
    {resource::PlayingIcon, L"Keystrand: playing Greeting. F4 stops."},
    {resource::ChoosingTargetIcon, L"Keystrand: choosing a program"},
    {resource::ChoosingTargetIcon, L""},
    {resource::RecordingIcon, L"Keystrand: recording. F4 ends it."},
    {resource::RecordingIcon, L"Keystrand: recording. F4 ends it."},
};
// A tick that changes the icon or its line changes the entry once; the same again changes nothing; an empty
// line shows the program's title.
const NotifyExpected iconFollowsState[] = {
    {NIM_MODIFY, L"Keystrand: idle"}, // the program's own idle icon in place of the port's
    {NIM_MODIFY, L"Playing Greeting: first key in 2 s. F4 stops."},
    {NIM_MODIFY, L"Keystrand: playing Greeting. F4 stops."},
    {NIM_MODIFY, L"Keystrand: choosing a program"},
    {NIM_MODIFY, L"Keystrand"},
    {NIM_MODIFY, L"Keystrand: recording. F4 ends it."},
};
const NotifyExpected iconBackWithTaskbar[] = {{NIM_ADD, L"Keystrand: recording. F4 ends it."}};
const NotifyExpected iconRemoved[] = {{NIM_DELETE, nullptr}};

// The state icon goes to the notification area, never onto the screen: it comes with the program's window,
// follows the state that is shown (a state shown again changes nothing), comes back when the taskbar is
// made again, and goes with the window.
PORT_CASE(notify_icon) {
    desktopNotify = win32port::replaceNotifyIconCall(recordNotify);
    notifySeen.clear();
    // What the system draws on is no display: nothing it draws reaches other programs' windows.
    platform::DrawContext screen = platform::screenContext();
    CHECK(GetObjectType(win32port::toDc(screen)) == OBJ_MEMDC);
    platform::releaseContext(screen);

    HWND window = makeRecordingWindow();
    expectNotify(window, iconAdded, "the window is made");
    HWND second = makeRecordingWindow();
    expectNotify(window, {}, "a second window");

    platform::Icon icons[4] = {};
    for (std::uint32_t id = resource::IdleIcon; id <= resource::RecordingIcon; ++id) {
        icons[id - resource::IdleIcon] = platform::loadIcon(instance(), id);
    }
    for (const auto& tick : stateTicks) {
        showState(tick.iconId, icons, tick.tip);
    }
    expectNotify(window, iconFollowsState, "the state changes");

    // A taskbar made again has lost every icon.
    NOTIFYICONDATAW lost{};
    lost.cbSize = sizeof(lost);
    lost.hWnd = window;
    lost.uID = 1; // the one icon the port shows
    CHECK(desktopNotify(NIM_DELETE, &lost));
    SendMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    expectNotify(window, iconBackWithTaskbar, "the taskbar is made again");

    DestroyWindow(second);
    expectNotify(window, {}, "the second window goes");
    DestroyWindow(window);
    expectNotify(window, iconRemoved, "the window goes");
    showState(resource::IdleIcon, icons, L"Keystrand: idle");
    expectNotify(window, {}, "a tick after the window went");
    for (platform::Icon icon : icons) {
        platform::destroyIcon(icon);
    }
    win32port::replaceNotifyIconCall(nullptr);
}

// ---- a click on the state icon

// What the icon's window was told to expect from the notification area.
UINT iconCallbackMessage = 0;
BOOL WINAPI noteCallbackMessage(DWORD action, PNOTIFYICONDATAW data) {
    if (action == NIM_ADD && (data->uFlags & NIF_MESSAGE) != 0) {
        iconCallbackMessage = data->uCallbackMessage;
    }
    return desktopNotify(action, data);
}

// A left click and the notification area's selection (by mouse or keyboard) ask for Keystrand: the window
// gets the command, posted, once for each; a move over the icon and a right click do not.
const sequence::Expected iconClicksAsk[] = {
    {WM_COMMAND, Posted | First | Second, MAKEWPARAM(cmd::StateIconClicked, 0), 0},
    {WM_COMMAND, Posted | First | Second, MAKEWPARAM(cmd::StateIconClicked, 0), 0},
    {WM_COMMAND, Posted | First | Second, MAKEWPARAM(cmd::StateIconClicked, 0), 0},
};

PORT_CASE(state_icon_click) {
    desktopNotify = win32port::replaceNotifyIconCall(noteCallbackMessage);
    HWND window = makeRecordingWindow();
    CHECK(iconCallbackMessage == win32port::stateIconMessage);
    received.clear();
    const LPARAM events[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP,
                             WM_RBUTTONUP, NIN_SELECT,     NIN_KEYSELECT};
    for (LPARAM event : events) {
        SendMessageW(window, iconCallbackMessage, 1, event);
    }
    pump(200);
    expectSequence(iconClicksAsk, "moves and clicks on the icon");
    DestroyWindow(window);
    win32port::replaceNotifyIconCall(nullptr);
}

} // namespace
} // namespace port_tests
