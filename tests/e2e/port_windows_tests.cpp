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

// ---- End as the recording's hot key, whatever modifiers are held

// A chord: the modifiers held down in order, then F4 pressed and released, then the modifiers let go.
struct Chord {
    const char* name;
    std::vector<WORD> modifiers;
    UINT heldModifiers; // what the hot-key message says was held
};

const Chord chords[] = {
    {.name = "F4", .modifiers = {}, .heldModifiers = 0},
    {.name = "Alt+F4", .modifiers = {VK_MENU}, .heldModifiers = MOD_ALT},
    {.name = "Ctrl+F4", .modifiers = {VK_CONTROL}, .heldModifiers = MOD_CONTROL},
    {.name = "Shift+F4", .modifiers = {VK_SHIFT}, .heldModifiers = MOD_SHIFT},
    {.name = "Win+F4", .modifiers = {VK_LWIN}, .heldModifiers = MOD_WIN},
    {.name = "Ctrl+Alt+Shift+F4",
     .modifiers = {VK_CONTROL, VK_MENU, VK_SHIFT},
     .heldModifiers = MOD_CONTROL | MOD_ALT | MOD_SHIFT},
};

void typeChord(const Chord& chord) {
    Typing typing{{}, 20, 20};
    for (WORD modifier : chord.modifiers) {
        typing.keys.push_back({modifier, false, 0});
    }
    typing.keys.push_back({static_cast<WORD>(key::End), false, 0});
    typing.keys.push_back({static_cast<WORD>(key::End), true, 0});
    for (auto m = chord.modifiers.rbegin(); m != chord.modifiers.rend(); ++m) {
        typing.keys.push_back({*m, true, 0});
    }
    HANDLE typist = startTyping(typing);
    while (WaitForSingleObject(typist, 0) == WAIT_TIMEOUT) {
        pump(20);
    }
    CloseHandle(typist);
    pump(150);
}

// What the program in front got of F4: its presses and its releases.
struct EndSeen {
    int presses;
    int releases;
};

EndSeen endAtTarget(LONG from) {
    EndSeen seen{0, 0};
    for (LONG i = from; i < InterlockedCompareExchange(&targetLogged, 0, 0); ++i) {
        if (targetLog[i].keyCode == key::End) {
            ++(targetLog[i].message == WM_KEYDOWN ? seen.presses : seen.releases);
        }
    }
    return seen;
}

sequence::Expected hotKeyOf(const Chord& chord) {
    return {WM_HOTKEY, Posted | First | Second, static_cast<std::uintptr_t>(hotkey::EndsRecording),
            MAKELPARAM(chord.heldModifiers, key::End)};
}

// Registered, End comes to the window as its hot key under the system's id with any modifiers held (Alt+F4
// would otherwise close the program in front, Ctrl+F4 its document), and only its release reaches that
// program. Unregistered, every chord goes to the program again. When another program holds the plain key
// the registration fails and leaves no chord of it registered.
PORT_CASE(end_hot_key_any_modifiers) {
    HANDLE target = startKeyTarget();
    HWND window = makeRecordingWindow();
    CHECK(bringForward(targetWindow));
    std::vector<sequence::Expected> everyChord;
    for (const Chord& chord : chords) {
        everyChord.push_back(hotKeyOf(chord));
    }

    struct Row {
        const char* name;
        bool registered;
        bool plainTakenElsewhere;
        bool hotKeys; // each chord came as the hot key
    };
    const Row rows[] = {
        {.name = "registered", .registered = true, .plainTakenElsewhere = false, .hotKeys = true},
        {.name = "unregistered again", .registered = false, .plainTakenElsewhere = false, .hotKeys = false},
        {.name = "the plain key held by another",
         .registered = true,
         .plainTakenElsewhere = true,
         .hotKeys = false},
    };
    for (const Row& row : rows) {
        std::printf("  %s\n", row.name);
        if (row.plainTakenElsewhere) {
            CHECK(RegisterHotKey(nullptr, 0x77, MOD_NOREPEAT, key::End));
        }
        if (row.registered) {
            bool registered = platform::registerHotKey(toWindow(window), hotkey::EndsRecording, key::End);
            CHECK(registered == !row.plainTakenElsewhere);
        } else {
            platform::unregisterHotKey(toWindow(window), hotkey::EndsRecording);
        }
        if (row.plainTakenElsewhere) {
            UnregisterHotKey(nullptr, 0x77);
        }
        received.clear();
        LONG from = InterlockedCompareExchange(&targetLogged, 0, 0);
        for (const Chord& chord : chords) {
            typeChord(chord);
        }
        auto count = static_cast<int>(std::size(chords));
        EndSeen seen = endAtTarget(from);
        if (seen.presses != (row.hotKeys ? 0 : count) || seen.releases != count) {
            std::printf("  the program in front got %d presses and %d releases of F4\n", seen.presses,
                        seen.releases);
            ++failures;
        }
        std::span<const sequence::Expected> expected{};
        if (row.hotKeys) {
            expected = everyChord;
        }
        expectSequence(expected, row.name);
    }
    platform::unregisterHotKey(toWindow(window), hotkey::EndsRecording);
    DestroyWindow(window);
    endKeyTarget(target);
}

} // namespace
} // namespace port_tests
