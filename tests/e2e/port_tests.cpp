// Tests of the Win32 port's services under Wine: the phone shell's keys in the modal loop and the main
// loop (recorded message flows compared with expected tables), the spinner list, the hook entries, key
// injection, the phone paths, files, registry, shortcuts, texts and the program's own resources.
//   port_tests <case> [version]   runs one case; prints "1 passed, 0 failed" or "0 passed, 1 failed". The
//                                 manifest case takes the build's version.
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/win32/command_line.h"
#include "ports/win32/hook_thread.h"
#include "ports/win32/port.h"
#include "ports/win32/precise_timer.h"
#include "tests/message_sequence.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <wtsapi32.h>

namespace {

using win32port::toHwnd;
using win32port::toWindow;

int failures = 0;

#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::printf("  check failed at line %d: %s\n", __LINE__, #condition);                            \
            ++failures;                                                                                      \
        }                                                                                                    \
    } while (0)

std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        out += c < 128 ? static_cast<char>(c) : '?';
    }
    return out;
}

#define CHECK_TEXT(actual, expected)                                                                         \
    do {                                                                                                     \
        std::wstring a_ = (actual), e_ = (expected);                                                         \
        if (a_ != e_) {                                                                                      \
            std::printf("  line %d: got \"%s\", expected \"%s\"\n", __LINE__, narrow(a_).c_str(),            \
                        narrow(e_).c_str());                                                                 \
            ++failures;                                                                                      \
        }                                                                                                    \
    } while (0)

// ---- what the windows receive, compared with named tables of expected messages

using sequence::Every;
using sequence::First;
using sequence::Posted;
using sequence::Second;
using sequence::Sent;

std::vector<sequence::Seen> received;

constexpr UINT recordedMessages[] = {WM_COMMAND, WM_HOTKEY, WM_INITDIALOG,     WM_KEYDOWN,
                                     WM_USER,    WM_TIMER,  WM_POWERBROADCAST, WM_WTSSESSION_CHANGE};

bool isRecorded(UINT message) {
    for (UINT recorded : recordedMessages) {
        if (message == recorded) {
            return true;
        }
    }
    return false;
}

// The message the thread last took from its queue, until a window procedure runs it: a procedure that
// receives that very message got it posted; anything else came through a send.
MSG fetched{};
bool fetchedPending = false;

LRESULT CALLBACK onFetch(int code, WPARAM removed, LPARAM message) {
    if (code == HC_ACTION && removed == PM_REMOVE) {
        fetched = *reinterpret_cast<const MSG*>(message);
        fetchedPending = true;
    }
    return CallNextHookEx(nullptr, code, removed, message);
}

// The port posts its playback timer's expiries under a number of its own and hands them on as WM_TIMER.
bool cameFromQueue(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (!fetchedPending || fetched.hwnd != window) {
        return false;
    }
    bool same = fetched.message == message && fetched.wParam == first && fetched.lParam == second;
    bool expiry = message == WM_TIMER && fetched.wParam == first;
    if (same || expiry) {
        fetchedPending = false;
    }
    return same || expiry;
}

void record(HWND window, UINT message, WPARAM first, LPARAM second) {
    bool posted = cameFromQueue(window, message, first, second);
    if (isRecorded(message)) {
        received.push_back({message, first, second, posted});
    }
}

void printReceived() {
    for (const sequence::Seen& seen : received) {
        std::printf("    received %s\n", sequence::describe(seen).c_str());
    }
}

// The table's messages, in order, and no other recorded message.
void expectSequence(std::span<const sequence::Expected> table, const char* context) {
    // After the table's own entries, so that a mismatch names the table's entry.
    std::vector<sequence::Expected> whole(table.begin(), table.end());
    for (UINT message : recordedMessages) {
        whole.push_back({message, Every});
    }
    std::string difference = sequence::mismatch(received, whole, context);
    if (!difference.empty()) {
        std::printf("  %s\n", difference.c_str());
        printReceived();
        ++failures;
    }
}

platform::Module instance() {
    return reinterpret_cast<platform::Module>(GetModuleHandleW(nullptr));
}

std::wstring windowText(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// Runs the thread's messages for a while, through the port's own loop services.
void pump(DWORD milliseconds) {
    DWORD start = GetTickCount();
    MSG message;
    while (GetTickCount() - start < milliseconds) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            platform::Message m{toWindow(message.hwnd), message.message, message.wParam, message.lParam};
            platform::translateMessage(&m);
            platform::dispatchMessage(&m);
        }
        Sleep(5);
    }
}

// ---- a recording top-level window

// What the window does with a timer message: nothing (the timer repeats), kill it as the playback does, or
// re-arm it for a second as the playback does for its next key.
enum class OnTick { nothing, kill, rearm };
OnTick onTick = OnTick::nothing;

platform::Result recordingWindowProc(platform::Window window, std::uint32_t message, platform::WParam first,
                                     platform::LParam second) {
    record(toHwnd(window), message, first, second);
    if (message == WM_TIMER && onTick != OnTick::nothing) {
        platform::killTimer(window, first);
        if (onTick == OnTick::rearm) {
            platform::setTimer(window, first, 1000);
        }
    }
    return platform::defaultWindowProc(window, message, first, second);
}

HWND makeRecordingWindow() {
    static bool registered = false;
    if (!registered) {
        platform::WindowClass windowClass{};
        windowClass.procedure = recordingWindowProc;
        windowClass.instance = instance();
        windowClass.background = platform::stockBrush(draw::WhiteBrush);
        windowClass.className = L"PortTestWindow";
        registered = platform::registerClass(&windowClass) != 0;
    }
    return toHwnd(platform::createWindow(0, L"PortTestWindow", L"Port test", style::MainWindow, useDefault,
                                         useDefault, useDefault, useDefault, nullptr, 0, instance(),
                                         nullptr));
}

platform::Window makeMenuBar(HWND owner, std::uint32_t id) {
    platform::MenuBarRecord record{};
    record.size = shell::MenuBarRecordSize;
    record.owner = toWindow(owner);
    record.menuBarId = id;
    record.module = instance();
    return platform::shellCreateMenuBar(&record) ? record.menuBar : nullptr;
}

// ---- the dialog under test

constexpr std::uint32_t testListId = 40021;
constexpr std::uint32_t testSpinnerId = 40024;
constexpr std::uint32_t testEditId = 40022;
constexpr std::uintptr_t ownerPosted = WM_USER;

struct DialogControls {
    HWND edit;
    HWND list;
    platform::Window menuBar;
    bool overrideBack;
    bool programListStyle; // the list as the picker makes its list of programs, in a row of the phone's width
} controls;

