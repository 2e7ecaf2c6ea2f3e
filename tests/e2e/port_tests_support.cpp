// What the port's tests share: the checker's count, the message recorder, the recording window, the
// dialog under test, files, the key logger and the key target, the typist and the stand-in recording.
#include "tests/e2e/port_tests.h"

#include <cstring>

namespace port_tests {

int failures = 0;

std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        out += c < 128 ? static_cast<char>(c) : '?';
    }
    return out;
}

// ---- what the windows receive

std::vector<sequence::Seen> received;

namespace {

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

// The port posts its playback timer's expiries under a number of its own and hands them on as WM_TIMER;
// Windows posts a hot key under the port's id, which the port hands on as the system's.
bool cameFromQueue(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (!fetchedPending || fetched.hwnd != window) {
        return false;
    }
    bool same = fetched.message == message && fetched.wParam == first && fetched.lParam == second;
    bool expiry = message == WM_TIMER && fetched.wParam == first;
    bool hotKey = message == WM_HOTKEY && fetched.message == WM_HOTKEY && fetched.lParam == second;
    if (same || expiry || hotKey) {
        fetchedPending = false;
    }
    return same || expiry || hotKey;
}

void printReceived() {
    for (const sequence::Seen& seen : received) {
        std::printf("    received %s\n", sequence::describe(seen).c_str());
    }
}

} // namespace

void watchFetchedMessages() {
    SetWindowsHookExW(WH_GETMESSAGE, onFetch, nullptr, GetCurrentThreadId());
}

void record(HWND window, UINT message, WPARAM first, LPARAM second) {
    bool posted = cameFromQueue(window, message, first, second);
    if (isRecorded(message)) {
        received.push_back({message, first, second, posted});
    }
}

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

OnTick onTick = OnTick::nothing;

namespace {

platform::Result recordingWindowProc(platform::Window window, std::uint32_t message, platform::WParam first,
                                     platform::LParam second) {
    record(toHwnd(window), message, first, second);
    if (message == WM_TIMER && onTick != OnTick::nothing) {
        platform::killTimer(window, first);
        if (onTick == OnTick::rearm) {
            platform::setTimer(window, first, 1000, platform::TimerPrecision::Exact);
        }
    }
    return platform::defaultWindowProc(window, message, first, second);
}

} // namespace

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

DialogControls controls;

namespace {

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
    // The focus taken off every control as the dialog shows, before its switch to the front, and the dialog
    // manager kept from putting it back.
    case WM_SHOWWINDOW:
        if (controls.loseFocusOnShow && first != 0) {
            SetFocus(nullptr);
        }
        return 0;
    case WM_ACTIVATE:
    case WM_SETFOCUS: return controls.loseFocusOnShow ? 1 : 0;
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

} // namespace

platform::Result runTestDialog(HWND owner) {
    auto* found = platform::findResource(instance(), resource::DialogTemplate, resource::DialogResourceType);
    return platform::runDialogFromTemplate(instance(), platform::loadResource(instance(), found),
                                           toWindow(owner), testDialogProc, 0);
}

void queueKey(HWND window, UINT key) {
    constexpr LPARAM released = (LPARAM{1} << 30) | (LPARAM{1} << 31) | 1;
    PostMessageW(window, WM_KEYDOWN, key, 1);
    PostMessageW(window, WM_KEYUP, key, released);
}

// ---- files through the phone's paths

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

// ---- the key logger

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

// ---- the key target

LONG targetKeys = 0;
HWND targetWindow = nullptr;
TargetKey targetLog[targetLogCapacity];
LONG targetLogged = 0;

namespace {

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

} // namespace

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

// ---- the typist

namespace {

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

} // namespace

HANDLE startTyping(Typing& typing) {
    return CreateThread(nullptr, 0, typistThread, &typing, 0, nullptr);
}

void moveMouse() {
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = 3;
    move.mi.dy = 2;
    move.mi.dwFlags = MOUSEEVENTF_MOVE;
    SendInput(1, &move, sizeof(move));
}

std::vector<Typed> pressesAndReleases(std::initializer_list<WORD> keys) {
    std::vector<Typed> typed;
    for (WORD k : keys) {
        typed.push_back({k, false, 0});
        typed.push_back({k, true, 0});
    }
    return typed;
}

// ---- the stand-in recording

std::vector<Captured> captured;
volatile LONG mainBusy = 0;
HWND recordingOwner = nullptr;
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

HookEntries hookEntries() {
    platform::Library core = platform::loadLibrary(hook::LibraryName);
    standInNext = reinterpret_cast<platform::NextHookEntry>(platform::findEntry(core, hook::NextEntryName));
    return {reinterpret_cast<platform::SetHookEntry>(platform::findEntry(core, hook::SetEntryName)),
            reinterpret_cast<platform::UnhookEntry>(platform::findEntry(core, hook::UnhookEntryName))};
}

// ---- the state icon

void showState(std::uint32_t iconId, platform::Icon icons[], const wchar_t* tip) {
    platform::Icon icon = icons[iconId - resource::IdleIcon];
    platform::DrawContext screen = platform::screenContext();
    platform::drawIcon(screen, 125, 6, icon, 0, 0, 0, nullptr, draw::IconNormal);
    platform::releaseContext(screen);
    platform::showStateIcon(icon, tip);
}

} // namespace port_tests
