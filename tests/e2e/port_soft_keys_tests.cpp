// The soft-key bar: the soft keys in the main loop and clicks on their labels.
#include "tests/e2e/port_tests.h"

namespace port_tests {
namespace {

// F1 pressed, held and let go gives the left soft key's command once; Back reaches the window as its key.
const sequence::Expected mainLoopF1ThenBack[] = {
    {WM_COMMAND, Sent | First | Second, MAKEWPARAM(cmd::Play, 0), 0},
    {WM_KEYDOWN, Posted | First | Second, VK_ESCAPE, 1},
};

// The main loop: F1, once let go, gives the left soft key's command; Back without an override reaches the
// window itself.
PORT_CASE(main_loop_soft_keys) {
    HWND window = makeRecordingWindow();
    platform::Window bar = makeMenuBar(window, menubar::Main);
    CHECK(bar != nullptr && platform::isWindow(bar));
    received.clear();
    PostMessageW(window, WM_KEYDOWN, VK_F1, 1);
    PostMessageW(window, WM_KEYDOWN, VK_F1, 1 | (1 << 30));            // held: nothing yet
    PostMessageW(window, WM_KEYUP, VK_F1, 1 | (1 << 30) | (1u << 31)); // let go: the command, once
    PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 1);
    pump(200);
    expectSequence(mainLoopF1ThenBack, "soft key and Back in the main loop");

    // The bar sits at the bottom and the window's client area ends above it.
    platform::Rect client = platform::clientRect(toWindow(window));
    RECT full{};
    GetClientRect(window, &full);
    RECT barArea{};
    GetWindowRect(toHwnd(bar), &barArea);
    CHECK(client.bottom == full.bottom - (barArea.bottom - barArea.top));
    CHECK(client.bottom > 0);
    CHECK(platform::destroyWindow(bar));
    CHECK(!platform::isWindow(bar));
    DestroyWindow(window);

    // A bar that is not in the language module is refused.
    HWND other = makeRecordingWindow();
    CHECK(makeMenuBar(other, 4242) == nullptr);
    DestroyWindow(other);
}

// ---- a click on a soft key's label

// Clicks the window at a point of its client area, as the mouse does.
void clickAt(HWND window, POINT point) {
    ClientToScreen(window, &point);
    SetCursorPos(point.x, point.y);
    INPUT clicks[2] = {};
    for (INPUT& click : clicks) {
        click.type = INPUT_MOUSE;
    }
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, clicks, sizeof(INPUT));
    pump(300);
}

POINT middleOf(const RECT& place) {
    return POINT{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
}

struct LabelClick {
    const char* what;
    std::uint32_t bar;
    bool right;
    const wchar_t* label;  // what the label shows
    std::uint32_t command; // sent by the click; 0: the key has no label and nothing is sent
};

const LabelClick labelClicks[] = {
    {"main window, left", menubar::Main, false, L"F1 Play", cmd::Play},
    {"picker, left", menubar::Picker, false, L"F1 OK", cmd::Ok},
    {"picker, right", menubar::Picker, true, L"F2 Cancel", cmd::Cancel},
    {"save, right", menubar::Save, true, L"F2 Cancel", cmd::Cancel},
    {"About, left", menubar::Done, false, L"F1 Done", cmd::Ok},
    {"About, right: no key", menubar::Done, true, nullptr, 0},
};

// Each label names its key, and a click on it sends its command once; a click on the bar between the labels
// sends nothing. The main window's right key opens its menu, whose first item a digit picks.
PORT_CASE(soft_key_clicks) {
    for (const LabelClick& row : labelClicks) {
        std::printf("  %s\n", row.what);
        HWND window = makeRecordingWindow();
        HWND bar = toHwnd(makeMenuBar(window, row.bar));
        SetForegroundWindow(window);
        pump(200);
        RECT place = win32port::softKeyLabelPlace(bar, row.right);
        wchar_t label[win32port::softKeyLabelCapacity];
        win32port::softKeyLabel(bar, row.right, label);
        CHECK_TEXT(label, row.label != nullptr ? row.label : L"");
        received.clear();
        if (row.command == 0) {
            CHECK(IsRectEmpty(&place));
            RECT barArea{};
            GetClientRect(bar, &barArea);
            clickAt(bar, POINT{barArea.right - 8, barArea.bottom / 2});
            expectSequence({}, row.what);
        } else {
            CHECK(!IsRectEmpty(&place));
            clickAt(bar, middleOf(place));
            const sequence::Expected sent[] = {
                {WM_COMMAND, Sent | First | Second, MAKEWPARAM(row.command, 0), 0}};
            expectSequence(sent, row.what);
        }
        DestroyWindow(window);
    }

    HWND window = makeRecordingWindow();
    HWND bar = toHwnd(makeMenuBar(window, menubar::Main));
    SetForegroundWindow(window);
    pump(200);
    RECT barArea{};
    GetClientRect(bar, &barArea);
    received.clear();
    clickAt(bar, middleOf(barArea));
    expectSequence({}, "a click between the labels");

    // The menu tracks the mouse in a loop of its own: the digit is pressed while it is open.
    struct Pick {
        static void CALLBACK pressOne(HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            INPUT keys[2] = {};
            for (INPUT& k : keys) {
                k.type = INPUT_KEYBOARD;
                k.ki.wVk = '1';
            }
            keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
            SendInput(2, keys, sizeof(INPUT));
        }
    };
    SetTimer(nullptr, 0, 500, Pick::pressOne);
    clickAt(bar, middleOf(win32port::softKeyLabelPlace(bar, true)));
    pump(300);
    const sequence::Expected picked[] = {{WM_COMMAND, Sent | First | Second, MAKEWPARAM(cmd::Record, 0), 0}};
    expectSequence(picked, "the menu's first item");
    DestroyWindow(window);
}

} // namespace
} // namespace port_tests