platform::Result testDialogProc(platform::Window dialog, std::uint32_t message, platform::WParam first,
                                platform::LParam second) {
    // Of the controls' notices only the spinner list's selection changes matter here.
    bool controlNotice = message == WM_COMMAND && second != 0;
    bool selectionChange = controlNotice && first == MAKEWPARAM(testListId, LBN_SELCHANGE);
    if (!controlNotice || selectionChange) {
        record(toHwnd(dialog), message, first, second);
    }
    switch (message) {
    case WM_INITDIALOG: {
        platform::FullScreenDialogRecord record{shell::FullScreenMask, dialog, shell::FullScreenSizeDialog};
        platform::shellInitDialog(&record);
        controls.menuBar = makeMenuBar(toHwnd(dialog), menubar::Picker);
        if (controls.overrideBack) {
            platform::sendMessage(controls.menuBar, msg::MenuBarOverrideKey, key::Back,
                                  shell::BackKeyOverride);
        }
        controls.edit = toHwnd(platform::createWindow(0, controlclass::Edit, L"abc", style::NameEdit, 4, 4,
                                                      100, 20, dialog, testEditId, instance(), nullptr));
        int rowWidth = platform::screenMetric(metric::ScreenWidth) - 8;
        controls.list = toHwnd(platform::createWindow(
            0, controlclass::Listbox, nullptr,
            controls.programListStyle ? style::ProgramList : style::LocationList, 4, 30,
            controls.programListStyle ? rowWidth : 100, 20, dialog, testListId, instance(), nullptr));
        platform::Window spinner =
            platform::createWindow(0, controlclass::UpDown, nullptr, style::Spinner, 0, 0, 0, 0, dialog,
                                   testSpinnerId, instance(), nullptr);
        for (const wchar_t* entry : {L"one", L"two", L"three"}) {
            SendMessageW(controls.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
        }
        SendMessageW(controls.list, LB_SETCURSEL, 0, 0);
        platform::sendMessage(spinner, msg::UpDownSetBuddy, reinterpret_cast<platform::WParam>(controls.list),
                              0);
        return 1;
    }
    case WM_HOTKEY: platform::shellBackKeyHandoff(message, first, second); return 0;
    case WM_COMMAND:
        if (LOWORD(first) == cmd::Ok || LOWORD(first) == cmd::Cancel) {
            platform::endDialog(dialog, 40 + LOWORD(first));
            return 1;
        }
        return 0;
    case WM_DESTROY: platform::destroyWindow(controls.menuBar); return 0;
    default: return 0;
    }
}

platform::Result runTestDialog(HWND owner) {
    auto* found = platform::findResource(instance(), resource::DialogTemplate, resource::DialogResourceType);
    return platform::runDialogFromTemplate(instance(), platform::loadResource(instance(), found),
                                           toWindow(owner), testDialogProc, 0);
}

// A key pressed and let go, as the desktop delivers it to the focused control, queued before the dialog's
// loop runs.
void queueKey(HWND window, UINT key) {
    constexpr LPARAM released = (LPARAM{1} << 30) | (LPARAM{1} << 31) | 1;
    PostMessageW(window, WM_KEYDOWN, key, 1);
    PostMessageW(window, WM_KEYUP, key, released);
}

// ---- the expected sequences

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

// F1 pressed, held and let go gives the left soft key's command once; Back reaches the window as its key.
const sequence::Expected mainLoopF1ThenBack[] = {
    {WM_COMMAND, Sent | First | Second, MAKEWPARAM(cmd::Play, 0), 0},
    {WM_KEYDOWN, Posted | First | Second, VK_ESCAPE, 1},
};

// The injected B, passed on by the hook, reaches the focused window once, from its queue.
const sequence::Expected injectedKeyReachesWindow[] = {
    {WM_KEYDOWN, Posted | First, 'B'},
};

// ---- cases

// The path after the program's name, as the association's "%1", drag and drop, "Open with" and a bare
// command line pass it.
void commandTailCase() {
    struct Row {
        const wchar_t* line;
        const wchar_t* tail;
    };
    const Row rows[] = {
        {L"\"C:\\Program Files\\Keystrand\\keystrand.exe\" C:\\users\\a b\\x.mac", L"C:\\users\\a b\\x.mac"},
        {L"\"C:\\Program Files\\Keystrand\\keystrand.exe\" \"C:\\users\\a b\\x.mac\"",
         L"C:\\users\\a b\\x.mac"},
        {L"keystrand.exe C:\\x.mac", L"C:\\x.mac"},
        {L"keystrand.exe", L""},
        {L"\"keystrand.exe\"", L""},
        {L"keystrand.exe   \t  \"quoted path\"", L"quoted path"},
        {L"keystrand.exe \"quoted path\"  \t", L"quoted path"},
        {L"keystrand.exe \"\"", L""},
        {L"keystrand.exe \"\"x.mac\"\"", L"\"\"x.mac\"\""},
        {L"keystrand.exe \"a.mac\" \"b.mac\"", L"\"a.mac\" \"b.mac\""},
        {L"keystrand.exe \"half.mac", L"\"half.mac"},
        {L"keystrand.exe\tC:\\a", L"C:\\a"},
        {L"\"C:\\a b\\k.exe\"C:\\x.mac", L"C:\\x.mac"},
        {L"\"unterminated", L""},
        {L"k.exe x   ", L"x"},
        {L"", L""},
    };
    for (const Row& row : rows) {
        CHECK_TEXT(std::wstring(win32port::commandTail(row.line)), row.tail);
    }
    CHECK(win32port::commandTail(nullptr).empty());
}

void phonePathsCase() {
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    std::wstring windowsDir = windows;
    std::wstring drive = windowsDir.substr(0, 2);
    struct Row {
        std::wstring phone;
        std::wstring desktop;
    };
    const Row rows[] = {
        {L"\\Windows\\notepad.exe", windowsDir + L"\\notepad.exe"},
        {L"\\windows", windowsDir},
        {L"\\Windows\\*.exe", windowsDir + L"\\*.exe"},
        {L"\\WindowsApps\\x.exe", drive + L"\\WindowsApps\\x.exe"},
        {L"\\users\\me\\AppData\\Roaming\\Keystrand\\a b.mac",
         drive + L"\\users\\me\\AppData\\Roaming\\Keystrand\\a b.mac"},
        {L"\\", drive + L"\\"},
        {L"C:\\already\\there", L"C:\\already\\there"},
        {L"\\\\server\\share\\x", L"\\\\server\\share\\x"},
        {L"relative\\x", L"relative\\x"},
    };
    for (const Row& row : rows) {
        wchar_t out[win32port::desktopPathCapacity];
        CHECK(win32port::desktopPath(row.phone, out));
        CHECK_TEXT(out, row.desktop);
    }
    std::wstring tooLong = L"\\" + std::wstring(win32port::desktopPathCapacity, L'x');
    wchar_t out[win32port::desktopPathCapacity];
    CHECK(!win32port::desktopPath(tooLong, out));

    wchar_t onDrive[64];
    lstrcpyW(onDrive, (drive + L"\\users\\me").c_str());
    win32port::phonePathInPlace(onDrive);
    CHECK_TEXT(onDrive, L"\\users\\me");
    wchar_t otherDrive[] = L"Q:\\elsewhere";
    win32port::phonePathInPlace(otherDrive);
    CHECK_TEXT(otherDrive, L"Q:\\elsewhere");

    // The special folders come as the phone has them, rooted, and name real folders.
    for (int folder : {shell::StartMenuFolder, shell::AppDataFolder}) {
        wchar_t path[file::PathCapacity] = {};
        CHECK(platform::specialFolderPath(nullptr, path, folder, false));
        CHECK(path[0] == L'\\' && path[1] != L'\\');
        wchar_t desktop[win32port::desktopPathCapacity];
        CHECK(win32port::desktopPath(path, desktop));
        DWORD attributes = GetFileAttributesW(desktop);
        CHECK(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    }
}

// Back, the spinner and the soft keys inside a modal dialog, with the owner's posted message delivered
// while the dialog is open.
void dialogKeysCase() {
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
void dialogControlsCase() {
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
void dialogBackWithoutOverrideCase() {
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

// The main loop: F1, once let go, gives the left soft key's command; Back without an override reaches the
// window itself.
void mainLoopSoftKeysCase() {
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

// A top-level window with the default place covers the work area; a control with a parent becomes a
// child even when its style lacks the bit.
void windowCreationCase() {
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

struct HookSeen {
    WPARAM message;
    platform::KeyRecord record;
};
std::vector<HookSeen> hookSeen;
platform::NextHookEntry nextEntry = nullptr;
platform::Hook installedHook = nullptr;

platform::Result recordingHookProc(int code, platform::WParam message, platform::LParam record) {
    const auto* key = reinterpret_cast<const platform::KeyRecord*>(record);
    if (code == hook::Action && key->extraInfo == 0x5A17) {
        hookSeen.push_back({message, *key});
    }
    return nextEntry(installedHook, code, message, record);
}

// The hook entries found by name in the phone's core library install a real low-level hook; an injected
// key reaches the hook as the phone's record and, passed on, the focused window.
void hookAndInjectionCase() {
    platform::Library core = platform::loadLibrary(hook::LibraryName);
    CHECK(core != nullptr);
    auto setEntry = reinterpret_cast<platform::SetHookEntry>(platform::findEntry(core, hook::SetEntryName));
    nextEntry = reinterpret_cast<platform::NextHookEntry>(platform::findEntry(core, hook::NextEntryName));
    auto unhook = reinterpret_cast<platform::UnhookEntry>(platform::findEntry(core, hook::UnhookEntryName));
    CHECK(setEntry != nullptr && nextEntry != nullptr && unhook != nullptr);
    CHECK(platform::findEntry(core, "GetProcAddressW") == nullptr);
    if (setEntry == nullptr || nextEntry == nullptr || unhook == nullptr) {
        return;
    }
    CHECK(setEntry(2, recordingHookProc, nullptr, 0) == nullptr); // only the low-level keyboard hook

    HWND window = makeRecordingWindow();
    SetForegroundWindow(window);
    SetFocus(window);
    pump(100);
    installedHook = setEntry(hook::LowLevelKeyboard, recordingHookProc, nullptr, 0);
    CHECK(installedHook != nullptr);
    hookSeen.clear();
    received.clear();
    platform::InputRecord records[2] = {};
    for (platform::InputRecord& r : records) {
        r.type = hook::InputKeyboard;
        r.keyCode = 'B';
        r.extraInfo = 0x5A17;
    }
    records[1].flags = key::ReleaseFlags;
    CHECK(platform::injectInput(2, records, hook::InputRecordSize) == 2);
    CHECK(platform::injectInput(1, records, 40) == 0); // the desktop's own record size is not the phone's
    pump(500);
    CHECK(hookSeen.size() == 2);
    if (hookSeen.size() == 2) {
        CHECK(hookSeen[0].message == WM_KEYDOWN && hookSeen[0].record.keyCode == 'B');
        CHECK(hookSeen[1].message == WM_KEYUP && hookSeen[1].record.keyCode == 'B');
    }
    expectSequence(injectedKeyReachesWindow, "an injected key");
    CHECK(unhook(installedHook) != 0);
    hookSeen.clear();
    platform::injectKeyEvent('C', 0, key::PressFlags, 0x5A17);
    platform::injectKeyEvent('C', 0, key::ReleaseFlags, 0x5A17);
    pump(300);
    CHECK(hookSeen.empty()); // removed
    DestroyWindow(window);
}

// ---- a key's identity: its scan code and extended bit, which a macro file does not keep

struct IdentitySeen {
    DWORD keyCode;
    DWORD scanCode;
    bool extended;
};
std::vector<IdentitySeen> identitySeen;
constexpr ULONG_PTR identityMark = 0x1D1D;

LRESULT CALLBACK identityHook(int code, WPARAM message, LPARAM data) {
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    bool press = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    if (code == HC_ACTION && key->dwExtraInfo == identityMark && press) {
        identitySeen.push_back({key->vkCode, key->scanCode, (key->flags & LLKHF_EXTENDED) != 0});
    }
    return CallNextHookEx(nullptr, code, message, data);
}

// Each key injected through both injection services as a file gives it (no scan code, no extended bit)
// reaches the low-level hook as a keyboard's key would: the dedicated key for a code that the keypad
// shares, the right key of a pair for the right's code, the main Enter for Return. (The keypad's digits are
// left out: Wine reports them with scan code 0 whatever the injection gives.)
void keyIdentityCase() {
    struct Row {
        const char* name;
        std::uint16_t keyCode;
        std::uint16_t scanInRecord = 0; // as loaded from a file
        DWORD scanCode;
        bool extended = false;
    };
    const Row rows[] = {
        {.name = "Left", .keyCode = VK_LEFT, .scanCode = 0x4B, .extended = true},
        {.name = "Down", .keyCode = VK_DOWN, .scanCode = 0x50, .extended = true},
        {.name = "Home", .keyCode = VK_HOME, .scanCode = 0x47, .extended = true},
        {.name = "Page Down", .keyCode = VK_NEXT, .scanCode = 0x51, .extended = true},
        {.name = "Delete", .keyCode = VK_DELETE, .scanCode = 0x53, .extended = true},
        {.name = "right Ctrl", .keyCode = VK_RCONTROL, .scanCode = 0x1D, .extended = true},
        {.name = "right Alt", .keyCode = VK_RMENU, .scanCode = 0x38, .extended = true},
        {.name = "Apps", .keyCode = VK_APPS, .scanCode = 0x5D, .extended = true},
        {.name = "Divide", .keyCode = VK_DIVIDE, .scanCode = 0x35, .extended = true},
        {.name = "Print Screen", .keyCode = VK_SNAPSHOT, .scanCode = 0x37, .extended = true},
        {.name = "Pause", .keyCode = VK_PAUSE, .scanCode = 0x45, .extended = false},
        {.name = "Return", .keyCode = VK_RETURN, .scanCode = 0x1C, .extended = false},
        {.name = "left Ctrl", .keyCode = VK_LCONTROL, .scanCode = 0x1D, .extended = false},
        {.name = "keypad *", .keyCode = VK_MULTIPLY, .scanCode = 0x37, .extended = false},
        {.name = "letter Q", .keyCode = 'Q', .scanCode = 0x10, .extended = false},
        {.name = "a record's own scan code is kept", .keyCode = 'Q', .scanInRecord = 0x2C, .scanCode = 0x2C},
    };
    HWND window = makeRecordingWindow();
    SetForegroundWindow(window);
    SetFocus(window);
    pump(100);
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, identityHook, GetModuleHandleW(nullptr), 0);
    CHECK(hook != nullptr);
    for (const Row& row : rows) {
        identitySeen.clear();
        platform::InputRecord records[2] = {};
        for (platform::InputRecord& r : records) {
            r.type = hook::InputKeyboard;
            r.keyCode = row.keyCode;
            r.scanCode = row.scanInRecord;
            r.extraInfo = identityMark;
        }
        records[1].flags = key::ReleaseFlags;
        platform::injectInput(2, records, hook::InputRecordSize);
        if (row.scanInRecord == 0 && row.keyCode < 256) {
            platform::injectKeyEvent(static_cast<std::uint8_t>(row.keyCode), 0, key::PressFlags,
                                     identityMark);
            platform::injectKeyEvent(static_cast<std::uint8_t>(row.keyCode), 0, key::ReleaseFlags,
                                     identityMark);
        }
        pump(60);
        std::size_t expected = row.scanInRecord == 0 ? 2 : 1;
        bool right = identitySeen.size() == expected;
        for (const IdentitySeen& seen : identitySeen) {
            right = right && seen.keyCode == row.keyCode && seen.scanCode == row.scanCode &&
                    seen.extended == row.extended;
        }
        if (!right) {
            std::printf("  %s: expected scan 0x%lX%s, the hook saw", row.name, row.scanCode,
                        row.extended ? " extended" : "");
            for (const IdentitySeen& seen : identitySeen) {
                std::printf(" [key %lu scan 0x%lX%s]", seen.keyCode, seen.scanCode,
                            seen.extended ? " extended" : "");
            }
            std::printf("\n");
            ++failures;
        }
    }
    UnhookWindowsHookEx(hook);
    DestroyWindow(window);
}

std::wstring appDataPhonePath() {
    wchar_t path[file::PathCapacity] = {};
    platform::specialFolderPath(nullptr, path, shell::AppDataFolder, false);
    return path;
}

bool writeText(const std::wstring& path, const char* text) {
    platform::File file =
        platform::createFile(path.c_str(), file::WriteAccess, 0, file::CreateAlways, file::NormalAttributes);
    if (file == platform::invalidFile) {
        return false;
    }
    std::uint32_t written = 0;
    bool ok = platform::writeFile(file, text, static_cast<std::uint32_t>(std::strlen(text)), &written);
    platform::closeFile(file);
    return ok && written == std::strlen(text);
}

std::string readText(const std::wstring& path) {
    platform::File file =
        platform::createFile(path.c_str(), file::ReadAccess, 0, file::OpenExisting, file::NormalAttributes);
    if (file == platform::invalidFile) {
        return "<missing>";
    }
    std::uint64_t size = 0;
    platform::fileSize(file, &size);
    std::string text(size, '\0');
    std::uint32_t read = 0;
    platform::readFile(file, text.data(), static_cast<std::uint32_t>(size), &read);
    platform::closeFile(file);
    return text;
}

// Files through phone paths: create-new refuses an existing file with error 80, replace swaps in one step,
// a search yields neither "." nor "..", and folders come with the directory attribute.
void filesCase() {
    std::wstring folder = appDataPhonePath() + L"\\PortTest";
    platform::createFolder(folder.c_str());
    CHECK(writeText(folder + L"\\a.mac", "old"));
    CHECK(writeText(folder + L"\\a.tmp", "new"));
    platform::File again = platform::createFile((folder + L"\\a.mac").c_str(), file::WriteAccess, 0,
                                                file::CreateNew, file::NormalAttributes);
    CHECK(again == platform::invalidFile);
    CHECK(platform::lastError() == file::ErrorFileExists);
    CHECK(platform::replaceFile((folder + L"\\a.mac").c_str(), (folder + L"\\a.tmp").c_str()));
    CHECK(readText(folder + L"\\a.mac") == "new");
    CHECK(readText(folder + L"\\a.tmp") == "<missing>");
    CHECK(platform::replaceFile((folder + L"\\b.mac").c_str(),
                                (folder + L"\\a.mac").c_str())); // replaced missing
    CHECK(readText(folder + L"\\b.mac") == "new");
    platform::createFolder((folder + L"\\sub").c_str());

    std::vector<std::wstring> names;
    platform::FindData found{};
    platform::FileSearch search = platform::findFirstFile((folder + L"\\*").c_str(), &found);
    CHECK(search != nullptr);
    bool subIsFolder = false;
    for (bool more = search != nullptr; more; more = platform::findNextFile(search, &found)) {
        names.push_back(found.name);
        if (std::wstring(found.name) == L"sub") {
            subIsFolder = (found.attributes & file::DirectoryAttribute) != 0;
        }
    }
    platform::findClose(search);
    CHECK(names.size() == 2);
    for (const std::wstring& name : names) {
        CHECK(name != L"." && name != L"..");
    }
    CHECK(subIsFolder);
    // An empty folder has nothing to yield once "." and ".." are left out.
    CHECK(platform::findFirstFile((folder + L"\\sub\\*").c_str(), &found) == nullptr);
    CHECK(platform::findFirstFile((folder + L"\\*.none").c_str(), &found) == nullptr);

    CHECK(platform::deleteFile((folder + L"\\b.mac").c_str()));
    CHECK(!platform::deleteFile((folder + L"\\b.mac").c_str()));
    wchar_t desktop[win32port::desktopPathCapacity];
    win32port::desktopPath(folder + L"\\sub", desktop);
    RemoveDirectoryW(desktop);
    win32port::desktopPath(folder, desktop);
    RemoveDirectoryW(desktop);
}

// The Start Menu as Windows' Start list shows it: the user's Programs folder and all users' as one tree.
// An entry of both is listed once and found in the user's; hidden and system files are left out; a folder
// is entered whatever its read-only bit; a name that neither holds is made in the user's folder.
enum Side { user, shared };

struct Planted {
    Side side;
    const wchar_t* path;
    bool folder = false;
    DWORD attributes = 0;
};

const Planted startMenuTree[] = {
    {.side = user, .path = L"Mine.lnk"},
    {.side = user, .path = L"Both.lnk"},
    {.side = shared, .path = L"Both.lnk"},
    {.side = shared, .path = L"Theirs.lnk"},
    {.side = user, .path = L"desktop.ini", .attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
    {.side = user, .path = L"Hidden.lnk", .attributes = FILE_ATTRIBUTE_HIDDEN},
    {.side = shared, .path = L"System.lnk", .attributes = FILE_ATTRIBUTE_SYSTEM},
    {.side = user, .path = L"Tools", .folder = true, .attributes = FILE_ATTRIBUTE_READONLY},
    {.side = user, .path = L"Tools\\u.lnk"},
    {.side = shared, .path = L"Tools", .folder = true},
    {.side = shared, .path = L"Tools\\c.lnk"},
    {.side = shared, .path = L"Customised", .folder = true, .attributes = FILE_ATTRIBUTE_READONLY},
    {.side = shared,
     .path = L"Customised\\desktop.ini",
     .attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
    {.side = shared, .path = L"Customised\\s.lnk"},
};

// What a search of a folder below the user's programs yields, sorted; a folder as "name\".
const struct {
    const wchar_t* folder;
    const wchar_t* listed;
} startMenuListings[] = {
    {.folder = L"", .listed = L"Both.lnk Customised\\ Mine.lnk Theirs.lnk Tools\\"},
    {.folder = L"\\Tools", .listed = L"c.lnk u.lnk"},
    {.folder = L"\\Customised", .listed = L"s.lnk"},
};

// Where an entry's path, spelled below the user's programs, leads on the desktop.
const struct {
    const wchar_t* entry;
    Side foundIn;
} startMenuPlaces[] = {
    {.entry = L"Mine.lnk", .foundIn = user},     {.entry = L"Both.lnk", .foundIn = user},
    {.entry = L"Theirs.lnk", .foundIn = shared}, {.entry = L"Tools\\c.lnk", .foundIn = shared},
    {.entry = L"Tools\\u.lnk", .foundIn = user}, {.entry = L"Customised\\s.lnk", .foundIn = shared},
    {.entry = L"New.lnk", .foundIn = user},      {.entry = L"Nowhere\\New.lnk", .foundIn = user},
};

// A desktop search's entries as the port gives them: a folder with the directory bit alone, whatever else
// it carries, so that the system enters it; a file with its own bits.
const struct {
    DWORD desktop;
    std::uint32_t given;
} foundAttributes[] = {
    {.desktop = FILE_ATTRIBUTE_DIRECTORY, .given = file::DirectoryAttribute},
    {.desktop = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY, .given = file::DirectoryAttribute},
    {.desktop = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE |
                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED,
     .given = file::DirectoryAttribute},
    {.desktop = FILE_ATTRIBUTE_ARCHIVE, .given = FILE_ATTRIBUTE_ARCHIVE},
    {.desktop = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE,
     .given = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
};

std::wstring searchListing(const std::wstring& folder) {
    std::vector<std::wstring> names;
    platform::FindData found{};
    platform::FileSearch search = platform::findFirstFile((folder + L"\\*").c_str(), &found);
    for (bool more = search != nullptr; more; more = platform::findNextFile(search, &found)) {
        names.push_back(std::wstring(found.name) +
                        (found.attributes == file::DirectoryAttribute ? L"\\" : L""));
    }
    platform::findClose(search);
    std::sort(names.begin(), names.end());
    std::wstring listing;
    for (const std::wstring& name : names) {
        listing += (listing.empty() ? L"" : L" ") + name;
    }
    return listing;
}

void startMenuCase() {
    wchar_t phoneRoot[file::PathCapacity] = {};
    CHECK(platform::specialFolderPath(nullptr, phoneRoot, shell::StartMenuFolder, false));
    wchar_t userPrograms[MAX_PATH] = {};
    wchar_t sharedPrograms[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, userPrograms);
    SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, sharedPrograms);
    // The phone's Start Menu is the user's Programs folder.
    wchar_t rootDesktop[win32port::desktopPathCapacity];
    CHECK(win32port::desktopPath(phoneRoot, rootDesktop));
    CHECK_TEXT(rootDesktop, userPrograms);

    const std::wstring test = L"\\PortStartMenu";
    const std::wstring sides[] = {userPrograms + test, sharedPrograms + test};
    for (const std::wstring& side : sides) {
        CreateDirectoryW(side.c_str(), nullptr);
    }
    for (const Planted& planted : startMenuTree) {
        std::wstring path = sides[planted.side] + L"\\" + planted.path;
        bool made = planted.folder ? CreateDirectoryW(path.c_str(), nullptr) != FALSE : writeText(path, "x");
        CHECK(made);
        if (planted.attributes != 0) {
            SetFileAttributesW(path.c_str(), planted.attributes);
            // Wine keeps no read-only bit on a folder (Windows does): the entries' table below has it.
            DWORD kept = planted.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
            DWORD got = GetFileAttributesW(path.c_str());
            if ((got & kept) != kept) {
                std::printf("  %s has attributes 0x%lx, not 0x%lx\n", narrow(path).c_str(), got,
                            planted.attributes);
                ++failures;
            }
        }
    }

    for (const auto& row : foundAttributes) {
        WIN32_FIND_DATAW entry{};
        entry.dwFileAttributes = row.desktop;
        lstrcpyW(entry.cFileName, L"Accessories");
        platform::FindData found{};
        win32port::toFindData(entry, &found);
        CHECK(found.attributes == row.given);
        CHECK_TEXT(found.name, L"Accessories");
    }

    const std::wstring phoneTest = phoneRoot + test;
    for (const auto& row : startMenuListings) {
        CHECK_TEXT(searchListing(phoneTest + row.folder), row.listed);
    }
    platform::FindData found{};
    CHECK(platform::findFirstFile((phoneTest + L"\\desktop.ini").c_str(), &found) == nullptr);
    platform::FileSearch one = platform::findFirstFile((phoneTest + L"\\Theirs.lnk").c_str(), &found);
    CHECK(one != nullptr && std::wstring(found.name) == L"Theirs.lnk");
    platform::findClose(one);

    for (const auto& row : startMenuPlaces) {
        wchar_t desktop[win32port::desktopPathCapacity];
        CHECK(win32port::desktopPath(phoneTest + L"\\" + row.entry, desktop));
        CHECK_TEXT(desktop, sides[row.foundIn] + L"\\" + row.entry);
    }
    // A shortcut that all users' programs hold reads back through the user's spelling.
    std::wstring sharedLink = sides[shared] + L"\\Notepad.lnk";
    CHECK(platform::createShortcut(sharedLink.c_str(), L"\\Windows\\notepad.exe"));
    wchar_t target[file::PathCapacity] = {};
    CHECK(platform::readShortcut((phoneTest + L"\\Notepad.lnk").c_str(), target));
    CHECK(lstrcmpiW(target, L"\\Windows\\notepad.exe") == 0);
    DeleteFileW(sharedLink.c_str());

    for (auto planted = std::rbegin(startMenuTree); planted != std::rend(startMenuTree); ++planted) {
        std::wstring path = sides[planted->side] + L"\\" + planted->path;
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        planted->folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
    }
    for (const std::wstring& side : sides) {
        CHECK(RemoveDirectoryW(side.c_str()));
    }
}

// The registry key is opened, never created; values go in and come back.
void registryCase() {
    const wchar_t* testKey = L"Software\\Wendmoor\\KeystrandPortTest";
    RegDeleteKeyW(HKEY_CURRENT_USER, testKey);
    platform::RegistryKey key = nullptr;
    CHECK(!platform::openRegistryKey(registry::CurrentUser, testKey, &key));
    HKEY probe = nullptr;
    CHECK(RegOpenKeyExW(HKEY_CURRENT_USER, testKey, 0, KEY_READ, &probe) != ERROR_SUCCESS);
    CHECK(!platform::openRegistryKey(0x80000002u, L"Software", &key)); // only the current user's hive

    HKEY made = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, testKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr);
    RegCloseKey(made);
    CHECK(platform::openRegistryKey(registry::CurrentUser, testKey, &key));
    const wchar_t value[] = L"C:\\a b\\x.mac";
    CHECK(
        platform::setRegistryValue(key, registry::MacroFileValue, registry::StringType, value, sizeof value));
    std::uint32_t type = 0;
    std::uint32_t bytes = 0;
    CHECK(platform::queryRegistryValue(key, registry::MacroFileValue, &type, nullptr, &bytes));
    CHECK(bytes == sizeof value && type == registry::StringType);
    wchar_t back[64] = {};
    bytes = sizeof back;
    CHECK(platform::queryRegistryValue(key, registry::MacroFileValue, &type, back, &bytes));
    CHECK_TEXT(back, value);
    CHECK(!platform::queryRegistryValue(key, L"Missing", &type, back, &bytes));
    platform::closeRegistryKey(key);
    RegDeleteKeyW(HKEY_CURRENT_USER, testKey);
}

// A shortcut is a shell link to the bare path of its quoted target.
void shortcutCase() {
    std::wstring folder = appDataPhonePath() + L"\\PortTest";
    platform::createFolder(folder.c_str());
    std::wstring target = folder + L"\\my macro.mac";
    CHECK(writeText(target, "x"));
    std::wstring link = folder + L"\\my macro.lnk";
    CHECK(platform::createShortcut(link.c_str(), (L"\"" + target + L"\"").c_str()));

    wchar_t linkDesktop[win32port::desktopPathCapacity];
    wchar_t targetDesktop[win32port::desktopPathCapacity];
    win32port::desktopPath(link, linkDesktop);
    win32port::desktopPath(target, targetDesktop);
    IShellLinkW* shellLink = nullptr;
    IPersistFile* persist = nullptr;
    CHECK(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                     reinterpret_cast<void**>(&shellLink))));
    if (shellLink != nullptr &&
        SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
        CHECK(SUCCEEDED(persist->Load(linkDesktop, STGM_READ)));
        wchar_t path[MAX_PATH] = {};
        CHECK(SUCCEEDED(shellLink->GetPath(path, MAX_PATH, nullptr, 0)));
        CHECK(lstrcmpiW(path, targetDesktop) == 0);
        persist->Release();
    }
    if (shellLink != nullptr) {
        shellLink->Release();
    }
    // Read back through the port: the phone's spelling, without the quotes.
    wchar_t read[file::PathCapacity] = {};
    CHECK(platform::readShortcut(link.c_str(), read));
    CHECK(lstrcmpiW(read, target.c_str()) == 0);
    DeleteFileW(linkDesktop);
    DeleteFileW(targetDesktop);
    wchar_t folderDesktop[win32port::desktopPathCapacity];
    win32port::desktopPath(folder, folderDesktop);
    RemoveDirectoryW(folderDesktop);
}

// A program's shortcut reads back as the phone spells the program's path; a file that is no shell link,
// and a missing one, give nothing. The program's own path is keystrand.exe's, or here port_tests.exe's.
void shortcutTargetCase() {
    std::wstring folder = appDataPhonePath() + L"\\PortTarget";
    platform::createFolder(folder.c_str());
    std::wstring program = L"\\Windows\\notepad.exe";
    std::wstring programLink = folder + L"\\Notepad.lnk";
    CHECK(platform::createShortcut(programLink.c_str(), program.c_str()));
    wchar_t read[file::PathCapacity] = {};
    CHECK(platform::readShortcut(programLink.c_str(), read));
    CHECK(lstrcmpiW(read, program.c_str()) == 0);

    std::wstring plain = folder + L"\\plain.lnk";
    CHECK(writeText(plain, "not a link"));
    CHECK(!platform::readShortcut(plain.c_str(), read));
    CHECK(!platform::readShortcut((folder + L"\\missing.lnk").c_str(), read));

    wchar_t own[file::PathCapacity] = {};
    CHECK(platform::programPath(own));
    wchar_t desktop[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, desktop, MAX_PATH);
    wchar_t ownDesktop[win32port::desktopPathCapacity];
    CHECK(win32port::desktopPath(own, ownDesktop));
    CHECK(lstrcmpiW(ownDesktop, desktop) == 0);

    for (const std::wstring& path : {programLink, plain}) {
        wchar_t remove[win32port::desktopPathCapacity];
        win32port::desktopPath(path, remove);
        DeleteFileW(remove);
    }
    wchar_t folderDesktop[win32port::desktopPathCapacity];
    win32port::desktopPath(folder, folderDesktop);
    RemoveDirectoryW(folderDesktop);
}

// What Windows takes for a device: its own device check, and the names its naming rules reserve beyond
// it (COM0, LPT0, CLOCK$ and the superscript digits). The part before the first dot, trailing blanks
// dropped, is what counts, whatever the case.
void reservedNamesCase() {
    struct Row {
        const wchar_t* name;
        bool reserved;
    };
    const Row rows[] = {
        {L"CON", true},        {L"con", true},        {L"Prn", true},       {L"aux", true},
        {L"nUL", true},        {L"COM1", true},       {L"com9", true},      {L"lpt1", true},
        {L"LPT9", true},       {L"con.b", true},      {L"CON  ", true},     {L"nul .txt", true},
        {L"CONIN$", true},     {L"conout$", true},    {L"CLOCK$", true},    {L"COM0", true},
        {L"lpt0", true},       {L"COM\u00b9", true},  {L"lpt\u00b2", true}, {L"COM\u00b3.mac", true},
        {L"Console", false},   {L"a.con", false},     {L"icon", false},     {L"lpt10", false},
        {L"COM\u00b4", false}, {L"COM\u0663", false}, {L"Demo", false},     {L"my macro", false},
        {L"CLOCK", false},     {L"...", false},
    };
    for (const Row& row : rows) {
        if (platform::isReservedName(row.name) != row.reserved) {
            std::printf("  %s: reserved %d, expected %d\n", narrow(row.name).c_str(), !row.reserved,
                        row.reserved);
            ++failures;
        }
    }
}

// Texts come from the language module by number, cut to the capacity; a missing one loads as nothing.
void textsCase() {
    wchar_t buffer[textBufferCapacity];
    CHECK(platform::loadString(instance(), text::AppTitle, buffer, textBufferCapacity) == 9);
    CHECK_TEXT(buffer, L"Keystrand");
    CHECK(platform::loadString(instance(), text::LocationWindows, buffer, textBufferCapacity) == 8);
    CHECK_TEXT(buffer, L"\\Windows");
    CHECK(platform::loadString(instance(), text::ProductLine, buffer, 5) == 4);
    CHECK(buffer[4] == 0);
    buffer[0] = L'x';
    CHECK(platform::loadString(instance(), 39999, buffer, textBufferCapacity) == 0);
    CHECK(buffer[0] == 0);
    // The language the texts follow.
    LANGID language = GetUserDefaultUILanguage();
    CHECK(platform::userDefaultLanguage() == language);
    platform::loadString(instance(), text::MenuExit, buffer, textBufferCapacity);
    CHECK_TEXT(buffer, language == 0x0804 ? L"\x9000\x51fa" : L"Exit");
}

// Under a Chinese user interface (LANG=zh_CN.UTF-8 under Wine) the texts come from the Chinese module.
void textsChineseCase() {
    CHECK(platform::userDefaultLanguage() == 0x0804);
    wchar_t buffer[textBufferCapacity];
    CHECK(platform::loadString(instance(), text::MenuExit, buffer, textBufferCapacity) == 2);
    CHECK_TEXT(buffer, L"\x9000\x51fa");
    CHECK(platform::loadString(instance(), text::LocationStartMenu, buffer, textBufferCapacity) == 4);
    CHECK_TEXT(buffer, L"\x5f00\x59cb\x83dc\x5355");
    // Texts the same in both languages still come through.
    platform::loadString(instance(), text::AppTitle, buffer, textBufferCapacity);
    CHECK_TEXT(buffer, L"Keystrand");
    // The soft keys' labels name their PC keys in this language too.
    HWND window = makeRecordingWindow();
    HWND bar = toHwnd(makeMenuBar(window, menubar::Main));
    wchar_t label[win32port::softKeyLabelCapacity];
    win32port::softKeyLabel(bar, false, label);
    CHECK_TEXT(label, L"F1 \x64ad\x653e");
    win32port::softKeyLabel(bar, true, label);
    CHECK_TEXT(label, L"F2 \x83dc\x5355");
    DestroyWindow(window);
}

// The program's own resources: the empty dialog template, the state icons at 16 x 16 and the picture.
void resourcesCase() {
    platform::Resource found =
        platform::findResource(instance(), resource::DialogTemplate, resource::DialogResourceType);
    CHECK(found != nullptr);
    const auto* dialog = static_cast<const DLGTEMPLATE*>(platform::loadResource(instance(), found));
    CHECK(dialog != nullptr);
    if (dialog != nullptr) {
        CHECK(dialog->style == style::DialogTemplate);
        CHECK(dialog->cdit == 0 && dialog->x == 0 && dialog->y == 0 && dialog->cx == 121 &&
              dialog->cy == 159);
        // Menu, class and title are empty; the point size and face name follow.
        const auto* words = reinterpret_cast<const WORD*>(dialog + 1);
        CHECK(words[0] == 0 && words[1] == 0 && words[2] == 0);
        CHECK(words[3] == 8);
        CHECK_TEXT(reinterpret_cast<const wchar_t*>(words + 4), L"MS Shell Dlg 2");
    }
    for (std::uint32_t id = resource::IdleIcon; id <= resource::RecordingIcon; ++id) {
        platform::Icon icon = platform::loadIcon(instance(), id);
        CHECK(icon != nullptr);
        ICONINFO info{};
        BITMAP mask{};
        if (icon != nullptr && GetIconInfo(reinterpret_cast<HICON>(icon), &info)) {
            GetObjectW(info.hbmMask, sizeof mask, &mask);
            CHECK(mask.bmWidth == 16);
            DeleteObject(info.hbmMask);
            DeleteObject(info.hbmColor);
        }
        platform::destroyIcon(icon);
    }
    CHECK(platform::loadIcon(instance(), resource::AppIcon) != nullptr);
    platform::Bitmap picture = platform::loadBitmap(instance(), resource::MainBitmap);
    CHECK(picture != nullptr);
    BITMAP bitmap{};
    GetObjectW(reinterpret_cast<HBITMAP>(picture), sizeof bitmap, &bitmap);
    CHECK(bitmap.bmWidth == resource::MainBitmapWidth && bitmap.bmHeight == resource::MainBitmapHeight);
    platform::deleteBitmap(picture);
}

// ---- the playback's timer and the tick count

struct TimerRow {
    const char* what;
    OnTick onTick;
    void (*act)(platform::Window window, platform::Window other);
    DWORD pumpMs;
    int fewestTicks; // timer messages the window receives during the pump
    int mostTicks;
    bool raisedAfter; // the timer resolution is still raised after the pump
};

// An expiry that fired before the kill or re-arm that follows, its message still waiting in the queue.
void letExpiryWait(platform::Window window) {
    CHECK(platform::setTimer(window, timer::Playback, 0));
    Sleep(60);
    CHECK((HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) != 0);
}

const TimerRow timerRows[] = {
    {"a tick killed by its handler comes once", OnTick::kill,
     [](platform::Window w, platform::Window) { CHECK(platform::setTimer(w, timer::Playback, 20)); }, 200, 1,
     1, false},
    {"killed before its expiry: never delivered", OnTick::nothing,
     [](platform::Window w, platform::Window) {
         CHECK(platform::setTimer(w, timer::Playback, 40));
         CHECK(platform::killTimer(w, timer::Playback));
         CHECK(!platform::killTimer(w, timer::Playback)); // nothing left to kill
     },
     200, 0, 0, false},
    {"a re-arm replaces the earlier arming", OnTick::kill,
     [](platform::Window w, platform::Window) {
         CHECK(platform::setTimer(w, timer::Playback, 300));
         CHECK(platform::setTimer(w, timer::Playback, 20));
     },
     500, 1, 1, false},
    {"an expiry posted before the kill is dropped", OnTick::nothing,
     [](platform::Window w, platform::Window) {
         letExpiryWait(w);
         CHECK(platform::killTimer(w, timer::Playback));
     },
     200, 0, 0, false},
    {"an expiry posted before a re-arm is dropped; the new arming is still due", OnTick::nothing,
     [](platform::Window w, platform::Window) {
         letExpiryWait(w);
         CHECK(platform::setTimer(w, timer::Playback, 2000));
     },
     200, 0, 0, true},
    {"not killed, it repeats", OnTick::nothing,
     [](platform::Window w, platform::Window) { CHECK(platform::setTimer(w, timer::Playback, 25)); }, 300, 3,
     12, true},
    {"a handler that re-arms keeps the resolution", OnTick::rearm,
     [](platform::Window w, platform::Window) { CHECK(platform::setTimer(w, timer::Playback, 10)); }, 200, 1,
     1, true},
    {"the kill of one of two keeps the resolution", OnTick::nothing,
     [](platform::Window w, platform::Window other) {
         CHECK(platform::setTimer(w, timer::Playback, 2000));
         CHECK(platform::setTimer(other, timer::Playback, 2000));
         CHECK(platform::killTimer(w, timer::Playback));
     },
     0, 0, 0, true},
};

// Each row starts with no timer armed and the system's resolution given back, and ends so once every timer
// is killed.
void timerCase() {
    platform::Window window = toWindow(makeRecordingWindow());
    platform::Window other = toWindow(makeRecordingWindow());
    for (const TimerRow& row : timerRows) {
        std::printf("  %s\n", row.what);
        pump(50);
        received.clear();
        onTick = row.onTick;
        CHECK(!win32port::timerResolutionRaised());
        row.act(window, other);
        pump(row.pumpMs);
        int ticks = 0;
        for (const sequence::Seen& r : received) {
            CHECK(r.message == WM_TIMER && r.first == timer::Playback && r.second == 0);
            ticks += r.message == WM_TIMER ? 1 : 0;
        }
        if (ticks < row.fewestTicks || ticks > row.mostTicks) {
            std::printf("  %d ticks, expected %d to %d\n", ticks, row.fewestTicks, row.mostTicks);
            ++failures;
        }
        CHECK(win32port::timerResolutionRaised() == row.raisedAfter);
        platform::killTimer(window, timer::Playback);
        platform::killTimer(other, timer::Playback);
        CHECK(!win32port::timerResolutionRaised());
    }
    onTick = OnTick::nothing;

    // A window's timers end with it, and so does the raised resolution.
    CHECK(platform::setTimer(other, timer::Playback, 2000));
    CHECK(win32port::timerResolutionRaised());
    platform::destroyWindow(other);
    CHECK(!win32port::timerResolutionRaised());
    // The status icon's timer stays on the desktop's and leaves the resolution alone.
    CHECK(platform::setTimer(window, timer::StatusIcon, timer::StatusIconPeriodMs));
    CHECK(!win32port::timerResolutionRaised());
    CHECK(platform::killTimer(window, timer::StatusIcon));
    platform::destroyWindow(window);
}

// The tick count: the performance counter in milliseconds, 32 bits that wrap, moving in steps of one.
void tickCountCase() {
    struct Row {
        std::uint64_t count;
        std::uint64_t perSecond;
        std::uint32_t ms;
    };
    constexpr std::uint64_t tenMHz = 10'000'000;
    constexpr std::uint64_t threeGHz = 3'000'000'000;
    const Row rows[] = {
        {0, tenMHz, 0},
        {1234, 1000, 1234},
        {5 * tenMHz + 12'345, tenMHz, 5001},
        {(std::uint64_t{1} << 32) * 10'000 + 70'000, tenMHz, 7},           // past 2^32 ms: wraps
        {threeGHz * 86'400 * 365, threeGHz, 1'471'228'928},                // a year at 3 GHz: no overflow
        {threeGHz * 86'400 * 365 + threeGHz / 2, threeGHz, 1'471'229'428}, // half a second more
    };
    for (const Row& row : rows) {
        std::uint32_t ms = win32port::countToMilliseconds(row.count, row.perSecond);
        if (ms != row.ms) {
            std::printf("  %llu at %llu/s gave %u ms, expected %u\n",
                        static_cast<unsigned long long>(row.count),
                        static_cast<unsigned long long>(row.perSecond), ms, row.ms);
            ++failures;
        }
    }
    // Watched for 100 ms, the count moves by single milliseconds whenever this thread runs (the desktop's
    // tick count of 15.6 ms steps never does), however the machine shares its cores.
    std::uint32_t first = platform::tickCount();
    std::uint32_t last = first;
    int singleSteps = 0;
    while (last - first < 100) {
        std::uint32_t now = platform::tickCount();
        singleSteps += now - last == 1 ? 1 : 0;
        last = now;
    }
    if (singleSteps < 10) {
        std::printf("  %d steps of one millisecond in 100 ms\n", singleSteps);
        ++failures;
    }
    // It keeps the pace of the desktop's clock: both read within one millisecond of this thread's time.
    auto readBoth = [](std::uint32_t& tick, DWORD& desktop) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            tick = platform::tickCount();
            desktop = GetTickCount();
            if (platform::tickCount() - tick <= 1) {
                return;
            }
        }
    };
    std::uint32_t tickBefore = 0;
    std::uint32_t tickAfter = 0;
    DWORD desktopBefore = 0;
    DWORD desktopAfter = 0;
    readBoth(tickBefore, desktopBefore);
    Sleep(300);
    readBoth(tickAfter, desktopAfter);
    auto drift = static_cast<std::int32_t>((tickAfter - tickBefore) - (desktopAfter - desktopBefore));
    if (drift <= -20 || drift >= 20) {
        std::printf("  %d ms apart from the desktop's clock after 300 ms\n", drift);
        ++failures;
    }
}

// The opt-out of Windows 11's timer-resolution throttling: made with the first raise of the resolution where
// the call is there, its absence and its refusal harmless.
void timerThrottlingCase() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    bool callThere = GetProcAddress(kernel, "SetProcessInformation") != nullptr;
    std::printf("  SetProcessInformation is %s\n", callThere ? "there" : "missing");
    using win32port::TimerThrottlingOptOut;
    struct Row {
        const char* what;
        HMODULE module;
        const char* entry;
        bool expectCall; // Made or Refused, rather than Missing
    };
    const Row rows[] = {
        {.what = "the system's own call",
         .module = kernel,
         .entry = "SetProcessInformation",
         .expectCall = callThere},
        {.what = "a system without the call",
         .module = kernel,
         .entry = "SetProcessInformationNone",
         .expectCall = false},
        {.what = "no module", .module = nullptr, .entry = "SetProcessInformation", .expectCall = false},
    };
    for (const Row& row : rows) {
        TimerThrottlingOptOut got = win32port::optOutOfTimerThrottling(row.module, row.entry);
        bool called = got == TimerThrottlingOptOut::Made || got == TimerThrottlingOptOut::Refused;
        if (called != row.expectCall || got == TimerThrottlingOptOut::NotTried) {
            std::printf("  %s: outcome %d\n", row.what, static_cast<int>(got));
            ++failures;
        }
    }
    // The playback's timer asks once, when it raises the resolution, and ticks whatever the answer.
    platform::Window window = toWindow(makeRecordingWindow());
    pump(50);
    received.clear();
    onTick = OnTick::kill;
    CHECK(platform::setTimer(window, timer::Playback, 20));
    TimerThrottlingOptOut made = win32port::timerThrottlingOptOut();
    std::printf("  with the first raise: outcome %d\n", static_cast<int>(made));
    CHECK(made != TimerThrottlingOptOut::NotTried);
    CHECK((made != TimerThrottlingOptOut::Missing) == callThere);
    pump(200);
    CHECK(received.size() == 1 && received[0].message == WM_TIMER);
    onTick = OnTick::nothing;
    // Where the system took it, it says so when asked back.
    using GetInformation = BOOL(WINAPI*)(HANDLE, int, void*, DWORD);
    auto get = reinterpret_cast<GetInformation>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "GetProcessInformation")));
    ULONG state[3] = {1, 0, 0};
    if (made == TimerThrottlingOptOut::Made && get != nullptr &&
        get(GetCurrentProcess(), 4, state, sizeof state)) {
        CHECK((state[1] & 0x4) != 0 && (state[2] & 0x4) == 0);
    }
    platform::destroyWindow(window);
}

