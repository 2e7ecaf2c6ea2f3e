// Windows as the port makes them: the default place, controls as children, and the phone's screen on
// this display.
#include "tests/e2e/port_tests.h"

namespace port_tests {
namespace {

// A top-level window with the default place covers the work area; a control with a parent becomes a
// child even when its style lacks the bit.
PORT_CASE(window_creation) {
    HWND window = makeRecordingWindow();
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT area{};
    GetWindowRect(window, &area);
    CHECK(area.left == work.left && area.top == work.top && area.right == work.right &&
          area.bottom == work.bottom);
    platform::Window spinner =
        platform::createWindow(0, controlclass::UpDown, nullptr, style::Spinner, 0, 0, 0, 0, toWindow(window),
                               testSpinnerId, instance(), nullptr);
    CHECK(spinner != nullptr);
    CHECK((GetWindowLongPtrW(toHwnd(spinner), GWL_STYLE) & WS_CHILD) != 0);
    CHECK(GetParent(toHwnd(spinner)) == window);
    DestroyWindow(window);
}

// ---- the phone's screen on this display

RECT screenRectOf(HWND window, bool client) {
    RECT place{};
    if (client) {
        GetClientRect(window, &place);
        MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&place), 2);
    } else {
        GetWindowRect(window, &place);
    }
    return place;
}

bool inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

struct PhoneScreenSeen {
    RECT dialogClient;
    RECT list;
    RECT spinner;
    LONG_PTR listStyle;
} phoneScreenSeen;

// On a display larger than a phone's the program's window has the phone's 240 x 320 client area, a title
// bar and a close box, centred in the work area, and the program is told its screen is that size; on a
// phone's display the window is the work area. Either way a full-screen dialog's client area is the
// window's, and its spinner list, without a scroll bar of its own, and its spinner lie inside it.
PORT_CASE(phone_window) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    bool pcScreen = work.right - work.left >= 400 && work.bottom - work.top >= 400;
    std::printf("  work area %ldx%ld: %s\n", work.right - work.left, work.bottom - work.top,
                pcScreen ? "a phone-sized window" : "the phone's screen");
    HWND window = makeRecordingWindow();
    RECT client = screenRectOf(window, true);
    RECT frame = screenRectOf(window, false);
    auto style = GetWindowLongPtrW(window, GWL_STYLE);
    CHECK(IsWindowVisible(window));
    if (pcScreen) {
        CHECK(client.right - client.left == 240 && client.bottom - client.top == 320);
        CHECK((style & (WS_CAPTION | WS_SYSMENU)) == (WS_CAPTION | WS_SYSMENU));
        CHECK(inside(frame, work));
        int leftGap = frame.left - work.left;
        int rightGap = work.right - frame.right;
        int topGap = frame.top - work.top;
        int bottomGap = work.bottom - frame.bottom;
        CHECK(leftGap - rightGap >= -1 && leftGap - rightGap <= 1);
        CHECK(topGap - bottomGap >= -1 && topGap - bottomGap <= 1);
        CHECK(platform::screenMetric(metric::ScreenWidth) == 240);
        CHECK(platform::screenMetric(metric::ScreenHeight) == 320);
    } else {
        CHECK(frame.left == work.left && frame.top == work.top && frame.right == work.right &&
              frame.bottom == work.bottom);
        CHECK(platform::screenMetric(metric::ScreenWidth) == GetSystemMetrics(SM_CXSCREEN));
    }

    // A dialog of the phone's rows: a row as wide as the program lays it out, for a list of programs.
    controls = DialogControls{};
    struct Look {
        static void CALLBACK inspect(HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            HWND dialog = GetParent(controls.list);
            phoneScreenSeen.dialogClient = screenRectOf(dialog, true);
            phoneScreenSeen.list = screenRectOf(controls.list, false);
            HWND spinner = GetDlgItem(dialog, static_cast<int>(testSpinnerId));
            phoneScreenSeen.spinner = screenRectOf(spinner, false);
            phoneScreenSeen.listStyle = GetWindowLongPtrW(controls.list, GWL_STYLE);
            queueKey(controls.list, VK_F2);
        }
    };
    SetTimer(nullptr, 0, 300, Look::inspect);
    controls.programListStyle = true;
    runTestDialog(window);
    controls.programListStyle = false;
    const PhoneScreenSeen& seen = phoneScreenSeen;
    if (pcScreen) {
        CHECK(EqualRect(&seen.dialogClient, &client));
    } else {
        CHECK(seen.dialogClient.left == work.left && seen.dialogClient.right == work.right);
    }
    CHECK(inside(seen.list, seen.dialogClient));
    CHECK(inside(seen.spinner, seen.dialogClient));
    CHECK(seen.spinner.left >= seen.list.right);
    CHECK((seen.listStyle & WS_VSCROLL) == 0);
    DestroyWindow(window);
}

} // namespace
} // namespace port_tests