// ---- the end of a playback hands the keys to their target

// A program beside keystrand.exe: a window on a thread of its own that counts the keys it receives, and
// notes each with the moment it came.
LONG targetKeys = 0;
HWND targetWindow = nullptr;

struct TargetKey {
    UINT message;
    WPARAM keyCode;
    std::uint32_t tick;
};
constexpr LONG targetLogCapacity = 1024;
TargetKey targetLog[targetLogCapacity];
LONG targetLogged = 0;

LRESULT CALLBACK keyTargetProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) {
        std::uint32_t tick = win32port::performanceTickCount();
        LONG at = InterlockedCompareExchange(&targetLogged, 0, 0);
        if (at < targetLogCapacity) {
            targetLog[at] = {message == WM_SYSKEYDOWN ? WM_KEYDOWN
                             : message == WM_SYSKEYUP ? WM_KEYUP
                                                      : message,
                             first, tick};
            InterlockedIncrement(&targetLogged);
        }
        InterlockedIncrement(&targetKeys);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, first, second);
}

DWORD WINAPI keyTargetThread(void* ready) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = keyTargetProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = L"PortTestKeyTarget";
    RegisterClassW(&windowClass);
    targetWindow = CreateWindowExW(0, L"PortTestKeyTarget", L"Key target", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                   0, 0, 200, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetEvent(static_cast<HANDLE>(ready));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    return 0;
}

// Keys injected into the target just before the main window comes forward all reach it, round after round:
// the end of the playback waits until the target has taken them.
void playbackEndCase() {
    HWND window = makeRecordingWindow();
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, keyTargetThread, ready, 0, nullptr);
    CHECK(WaitForSingleObject(ready, 5000) == WAIT_OBJECT_0 && targetWindow != nullptr);
    constexpr int rounds = 10;
    constexpr int keysPerRound = 20;
    int lostRounds = 0;
    for (int round = 0; round < rounds; ++round) {
        SetForegroundWindow(targetWindow);
        pump(150);
        CHECK(GetForegroundWindow() == targetWindow);
        InterlockedExchange(&targetKeys, 0);
        for (int i = 0; i < keysPerRound; ++i) {
            platform::InputRecord record{};
            record.type = hook::InputKeyboard;
            record.keyCode = 'K';
            record.flags = i % 2 == 0 ? key::PressFlags : key::ReleaseFlags;
            platform::injectInput(1, &record, hook::InputRecordSize);
        }
        platform::playbackBracket(playback::BracketEnd);
        SetForegroundWindow(window);
        pump(300);
        LONG got = InterlockedCompareExchange(&targetKeys, 0, 0);
        if (got != keysPerRound) {
            std::printf("  round %d: %ld of %d keys reached the target\n", round, got, keysPerRound);
            ++lostRounds;
        }
    }
    CHECK(lostRounds == 0);
    PostMessageW(targetWindow, WM_CLOSE, 0, 0);
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
    CloseHandle(ready);
    DestroyWindow(window);
}

// ---- launched programs, the foreground and the program's identity

// The top-level window that the process made, visible or not.
HWND windowOfProcess(DWORD process) {
    struct Search {
        DWORD process;
        HWND found;
    } search{process, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s->process && GetParent(window) == nullptr) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The key logger started through the port's shell, its process kept; its window shows after the delay.
platform::ExecuteRecord startLogger(const wchar_t* parameters) {
    platform::ExecuteRecord record{};
    record.size = shell::ExecuteRecordSize;
    record.mask = shell::KeepProcess;
    record.verb = shell::OpenVerb;
    record.file = L"\\Windows\\keylogger.exe";
    record.parameters = parameters;
    record.show = show::Normal;
    CHECK(platform::shellExecute(&record));
    CHECK(record.process != nullptr);
    return record;
}

HWND waitForWindowOf(HANDLE process) {
    DWORD id = GetProcessId(process);
    for (int i = 0; i < 400; ++i) {
        HWND window = windowOfProcess(id);
        if (window != nullptr && IsWindowVisible(window)) {
            return window;
        }
        pump(25);
    }
    return nullptr;
}

void closeLogger(HANDLE process) {
    HWND window = windowOfProcess(GetProcessId(process));
    if (window != nullptr) {
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(process, 5000) != WAIT_OBJECT_0) {
        TerminateProcess(process, 1);
    }
}

// Another program's window becomes active once its thread takes its messages. Under Wine without a window
// manager the focus may go back to the window that had it when this thread takes its own: the state is read
// as soon as the window is in front.
bool bringForward(HWND window) {
    for (int i = 0; i < 100 && GetForegroundWindow() != window; ++i) {
        if (i % 10 == 0) {
            platform::setForegroundWindow(toWindow(window));
        }
        if (GetForegroundWindow() != window) {
            pump(20);
        }
    }
    return GetForegroundWindow() == window;
}

const char* stateName(platform::LaunchedProgram state) {
    switch (state) {
    case platform::LaunchedProgram::Starting: return "Starting";
    case platform::LaunchedProgram::InFront: return "InFront";
    case platform::LaunchedProgram::OutOfReach: return "OutOfReach";
    case platform::LaunchedProgram::Settling: return "Settling";
    }
    return "?";
}

void expectState(platform::LaunchWatch watch, platform::LaunchedProgram expected, const char* what) {
    platform::LaunchedProgram state = platform::launchedProgramState(watch);
    if (state != expected) {
        std::printf("  %s: %s, expected %s\n", what, stateName(state), stateName(expected));
        ++failures;
    }
}

using platform::LaunchedProgram;

// Which window is brought in front, how long it stays there before the watch is asked, and what it says.
struct FrontStep {
    const char* what;
    HWND* front;
    DWORD stayMs;
    LaunchedProgram expected;
};

// A window counts as the launched program's only once it has stayed in front this long (the port's
// settle time, 300 ms, with room for the looks' own steps).
constexpr DWORD settled = 450;

void expectSteps(platform::LaunchWatch watch, std::span<const FrontStep> steps) {
    for (const FrontStep& step : steps) {
        CHECK(bringForward(*step.front));
        pump(step.stayMs);
        expectState(watch, step.expected, step.what);
    }
}

// The target is a process, once found: the first window accepted pins its process, and a window counts
// only once it has stayed in front for the settle time.
void launchWatchCase() {
    wchar_t logPath[MAX_PATH];
    GetTempPathW(MAX_PATH, logPath);
    lstrcatW(logPath, L"port_tests_keylogger.log");
    SetEnvironmentVariableW(L"KEYLOGGER_LOG", logPath);
    static HWND ours = nullptr;
    static HWND before = nullptr;
    static HWND launched = nullptr;
    static HWND other = nullptr;
    // With a title bar: under Wine without a window manager, a window without one cannot take the focus
    // back from another program.
    ours = CreateWindowExW(0, L"Static", L"Own window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    platform::ExecuteRecord first = startLogger(nullptr);
    before = waitForWindowOf(first.process);
    CHECK(before != nullptr);
    CHECK(bringForward(before));

    // A program slow to show its window: Starting until its window has been in front for the settle time.
    DWORD launchedAt = GetTickCount();
    platform::ExecuteRecord slow = startLogger(L"--show-after 1500");
    platform::LaunchWatch watch = platform::watchLaunch(&slow, toWindow(before));
    platform::ExecuteRecord handedOn = slow;
    handedOn.process = nullptr;
    platform::LaunchWatch withoutProcess = platform::watchLaunch(&handedOn, toWindow(before));
    CHECK(watch != nullptr && withoutProcess != nullptr);
    expectState(watch, LaunchedProgram::Starting, "right after the launch");
    LaunchedProgram state = LaunchedProgram::Starting;
    while ((state == LaunchedProgram::Starting || state == LaunchedProgram::Settling) &&
           GetTickCount() - launchedAt < 10000) {
        pump(20);
        state = platform::launchedProgramState(watch);
    }
    DWORD late = GetTickCount() - launchedAt;
    launched = windowOfProcess(GetProcessId(slow.process));
    CHECK(state == LaunchedProgram::InFront);
    CHECK(launched != nullptr && IsWindowVisible(launched) && GetForegroundWindow() == launched);
    if (late < 1500 + 300) {
        std::printf("  in front %lu ms after the launch, before its window could show and settle\n", late);
        ++failures;
    }
    platform::ExecuteRecord second = startLogger(nullptr);
    other = waitForWindowOf(second.process);
    CHECK(other != nullptr);

    std::printf("  the watch with the process, pinned to it\n");
    const FrontStep pinned[] = {
        {"Keystrand's own window", &ours, 0, LaunchedProgram::Starting},
        {"the window in front before the launch", &before, settled, LaunchedProgram::Starting},
        {"the launched program's window", &launched, 0, LaunchedProgram::InFront},
        {"another program's window, settled", &other, settled, LaunchedProgram::Starting},
        {"the launched program's window again", &launched, 0, LaunchedProgram::InFront},
    };
    expectSteps(watch, pinned);

    // No process to ask (a running program took the request): the first window that settles in front and
    // is neither Keystrand's nor the one before the launch is the target, and only its process from then on.
    std::printf("  the watch without a process\n");
    const FrontStep handedOnSteps[] = {
        {"the window before the launch", &before, settled, LaunchedProgram::Starting},
        {"a new window, just come", &other, 0, LaunchedProgram::Settling},
        {"the same window, settled", &other, settled, LaunchedProgram::InFront},
        {"another program's window, settled", &launched, settled, LaunchedProgram::Starting},
        {"the first accepted window again", &other, 0, LaunchedProgram::InFront},
    };
    expectSteps(withoutProcess, handedOnSteps);

    // A target whose process has ended has left the front, whatever comes in front after it.
    closeLogger(slow.process);
    const FrontStep ended[] = {
        {"ended, another program's window settled", &other, settled, LaunchedProgram::Starting},
        {"ended, the window before the launch", &before, settled, LaunchedProgram::Starting},
    };
    expectSteps(watch, ended);

    // While the launched process runs, only its own windows: another program's window that settles in
    // front meanwhile (the user's doing, or a launcher's child) is never the target.
    platform::ExecuteRecord launcher = startLogger(L"--show-after 60000");
    CHECK(bringForward(before));
    platform::LaunchWatch viaLauncher = platform::watchLaunch(&launcher, toWindow(before));
    CHECK(viaLauncher != nullptr);
    const FrontStep launcherSteps[] = {
        {"another program's window, settled before the first look", &other, settled,
         LaunchedProgram::Starting},
        {"the window before the launch", &before, settled, LaunchedProgram::Starting},
    };
    expectSteps(viaLauncher, launcherSteps);

    platform::endLaunchWatch(viaLauncher);
    platform::endLaunchWatch(watch);
    platform::endLaunchWatch(withoutProcess);
    closeLogger(launcher.process);
    closeLogger(second.process);
    closeLogger(first.process);
    CloseHandle(launcher.process);
    CloseHandle(second.process);
    CloseHandle(first.process);
    DestroyWindow(ours);
    DeleteFileW(logPath);
}

// The key logger's log as it is now, while the logger may still be writing it.
std::string loggerLog(const wchar_t* path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string text(64 * 1024, '\0');
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    text.resize(read);
    return text;
}

// Another program's window comes forward only when its thread takes its messages. A switch to a program
// that is busy for a while answers once the window is in front, so that a key sent right after it reaches
// that program: the release of a held key that goes back to its program, say. Under Wine a key sent
// before then finds no window and is lost.
void switchToBusyProgramCase() {
    wchar_t logPath[MAX_PATH];
    GetTempPathW(MAX_PATH, logPath);
    lstrcatW(logPath, L"port_tests_busy.log");
    DeleteFileW(logPath);
    SetEnvironmentVariableW(L"KEYLOGGER_LOG", logPath);
    // With a title bar: under Wine without a window manager, a window without one cannot take the focus
    // back from another program.
    HWND ours = CreateWindowExW(0, L"Static", L"Own window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    platform::ExecuteRecord logger = startLogger(nullptr);
    HWND loggerWindow = waitForWindowOf(logger.process);
    CHECK(loggerWindow != nullptr);
    CHECK(bringForward(loggerWindow));
    CHECK(bringForward(ours));

    constexpr UINT keyloggerBusy = WM_APP + 1;
    constexpr DWORD busyMs = 300;
    PostMessageW(loggerWindow, keyloggerBusy, busyMs, 0);
    Sleep(50); // the logger has taken the message and is busy
    DWORD asked = GetTickCount();
    bool inFront = platform::setForegroundWindow(toWindow(loggerWindow));
    DWORD answered = GetTickCount() - asked;
    std::printf("  the switch answered after %lu ms, in front: %d\n", answered, inFront ? 1 : 0);
    CHECK(inFront);
    CHECK(GetForegroundWindow() == loggerWindow);
    platform::injectKeyEvent('A', 0, key::PressFlags, 0);
    platform::injectKeyEvent('A', 0, key::ReleaseFlags, 0);
    // Read without taking this thread's messages, which could move the focus back here under Wine.
    std::string logged;
    for (int i = 0; i < 100 && logged.find("up 65 ") == std::string::npos; ++i) {
        Sleep(20);
        logged = loggerLog(logPath);
    }
    if (logged.find("down 65 ") == std::string::npos || logged.find("up 65 ") == std::string::npos) {
        std::printf("  the key logger saw: \"%s\"\n", logged.c_str());
        ++failures;
    }
    closeLogger(logger.process);
    CloseHandle(logger.process);
    DestroyWindow(ours);
    DeleteFileW(logPath);
}

// Keystrand is known by its version resource or as the very file, whatever its name or folder.
void programIdentityCase() {
    wchar_t own[MAX_PATH];
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::wstring folder = own;
    folder.resize(folder.rfind(L'\\'));
    std::wstring program = folder + L"\\keystrand.exe";
    std::wstring copies = appDataPhonePath() + L"\\PortIdentity";
    platform::createFolder(copies.c_str());
    std::wstring copy = copies + L"\\Other Name.exe";
    wchar_t copyDesktop[win32port::desktopPathCapacity];
    win32port::desktopPath(copy, copyDesktop);
    CHECK(CopyFileW(program.c_str(), copyDesktop, FALSE));
    std::wstring text = copies + L"\\notes.txt";
    CHECK(writeText(text, "keystrand.exe"));
    struct Row {
        const char* what;
        std::wstring path;
        bool isThis;
    };
    const Row rows[] = {
        {"keystrand.exe", program, true},
        {"a copy under another name", copy, true},
        {"the copy in quotes", L"\"" + copy + L"\"", true},
        {"the running file itself", own, true},
        {"a program without a version resource", L"\\Windows\\keylogger.exe", false},
        {"a program with another original name", L"\\Windows\\notepad.exe", false},
        {"a text file", text, false},
        {"a missing file", copies + L"\\missing.exe", false},
    };
    for (const Row& row : rows) {
        if (platform::isThisProgram(row.path.c_str()) != row.isThis) {
            std::printf("  %s: %d, expected %d\n", row.what, !row.isThis, row.isThis);
            ++failures;
        }
    }
    DeleteFileW(copyDesktop);
    wchar_t remove[win32port::desktopPathCapacity];
    win32port::desktopPath(text, remove);
    DeleteFileW(remove);
    win32port::desktopPath(copies, remove);
    RemoveDirectoryW(remove);
}

// The program that a file's type opens, as the shell finds it: a type registered to keystrand.exe names a
// file that is Keystrand, whatever the document's name; programs and shortcuts open themselves.
void associationCase() {
    wchar_t own[MAX_PATH];
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::wstring program = own;
    program.resize(program.rfind(L'\\'));
    program += L"\\keystrand.exe";
    const std::wstring command = L"\"" + program + L"\" \"%1\"";
    const wchar_t* type = L".ksxporttest";
    const wchar_t* kind = L"Keystrand.PortTestDocument";
    auto setDefault = [](const std::wstring& key, const std::wstring& value) {
        return RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, value.c_str(),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    };
    CHECK(setDefault(type, kind));
    CHECK(setDefault(std::wstring(kind) + L"\\shell\\open\\command", command));
    struct Row {
        const char* what;
        const wchar_t* path;
        bool named;          // a program is named
        bool namesKeystrand; // and it is Keystrand
    };
    const Row rows[] = {
        {"a document of the registered type", L"\\My Documents\\doc.ksxporttest", true, true},
        {"in quotes and capitals", L"\"C:\\My Documents\\DOC.KSXPORTTEST\"", true, true},
        {"a text file opens with another program", L"\\Windows\\readme.txt", true, false},
        {"a type nobody registered", L"\\Windows\\file.nosuchtype", false, false},
        {"no type", L"\\Windows\\file", false, false},
        {"a program", L"\\Windows\\notepad.exe", false, false},
        {"a shortcut", L"\\Windows\\Start Menu\\Notes.lnk", false, false},
    };
    for (const Row& row : rows) {
        wchar_t found[file::PathCapacity] = {};
        bool named = platform::associatedProgram(row.path, found);
        bool keystrand = named && platform::isThisProgram(found);
        if (named != row.named || keystrand != row.namesKeystrand) {
            std::printf("  %s: named %d (\"%ls\"), Keystrand %d; expected %d, %d\n", row.what, named, found,
                        keystrand, row.named, row.namesKeystrand);
            ++failures;
        }
    }
    RegDeleteTreeW(HKEY_CLASSES_ROOT, type);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kind);
}

// The machine suspending and the session locking reach the window's procedure first as the host's
// interruption, sent; resuming and unlocking do not.
const sequence::Expected hostInterruptions[] = {
    {WM_COMMAND, Sent | First | Second, MAKEWPARAM(cmd::HostInterrupted, 0), 0},
    {WM_POWERBROADCAST, Sent | First, PBT_APMSUSPEND},
    {WM_POWERBROADCAST, Sent | First, PBT_APMRESUMEAUTOMATIC},
    {WM_COMMAND, Sent | First | Second, MAKEWPARAM(cmd::HostInterrupted, 0), 0},
    {WM_WTSSESSION_CHANGE, Posted | First, WTS_SESSION_LOCK},
    {WM_WTSSESSION_CHANGE, Posted | First, WTS_SESSION_UNLOCK},
};

void hostInterruptionCase() {
    HWND window = makeRecordingWindow();
    received.clear();
    SendMessageW(window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    PostMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1);
    PostMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 1);
    pump(200);
    expectSequence(hostInterruptions, "suspend, resume, lock and unlock");
    DestroyWindow(window);
}

// An injection that the system refuses gives 0, and the keys after it are not sent out of order. Wine
// refuses hardware input; Windows refuses a locked session's and a blocked program's.
void refusedInjectionCase() {
    platform::InputRecord records[2] = {};
    records[0].type = INPUT_HARDWARE;
    records[0].keyCode = 'R';
    records[1].type = hook::InputKeyboard;
    records[1].keyCode = 'R';
    records[1].flags = key::ReleaseFlags;
    CHECK(platform::injectInput(2, records, hook::InputRecordSize) == 0);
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
void dialogBehindCase() {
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
            platform::injectKeyEvent(static_cast<std::uint8_t>(key::End), 0, key::PressFlags, 0);
            platform::injectKeyEvent(static_cast<std::uint8_t>(key::End), 0, key::ReleaseFlags, 0);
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

// ---- the hook on a thread of its own

// Keys as a person types them: a thread of its own presses them through the desktop's input, one every
// spacing, and notes when each went.
struct Typed {
    WORD keyCode;
    bool release;
    std::uint32_t sentAt;
};
constexpr ULONG_PTR typedMark = 0x7E57;
struct Typing {
    std::vector<Typed> keys;
    DWORD leadMs;
    DWORD spacingMs;
    ULONG_PTR mark = typedMark;
};

DWORD WINAPI typistThread(void* parameter) {
    auto* typing = static_cast<Typing*>(parameter);
    Sleep(typing->leadMs);
    for (Typed& key : typing->keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key.keyCode;
        input.ki.dwFlags = key.release ? KEYEVENTF_KEYUP : 0;
        input.ki.dwExtraInfo = typing->mark;
        key.sentAt = win32port::performanceTickCount();
        SendInput(1, &input, sizeof input);
        Sleep(typing->spacingMs);
    }
    return 0;
}

HANDLE startTyping(Typing& typing) {
    return CreateThread(nullptr, 0, typistThread, &typing, 0, nullptr);
}

std::vector<Typed> pressesAndReleases(std::initializer_list<WORD> keys) {
    std::vector<Typed> typed;
    for (WORD k : keys) {
        typed.push_back({k, false, 0});
        typed.push_back({k, true, 0});
    }
    return typed;
}

// A stand-in for the system's recording: it takes each typed key down with the tick count, as the capture
// does, swallows End, and posts the end of the recording at End's release. It notes whether the main
// thread was inside its busy spell meanwhile: the system is one thread's at a time.
struct Captured {
    WPARAM message;
    DWORD keyCode;
    std::uint32_t tick;
    bool mainBusy;
};
std::vector<Captured> captured;
volatile LONG mainBusy = 0;
HWND recordingOwner = nullptr;
constexpr UINT recordingEnded = WM_APP + 0x50;
platform::NextHookEntry standInNext = nullptr;
platform::Hook standInHook = nullptr;

platform::Result standInRecording(int code, platform::WParam message, platform::LParam record) {
    const auto* key = reinterpret_cast<const platform::KeyRecord*>(record);
    if (code != hook::Action || key->extraInfo != typedMark) {
        return standInNext(standInHook, code, message, record);
    }
    captured.push_back(
        {message, key->keyCode, platform::tickCount(), InterlockedCompareExchange(&mainBusy, 0, 0) != 0});
    if (key->keyCode == key::End) {
        if (message == WM_KEYUP) {
            PostMessageW(recordingOwner, recordingEnded, 0, 0);
        }
        return 1;
    }
    return standInNext(standInHook, code, message, record);
}

// The main loop as the system runs it, through the port's message services, for a while.
bool endedSeen = false;
void runMainLoop(DWORD milliseconds) {
    UINT_PTR beat = SetTimer(nullptr, 0, 10, nullptr);
    DWORD start = GetTickCount();
    platform::Message message{};
    while (GetTickCount() - start < milliseconds && platform::getMessage(&message) == 1) {
        endedSeen = endedSeen || message.message == recordingEnded;
        platform::translateMessage(&message);
        platform::dispatchMessage(&message);
    }
    KillTimer(nullptr, beat);
}

HANDLE startKeyTarget() {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, keyTargetThread, ready, 0, nullptr);
    CHECK(WaitForSingleObject(ready, 5000) == WAIT_OBJECT_0 && targetWindow != nullptr);
    CloseHandle(ready);
    return thread;
}

void endKeyTarget(HANDLE thread) {
    PostMessageW(targetWindow, WM_CLOSE, 0, 0);
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
}

std::string describeTarget(LONG from, LONG to) {
    std::string text;
    for (LONG i = from; i < to; ++i) {
        text +=
            (targetLog[i].message == WM_KEYDOWN ? " down " : " up ") + std::to_string(targetLog[i].keyCode);
    }
    return text;
}

// The typed keys reached the target in order, from its log's entry from on.
bool reachedInOrder(const std::vector<Typed>& typed, LONG from) {
    LONG logged = InterlockedCompareExchange(&targetLogged, 0, 0);
    if (logged - from != static_cast<LONG>(typed.size())) {
        return false;
    }
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const TargetKey& got = targetLog[from + static_cast<LONG>(i)];
        if (got.keyCode != typed[i].keyCode || (got.message == WM_KEYUP) != typed[i].release) {
            return false;
        }
    }
    return true;
}

// The main thread held busy for two seconds, as by a slow launch, while keys are typed: each key reaches
// its program at once and in order; the stand-in recording sees them all afterwards, in order, each
// stamped with the moment it came, never while the main thread was busy; End ends the recording. Before
// that, with the main thread waiting for messages, the hook decides at once and End is swallowed.
void hookThreadBusyCase() {
    HANDLE target = startKeyTarget();
    recordingOwner = makeRecordingWindow();
    platform::Library core = platform::loadLibrary(hook::LibraryName);
    auto setEntry = reinterpret_cast<platform::SetHookEntry>(platform::findEntry(core, hook::SetEntryName));
    standInNext = reinterpret_cast<platform::NextHookEntry>(platform::findEntry(core, hook::NextEntryName));
    auto unhook = reinterpret_cast<platform::UnhookEntry>(platform::findEntry(core, hook::UnhookEntryName));
    standInHook = setEntry(hook::LowLevelKeyboard, standInRecording, nullptr, 0);
    CHECK(standInHook != nullptr);
    SetForegroundWindow(targetWindow);
    runMainLoop(200);
    CHECK(GetForegroundWindow() == targetWindow);

    std::printf("  the main thread waits for messages\n");
    Typing idle{pressesAndReleases({'Q', key::End}), 100, 60};
    std::uint32_t lateBefore = win32port::keysDecidedLate();
    LONG targetFrom = InterlockedCompareExchange(&targetLogged, 0, 0);
    HANDLE typist = startTyping(idle);
    while (WaitForSingleObject(typist, 0) == WAIT_TIMEOUT) {
        runMainLoop(50);
    }
    CloseHandle(typist);
    runMainLoop(300);
    CHECK(win32port::keysDecidedLate() == lateBefore);
    CHECK(reachedInOrder(pressesAndReleases({'Q'}), targetFrom)); // End swallowed
    CHECK(captured.size() == 4 && endedSeen);

    std::printf("  the main thread busy for two seconds\n");
    captured.clear();
    endedSeen = false;
    Typing busy{pressesAndReleases({'A', 'B', 'C', key::End}), 200, 100};
    targetFrom = InterlockedCompareExchange(&targetLogged, 0, 0);
    InterlockedExchange(&mainBusy, 1);
    typist = startTyping(busy);
    Sleep(2000); // holds the system, as the main thread does in a slow call
    InterlockedExchange(&mainBusy, 0);
    LONG reachedWhileBusy = InterlockedCompareExchange(&targetLogged, 0, 0) - targetFrom;
    CHECK(WaitForSingleObject(typist, 0) == WAIT_OBJECT_0);
    CloseHandle(typist);
    // Decided late, End goes on as well: the documented price of a hook that never waits.
    if (!reachedInOrder(busy.keys, targetFrom)) {
        std::printf("  %ld keys reached the target while the main thread was busy:%s\n", reachedWhileBusy,
                    describeTarget(targetFrom, targetFrom + reachedWhileBusy).c_str());
        ++failures;
    }
    std::uint32_t worstDelay = 0;
    for (std::size_t i = 0; i < busy.keys.size() && i < static_cast<std::size_t>(reachedWhileBusy); ++i) {
        worstDelay =
            std::max(worstDelay, targetLog[targetFrom + static_cast<LONG>(i)].tick - busy.keys[i].sentAt);
    }
    std::printf("  slowest key from its press to the target: %u ms\n", worstDelay);
    CHECK(worstDelay < 500);
    CHECK(captured.empty());
    runMainLoop(300);
    CHECK(win32port::keysDecidedLate() - lateBefore == busy.keys.size());
    CHECK(captured.size() == busy.keys.size());
    for (std::size_t i = 0; i < captured.size() && i < busy.keys.size(); ++i) {
        const Captured& c = captured[i];
        bool same = c.keyCode == busy.keys[i].keyCode && (c.message == WM_KEYUP) == busy.keys[i].release;
        auto off = static_cast<std::int32_t>(c.tick - busy.keys[i].sentAt);
        if (!same || c.mainBusy || off < -2 || off > 60) {
            std::printf("  key %zu: code %lu, stamped %d ms after its press%s\n", i, c.keyCode, off,
                        c.mainBusy ? ", while the main thread was busy" : "");
            ++failures;
        }
    }
    CHECK(endedSeen);
    CHECK(unhook(standInHook) != 0);
    DestroyWindow(recordingOwner);
    endKeyTarget(target);
}

// ---- what a hook costs a key: no hook, an empty hook of our own on its own thread, and the port's hook
// with a stand-in recording

DWORD WINAPI emptyHookThread(void* ready) {
    HHOOK empty = SetWindowsHookExW(
        WH_KEYBOARD_LL,
        [](int code, WPARAM message, LPARAM data) { return CallNextHookEx(nullptr, code, message, data); },
        GetModuleHandleW(nullptr), 0);
    SetEvent(static_cast<HANDLE>(ready));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    }
    UnhookWindowsHookEx(empty);
    return 0;
}

// Median and 95th percentile, in ms, of the time from each press's injection to its message in the target.
void printLatency(const char* what, const std::vector<Typed>& typed, LONG from) {
    std::vector<std::uint32_t> delays;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        if (from + static_cast<LONG>(i) < InterlockedCompareExchange(&targetLogged, 0, 0)) {
            delays.push_back(targetLog[from + static_cast<LONG>(i)].tick - typed[i].sentAt);
        }
    }
    CHECK(delays.size() == typed.size());
    if (delays.empty()) {
        return;
    }
    std::sort(delays.begin(), delays.end());
    std::printf("  latency %-34s median %u ms, 95th percentile %u ms, worst %u ms, %zu keys\n", what,
                delays[delays.size() / 2], delays[delays.size() * 95 / 100], delays.back(), delays.size());
}

void hookLatencyCase() {
    HANDLE target = startKeyTarget();
    recordingOwner = makeRecordingWindow();
    SetForegroundWindow(targetWindow);
    runMainLoop(200);
    std::vector<WORD> letters;
    for (int i = 0; i < 100; ++i) {
        letters.push_back(static_cast<WORD>('A' + i % 26));
    }
    auto typeAll = [&](const char* what) {
        Typing typing{{}, 50, 20};
        for (WORD k : letters) {
            typing.keys.push_back({k, false, 0});
            typing.keys.push_back({k, true, 0});
        }
        LONG from = InterlockedExchange(&targetLogged, 0);
        from = 0;
        HANDLE typist = startTyping(typing);
        while (WaitForSingleObject(typist, 0) == WAIT_TIMEOUT) {
            runMainLoop(50);
        }
        CloseHandle(typist);
        runMainLoop(300);
        printLatency(what, typing.keys, from);
    };
    typeAll("without a hook:");

    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD emptyId = 0;
    HANDLE empty = CreateThread(nullptr, 0, emptyHookThread, ready, 0, &emptyId);
    WaitForSingleObject(ready, 5000);
    CloseHandle(ready);
    typeAll("with an empty hook of our own:");
    PostThreadMessageW(emptyId, WM_QUIT, 0, 0);
    WaitForSingleObject(empty, 5000);
    CloseHandle(empty);

    platform::Library core = platform::loadLibrary(hook::LibraryName);
    auto setEntry = reinterpret_cast<platform::SetHookEntry>(platform::findEntry(core, hook::SetEntryName));
    standInNext = reinterpret_cast<platform::NextHookEntry>(platform::findEntry(core, hook::NextEntryName));
    auto unhook = reinterpret_cast<platform::UnhookEntry>(platform::findEntry(core, hook::UnhookEntryName));
    standInHook = setEntry(hook::LowLevelKeyboard, standInRecording, nullptr, 0);
    captured.clear();
    typeAll("with the port's hook recording:");
    CHECK(captured.size() == 2 * letters.size());
    unhook(standInHook);
    DestroyWindow(recordingOwner);
    endKeyTarget(target);
}

// ---- the hook under a flood, Keystrand's own keys, the hook's longest call, and a hook that Windows removed

// The port's hook entries, with the stand-in recording as the procedure.
struct HookEntries {
    platform::SetHookEntry set;
    platform::UnhookEntry unhook;
};

HookEntries hookEntries() {
    platform::Library core = platform::loadLibrary(hook::LibraryName);
    standInNext = reinterpret_cast<platform::NextHookEntry>(platform::findEntry(core, hook::NextEntryName));
    return {reinterpret_cast<platform::SetHookEntry>(platform::findEntry(core, hook::SetEntryName)),
            reinterpret_cast<platform::UnhookEntry>(platform::findEntry(core, hook::UnhookEntryName))};
}

// The main thread holds the system while the typist runs, as in a slow call.
void typeWhileMainBusy(Typing& typing) {
    InterlockedExchange(&mainBusy, 1);
    HANDLE typist = startTyping(typing);
    WaitForSingleObject(typist, 60000);
    CloseHandle(typist);
    InterlockedExchange(&mainBusy, 0);
}

bool isRelease(const Typed& key) {
    return key.release;
}

// A flood of keys while the main thread holds the system, far more than the queue of keys decided late
// keeps: every key reaches its program at once; the recording sees End and every release, in order, and
// presses of other keys only up to the queue's bound, each one it never sees counted; End ends it.
void lateKeysFloodCase() {
    HANDLE target = startKeyTarget();
    recordingOwner = makeRecordingWindow();
    HookEntries entries = hookEntries();
    standInHook = entries.set(hook::LowLevelKeyboard, standInRecording, nullptr, 0);
    CHECK(standInHook != nullptr);
    SetForegroundWindow(targetWindow);
    runMainLoop(200);
    CHECK(GetForegroundWindow() == targetWindow);

    Typing flood{{}, 0, 0};
    for (int i = 0; i < 400; ++i) {
        WORD letter = static_cast<WORD>('A' + i % 26);
        flood.keys.push_back({letter, false, 0});
        flood.keys.push_back({letter, true, 0});
    }
    flood.keys.push_back({static_cast<WORD>(key::End), false, 0});
    flood.keys.push_back({static_cast<WORD>(key::End), true, 0});
    captured.clear();
    endedSeen = false;
    LONG targetFrom = InterlockedCompareExchange(&targetLogged, 0, 0);
    std::uint32_t lateBefore = win32port::keysDecidedLate();
    std::uint32_t droppedBefore = win32port::keysDroppedLate();
    typeWhileMainBusy(flood);
    CHECK(captured.empty());
    runMainLoop(2000);
    CHECK(win32port::keysDecidedLate() - lateBefore == flood.keys.size());
    CHECK(reachedInOrder(flood.keys, targetFrom));

    // What the recording saw is the flood without some presses of letters, in order.
    std::size_t next = 0;
    std::size_t releasesSeen = 0;
    bool inOrder = true;
    for (const Captured& c : captured) {
        while (next < flood.keys.size() && !flood.keys[next].release &&
               flood.keys[next].keyCode != key::End &&
               (flood.keys[next].keyCode != c.keyCode || c.message == WM_KEYUP)) {
            ++next; // a press the recording never saw
        }
        inOrder = inOrder && next < flood.keys.size() && flood.keys[next].keyCode == c.keyCode &&
                  flood.keys[next].release == (c.message == WM_KEYUP) && !c.mainBusy;
        releasesSeen += c.message == WM_KEYUP ? 1 : 0;
        ++next;
    }
    std::size_t releases = std::count_if(flood.keys.begin(), flood.keys.end(), isRelease);
    std::uint32_t dropped = win32port::keysDroppedLate() - droppedBefore;
    std::printf("  %zu keys typed, %zu seen by the recording, %u never seen by it\n", flood.keys.size(),
                captured.size(), dropped);
    CHECK(inOrder);
    CHECK(releasesSeen == releases);
    CHECK(dropped > 0 && captured.size() + dropped == flood.keys.size());
    CHECK(!captured.empty() && captured.back().keyCode == key::End && captured.back().message == WM_KEYUP);
    CHECK(endedSeen);
    CHECK(entries.unhook(standInHook) != 0);
    DestroyWindow(recordingOwner);
    endKeyTarget(target);
}

// A procedure that only counts its calls and passes every key on.
volatile LONG procedureCalls = 0;
platform::Result countingProcedure(int code, platform::WParam message, platform::LParam record) {
    InterlockedIncrement(&procedureCalls);
    return standInNext(standInHook, code, message, record);
}

// Keystrand's own injected keys (its mark in the extra information) are passed on by the hook thread
// without the system: while the main thread holds it they reach their program at once and are never
// decided late, and the system's procedure never sees them. A key of another program is decided late.
void ownKeysBypassCase() {
    HANDLE target = startKeyTarget();
    recordingOwner = makeRecordingWindow();
    HookEntries entries = hookEntries();
    standInHook = entries.set(hook::LowLevelKeyboard, countingProcedure, nullptr, 0);
    CHECK(standInHook != nullptr);
    SetForegroundWindow(targetWindow);
    runMainLoop(200);

    struct Row {
        const char* name;
        ULONG_PTR mark;
        bool decidedLate;
    };
    const Row rows[] = {
        {"Keystrand's own keys", hook::OwnInjectionMark, false},
        {"another program's keys", typedMark, true},
    };
    for (const Row& row : rows) {
        Typing typing{pressesAndReleases({'K', 'S', 'M'}), 50, 20};
        LONG targetFrom = InterlockedCompareExchange(&targetLogged, 0, 0);
        std::uint32_t lateBefore = win32port::keysDecidedLate();
        InterlockedExchange(&procedureCalls, 0);
        typing.mark = row.mark;
        typeWhileMainBusy(typing);
        bool reachedWhileBusy = reachedInOrder(typing.keys, targetFrom);
        runMainLoop(300);
        std::uint32_t late = win32port::keysDecidedLate() - lateBefore;
        LONG calls = InterlockedCompareExchange(&procedureCalls, 0, 0);
        std::uint32_t expected = row.decidedLate ? static_cast<std::uint32_t>(typing.keys.size()) : 0;
        if (!reachedWhileBusy || late != expected || calls != static_cast<LONG>(expected)) {
            std::printf("  %s: reached the target while busy %d, %u decided late, %ld calls\n", row.name,
                        reachedWhileBusy, late, calls);
            ++failures;
        }
    }
    CHECK(entries.unhook(standInHook) != 0);
    DestroyWindow(recordingOwner);
    endKeyTarget(target);
}

// The hook thread's longest call into the hook, while the system decides at once and while it decides
// late: the figure the port keeps for the tests and writes at its exit. A call must end within the hook's
// time-out, which Windows caps at a second; the figure is printed.
void hookCallTimeCase() {
    HANDLE target = startKeyTarget();
    recordingOwner = makeRecordingWindow();
    HookEntries entries = hookEntries();
    standInHook = entries.set(hook::LowLevelKeyboard, standInRecording, nullptr, 0);
    SetForegroundWindow(targetWindow);
    runMainLoop(200);
    std::vector<WORD> letters;
    for (int i = 0; i < 100; ++i) {
        letters.push_back(static_cast<WORD>('A' + i % 26));
    }
    win32port::HookFigures before = win32port::hookFigures();
    Typing idle{{}, 50, 5};
    Typing busy{{}, 50, 5};
    for (WORD k : letters) {
        idle.keys.push_back({k, false, 0});
        idle.keys.push_back({k, true, 0});
    }
    busy.keys = idle.keys;
    HANDLE typist = startTyping(idle);
    while (WaitForSingleObject(typist, 0) == WAIT_TIMEOUT) {
        runMainLoop(50);
    }
    CloseHandle(typist);
    typeWhileMainBusy(busy);
    runMainLoop(300);
    win32port::HookFigures after = win32port::hookFigures();
    std::printf("  longest hook call %lu us over %lu calls (%lu decided late)\n",
                static_cast<unsigned long>(after.longestCallUs),
                static_cast<unsigned long>(after.calls - before.calls),
                static_cast<unsigned long>(after.keysDecidedLate - before.keysDecidedLate));
    CHECK(after.calls - before.calls == idle.keys.size() + busy.keys.size());
    // A few of the first keys come while the main thread holds the system between its waits.
    CHECK(after.keysDecidedLate - before.keysDecidedLate >= busy.keys.size());
    CHECK(after.longestCallUs > 0 && after.longestCallUs < 1000000);
    entries.unhook(standInHook);
    DestroyWindow(recordingOwner);
    endKeyTarget(target);
}

// A key pressed and released by another process (this program started again with --press).
void pressFromAnotherProcess(WORD keyCode) {
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(program) + L"\" --press " + std::to_wstring(keyCode);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    CHECK(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                         &process));
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

int pressKey(WORD keyCode) {
    INPUT inputs[2] = {};
    for (INPUT& input : inputs) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = keyCode;
        input.ki.dwExtraInfo = typedMark;
    }
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    return SendInput(2, inputs, sizeof(INPUT)) == 2 ? 0 : 1;
}

// The mouse moved, as a person moves it.
void moveMouse() {
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = 3;
    move.mi.dy = 2;
    move.mi.dwFlags = MOUSEEVENTF_MOVE;
    SendInput(1, &move, sizeof(move));
}

const sequence::Expected hookPutBackTold[] = {
    {WM_COMMAND, Posted | First | Second, MAKEWPARAM(cmd::HookPutBack, 0), 0},
};

// Windows removes a hook that timed out without a word; the port notices input that its hook thread never
// saw, puts the hook back and tells the program's window once for the hook. The mouse, which Windows'
// idle time counts too, is seen by the hook thread and is no sign. A removal that fails (the hook was
// gone already) still lets the next install succeed.
void hookPutBackCase() {
    HANDLE target = startKeyTarget();
    recordingOwner = makeRecordingWindow();
    CHECK(win32port::notifyIconWindow() == recordingOwner);
    HookEntries entries = hookEntries();
    standInHook = entries.set(hook::LowLevelKeyboard, standInRecording, nullptr, 0);
    CHECK(standInHook != nullptr);
    SetForegroundWindow(targetWindow);
    runMainLoop(200);
    received.clear();
    captured.clear();
    std::uint32_t putBackBefore = win32port::hookFigures().hooksPutBack;

    struct Step {
        const char* name;
        bool removeFirst; // Windows removes the hook before the input
        bool key;         // a key from another process; else the mouse moves
        std::size_t keysSeen;
        std::uint32_t putBack; // times the hook was put back since the start
    };
    const Step steps[] = {
        {"a key with the hook in", false, true, 2, 0},
        {"the mouse with the hook in", false, false, 0, 0},
        {"a key after Windows removed the hook", true, true, 0, 1},
        {"a key once the hook is back", false, true, 2, 1},
        {"a key after a second removal", true, true, 0, 2},
        {"a key once it is back again", false, true, 2, 2},
    };
    for (const Step& step : steps) {
        if (step.removeFirst) {
            CHECK(win32port::removeHookBehindPortsBack());
        }
        captured.clear();
        if (step.key) {
            pressFromAnotherProcess('H');
        } else {
            moveMouse();
        }
        runMainLoop(1000);
        std::uint32_t putBack = win32port::hookFigures().hooksPutBack - putBackBefore;
        if (captured.size() != step.keysSeen || putBack != step.putBack) {
            std::printf("  %s: %zu keys seen, hook put back %u times\n", step.name, captured.size(), putBack);
            ++failures;
        }
    }
    expectSequence(hookPutBackTold, "the hook put back twice");

    // The removal fails for a hook that Windows removed, and the next install still succeeds.
    CHECK(win32port::removeHookBehindPortsBack());
    CHECK(entries.unhook(standInHook) == 0);
    standInHook = entries.set(hook::LowLevelKeyboard, standInRecording, nullptr, 0);
    CHECK(standInHook != nullptr);
    captured.clear();
    pressFromAnotherProcess('J');
    runMainLoop(300);
    CHECK(captured.size() == 2);
    CHECK(entries.unhook(standInHook) != 0);
    DestroyWindow(recordingOwner);
    endKeyTarget(target);
}

// ---- the state icon in the notification area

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

// The state the system draws once a second, by the icon of its state.
void drawState(std::uint32_t iconId, platform::Icon icons[]) {
    platform::DrawContext screen = platform::screenContext();
    platform::drawIcon(screen, 125, 6, icons[iconId - resource::IdleIcon], 0, 0, 0, nullptr,
                       draw::IconNormal);
    platform::releaseContext(screen);
}

const NotifyExpected iconAdded[] = {{NIM_ADD, L"Keystrand: idle"}};
const NotifyExpected iconFollowsState[] = {
    {NIM_MODIFY, L"Keystrand: playing a macro"},
    {NIM_MODIFY, L"Keystrand: choosing a program"},
    {NIM_MODIFY, L"Keystrand: recording"},
};
const NotifyExpected iconBackWithTaskbar[] = {{NIM_ADD, L"Keystrand: recording"}};
const NotifyExpected iconRemoved[] = {{NIM_DELETE, nullptr}};

// The state icon goes to the notification area, never onto the screen: it comes with the program's window,
// follows the state that is drawn (a state drawn again changes nothing), comes back when the taskbar is made
// again, and goes with the window.
void notifyIconCase() {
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
    drawState(resource::IdleIcon, icons);
    notifySeen.clear(); // the program's own idle icon in place of the port's: the same state
    drawState(resource::PlayingIcon, icons);
    drawState(resource::PlayingIcon, icons);
    drawState(resource::ChoosingTargetIcon, icons);
    drawState(resource::RecordingIcon, icons);
    drawState(resource::RecordingIcon, icons);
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
    drawState(resource::IdleIcon, icons);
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

void stateIconClickCase() {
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

// ---- waits that have nothing to do with keys give the system up

BOOL WINAPI slowTaskbar(DWORD action, PNOTIFYICONDATAW data) {
    Sleep(600); // a taskbar that is missing or busy answers after seconds
    return desktopNotify(action, data);
}

HWND slowLoggerWindow = nullptr;
constexpr UINT keyloggerBusy = WM_APP + 1; // the key logger's own: busy for the first parameter's ms

void taskbarSlowToAnswer(platform::Icon icons[]) {
    desktopNotify = win32port::replaceNotifyIconCall(slowTaskbar);
    drawState(resource::RecordingIcon, icons);
    win32port::replaceNotifyIconCall(nullptr);
}

void foregroundSlowToCome(platform::Icon[]) {
    PostMessageW(slowLoggerWindow, keyloggerBusy, 600, 0);
    Sleep(50);
    platform::setForegroundWindow(toWindow(slowLoggerWindow));
}

void injectedKeysSlowToLand(platform::Icon[]) {
    bringForward(slowLoggerWindow);
    PostMessageW(slowLoggerWindow, keyloggerBusy, 600, 0);
    Sleep(50);
    platform::playbackBracket(playback::BracketEnd);
}

// While the main thread waits on the taskbar, on another program to come to the front or on a playback's
// last keys to land, the hook decides every key at once: none is decided late.
void waitsGiveSystemUpCase() {
    HANDLE target = startKeyTarget();
    recordingOwner = makeRecordingWindow();
    platform::ExecuteRecord logger = startLogger(nullptr);
    slowLoggerWindow = waitForWindowOf(logger.process);
    CHECK(slowLoggerWindow != nullptr);
    platform::Icon icons[4] = {};
    for (std::uint32_t id = resource::IdleIcon; id <= resource::RecordingIcon; ++id) {
        icons[id - resource::IdleIcon] = platform::loadIcon(instance(), id);
    }
    HookEntries entries = hookEntries();
    standInHook = entries.set(hook::LowLevelKeyboard, standInRecording, nullptr, 0);
    CHECK(standInHook != nullptr);

    struct Row {
        const char* name;
        void (*wait)(platform::Icon[]);
    };
    const Row rows[] = {
        {"the taskbar slow to answer", taskbarSlowToAnswer},
        {"another program slow to come to the front", foregroundSlowToCome},
        {"a playback's last keys slow to land", injectedKeysSlowToLand},
    };
    for (const Row& row : rows) {
        SetForegroundWindow(targetWindow);
        runMainLoop(300);
        captured.clear();
        Typing typing{pressesAndReleases({'W', 'X'}), 100, 60};
        std::uint32_t lateBefore = win32port::keysDecidedLate();
        HANDLE typist = startTyping(typing);
        DWORD start = GetTickCount();
        row.wait(icons);
        DWORD waited = GetTickCount() - start;
        bool typed = WaitForSingleObject(typist, 0) == WAIT_OBJECT_0;
        std::size_t decided = captured.size();
        WaitForSingleObject(typist, 5000);
        CloseHandle(typist);
        std::uint32_t late = win32port::keysDecidedLate() - lateBefore;
        runMainLoop(300);
        if (!typed || decided != typing.keys.size() || late != 0) {
            std::printf("  %s: waited %lu ms, typed meanwhile %d, %zu keys decided in the wait, %u late\n",
                        row.name, waited, typed, decided, late);
            ++failures;
        }
    }
    CHECK(entries.unhook(standInHook) != 0);
    for (platform::Icon icon : icons) {
        platform::destroyIcon(icon);
    }
    closeLogger(logger.process);
    CloseHandle(logger.process);
    DestroyWindow(recordingOwner);
    endKeyTarget(target);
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
void softKeyClicksCase() {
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

// ---- the manifest and the version record

// The version the build gives (the scenario passes it): the one the version record must carry.
const char* expectedVersion = "";

std::string resourceText(HMODULE module, UINT id, UINT type) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
    if (found == nullptr) {
        return {};
    }
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
    return bytes != nullptr ? std::string(bytes, SizeofResource(module, found)) : std::string{};
}

std::wstring programFile() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring program(path, length);
    return program.substr(0, program.rfind(L'\\') + 1) + L"keystrand.exe";
}

// keystrand.exe carries its manifest, which Windows reads at its start: the controls of version 6 come
// in, and the version in it and in the version record is the build's.
void manifestCase() {
    std::wstring program = programFile();
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    CHECK(module != nullptr);
    std::string manifest = module != nullptr ? resourceText(module, 1, 24) : std::string{};
    FreeLibrary(module);
    std::string dotted = expectedVersion;
    for (int parts = 1 + static_cast<int>(std::count(dotted.begin(), dotted.end(), '.')); parts < 4;
         ++parts) {
        dotted += ".0";
    }
    struct Row {
        const char* what;
        std::string text;
    };
    const Row rows[] = {
        {"Windows 10 and 11", "supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\""},
        {"the controls of version 6", "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""},
        {"no elevation", "requestedExecutionLevel level=\"asInvoker\""},
        {"scaled whole, text sharp",
         "<gdiScaling xmlns=\"http://schemas.microsoft.com/SMI/2017/WindowsSettings\">true"},
        {"the build's version", "name=\"Wendmoor.Keystrand\" version=\"" + dotted + "\""},
    };
    for (const Row& row : rows) {
        if (manifest.find(row.text) == std::string::npos) {
            std::printf("  the manifest lacks %s: %s\n", row.what, row.text.c_str());
            ++failures;
        }
    }
    // Read as Windows reads it when the program starts.
    ACTCTXW context{};
    context.cbSize = sizeof(context);
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = program.c_str();
    context.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE activation = CreateActCtxW(&context);
    CHECK(activation != INVALID_HANDLE_VALUE);
    if (activation != INVALID_HANDLE_VALUE) {
        ReleaseActCtx(activation);
    }
    // This program carries the same resources: the controls it got are those of the side-by-side assembly
    // of version 6, not the system folder's (Wine's copy says 5.81 whichever it is, so its folder tells).
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(GetModuleHandleW(L"comctl32.dll"), path, MAX_PATH);
    std::wstring folder = path;
    CharLowerW(folder.data());
    if (folder.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0.") == std::wstring::npos) {
        std::printf("  common controls from %s\n", narrow(path).c_str());
        ++failures;
    }

    // The version record's numbers and texts.
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    std::vector<char> record(size);
    CHECK(size > 0 && GetFileVersionInfoW(program.c_str(), 0, size, record.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    CHECK(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) &&
          fixed != nullptr);
    if (fixed != nullptr) {
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, "%d.%d.%d.%d", HIWORD(fixed->dwFileVersionMS),
                      LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                      LOWORD(fixed->dwFileVersionLS));
        if (dotted != numbers) {
            std::printf("  file version %s, expected %s\n", numbers, dotted.c_str());
            ++failures;
        }
    }
    wchar_t* text = nullptr;
    UINT textLength = 0;
    for (const wchar_t* block :
         {L"\\StringFileInfo\\040904B0\\FileVersion", L"\\StringFileInfo\\080404B0\\ProductVersion"}) {
        CHECK(VerQueryValueW(record.data(), block, reinterpret_cast<void**>(&text), &textLength));
        std::wstring wide(expectedVersion, expectedVersion + std::strlen(expectedVersion));
        CHECK_TEXT(text != nullptr ? text : L"", wide);
    }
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
void phoneWindowCase() {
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

struct Case {
    const char* name;
    void (*run)();
};

const Case cases[] = {
    {"command_tail", commandTailCase},
    {"phone_paths", phonePathsCase},
    {"dialog_keys", dialogKeysCase},
    {"dialog_controls", dialogControlsCase},
    {"dialog_back_without_override", dialogBackWithoutOverrideCase},
    {"main_loop_soft_keys", mainLoopSoftKeysCase},
    {"window_creation", windowCreationCase},
    {"hook_and_injection", hookAndInjectionCase},
    {"key_identity", keyIdentityCase},
    {"files", filesCase},
    {"start_menu", startMenuCase},
    {"registry", registryCase},
    {"shortcut", shortcutCase},
    {"shortcut_target", shortcutTargetCase},
    {"reserved_names", reservedNamesCase},
    {"texts", textsCase},
    {"texts_chinese", textsChineseCase},
    {"resources", resourcesCase},
    {"timer", timerCase},
    {"tick_count", tickCountCase},
    {"timer_throttling", timerThrottlingCase},
    {"playback_end", playbackEndCase},
    {"launch_watch", launchWatchCase},
    {"switch_to_busy_program", switchToBusyProgramCase},
    {"program_identity", programIdentityCase},
    {"association", associationCase},
    {"host_interruption", hostInterruptionCase},
    {"refused_injection", refusedInjectionCase},
    {"dialog_behind", dialogBehindCase},
    {"hook_thread_busy", hookThreadBusyCase},
    {"hook_latency", hookLatencyCase},
    {"late_keys_flood", lateKeysFloodCase},
    {"own_keys_bypass", ownKeysBypassCase},
    {"hook_call_time", hookCallTimeCase},
    {"hook_put_back", hookPutBackCase},
    {"notify_icon", notifyIconCase},
    {"state_icon_click", stateIconClickCase},
    {"waits_give_system_up", waitsGiveSystemUpCase},
    {"soft_key_clicks", softKeyClicksCase},
    {"manifest", manifestCase},
    {"phone_window", phoneWindowCase},
};

} // namespace

int main(int argc, char** argv) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    SetWindowsHookExW(WH_GETMESSAGE, onFetch, nullptr, GetCurrentThreadId());
    int passed = 0;
    int failed = 0;
    // A helper run: another process that presses and releases one key.
    if (argc > 2 && std::strcmp(argv[1], "--press") == 0) {
        return pressKey(static_cast<WORD>(std::atoi(argv[2])));
    }
    if (argc > 2) {
        expectedVersion = argv[2];
    }
    for (const Case& c : cases) {
        if (argc > 1 && std::strcmp(argv[1], c.name) != 0) {
            continue;
        }
        failures = 0;
        c.run();
        std::printf("%s %s\n", failures == 0 ? "ok" : "FAILED", c.name);
        (failures == 0 ? passed : failed)++;
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    CoUninitialize();
    return failed == 0 && passed > 0 ? 0 : 1;
}
