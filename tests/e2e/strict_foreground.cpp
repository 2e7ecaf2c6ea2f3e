// The strict-foreground harness of the end-to-end tests: while it runs, Wine refuses every switch to the
// front that Windows would refuse (strict_foreground.h says the rules), and the window in front before
// keeps the keyboard. It notes which process each input event goes to, puts its hooks into every program
// with windows, and first checks that it is strict: a process of its own that no rule lets take the front
// tries to, and must stay behind.
//   strict_foreground <log>     runs until told to stop; prints "strict foreground: ready" once the check
//                               passed (exit code 3 when it did not); the log gets one line per decision
//   strict_foreground --stop    tells the running harness to stop
//   strict_foreground --probe   the check's process
#include "strict_foreground.h"

#include <cstdio>
#include <cwchar>

namespace {

using strictforeground::Shared;

Shared* shared = nullptr;

std::uint32_t handleBits(HWND window) {
    return static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(window));
}

DWORD processOf(HWND window) {
    DWORD process = 0;
    if (window != nullptr) {
        GetWindowThreadProcessId(window, &process);
    }
    return process;
}

std::int64_t now() {
    FILETIME time{};
    GetSystemTimeAsFileTime(&time);
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

// The log's line for an input event that went to another process than the last one did, or for the front
// as the harness found it.
void logReceiver(DWORD process, const char* why, const char* what = "input") {
    LARGE_INTEGER count{}, frequency{};
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    unsigned long long micros =
        static_cast<unsigned long long>(count.QuadPart / frequency.QuadPart) * 1000000ULL +
        static_cast<unsigned long long>(count.QuadPart % frequency.QuadPart) * 1000000ULL /
            static_cast<unsigned long long>(frequency.QuadPart);
    char line[160];
    int length = std::snprintf(line, sizeof line, "%llu %s %lu - \"\" %s\r\n", micros, what, process, why);
    HANDLE log = CreateFileW(shared->logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(log, line, static_cast<DWORD>(length > 0 ? length : 0), &written, nullptr);
        CloseHandle(log);
    }
}

void noteInput(DWORD process, bool press, const char* what) {
    auto receiver = static_cast<LONG>(process);
    if (receiver != shared->lastInputProcess) {
        logReceiver(process, what);
    }
    if (press) {
        InterlockedExchange64(&shared->lastPressTime, now());
    }
    InterlockedExchange(&shared->lastInputProcess, receiver);
    InterlockedIncrement(&shared->inputCount);
    // A grant lasts until the user's input goes elsewhere.
    if (shared->grantedProcess != receiver) {
        InterlockedExchange(&shared->grantedProcess, 0);
    }
}

// A key goes to the program in front.
LRESULT CALLBACK onKey(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        bool press = (key->flags & LLKHF_UP) == 0;
        noteInput(processOf(GetForegroundWindow()), press, press ? "a key pressed" : "a key released");
    }
    return CallNextHookEx(nullptr, code, message, data);
}

// A button or the wheel goes to the window under the pointer; moving the pointer is left out.
LRESULT CALLBACK onMouse(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION && message != WM_MOUSEMOVE) {
        const auto* mouse = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
        HWND under = GetAncestor(WindowFromPoint(mouse->pt), GA_ROOT);
        bool press = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
                     message == WM_MOUSEWHEEL;
        noteInput(processOf(under), press, press ? "a button pressed" : "a button released");
    }
    return CallNextHookEx(nullptr, code, message, data);
}

// Wine gives a thread's active window the front again without asking the hook (after the window in front
// hid, say): a window that has stayed in front for a while, since the last decision too, is taken as the
// front. A
// refused switch, which Wine carries out for a moment, is put back sooner than that.
constexpr UINT frontLookMs = 10;
constexpr DWORD frontStableMs = 60;
HWND frontSeen = nullptr;
DWORD frontSeenSince = 0;

void lookAtFront() {
    HWND front = GetForegroundWindow();
    DWORD now = GetTickCount();
    if (front != frontSeen) {
        frontSeen = front;
        frontSeenSince = now;
        return;
    }
    // Stayed there since the last decision, too: a look taken as a switch happens can be out of date.
    auto decided = static_cast<DWORD>(shared->frontDecided);
    DWORD since = static_cast<LONG>(decided - frontSeenSince) > 0 ? decided : frontSeenSince;
    auto bits = static_cast<LONG>(handleBits(front));
    if (front == nullptr || bits == shared->frontWindow || now - since < frontStableMs ||
        !IsWindowVisible(front)) {
        return;
    }
    InterlockedExchange(&shared->frontWindow, bits);
    InterlockedExchange(&shared->frontProcess, static_cast<LONG>(processOf(front)));
    logReceiver(processOf(front), "in front without a decision", "front");
}

// Under Wine a refused switch has taken the front from the window there before: it gets it back.
LRESULT CALLBACK harnessProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (message == WM_TIMER) {
        lookAtFront();
        return 0;
    }
    if (message == strictforeground::restoreFront) {
        auto front =
            reinterpret_cast<HWND>(static_cast<ULONG_PTR>(static_cast<std::uint32_t>(shared->frontWindow)));
        if (front != nullptr && IsWindow(front) && IsWindowVisible(front) && GetForegroundWindow() != front) {
            SetForegroundWindow(front);
        }
        return 0;
    }
    return DefWindowProcW(window, message, first, second);
}

// Runs the thread's messages (the low-level hooks are called there) until the handle is signalled.
bool pumpUntil(HANDLE handle, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        DWORD waited = GetTickCount() - start;
        if (waited >= timeoutMs) {
            return false;
        }
        DWORD woke = MsgWaitForMultipleObjects(1, &handle, FALSE, timeoutMs - waited, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) {
            return true;
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
    }
}

HWND makeWindow(const wchar_t* title) {
    return CreateWindowExW(0, L"Static", title, WS_OVERLAPPEDWINDOW, 0, 0, 120, 80, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// The check's process: shows a window and asks for the front, which no rule gives it. Exit code 0 when it
// stayed behind.
int probe() {
    HWND window = makeWindow(L"Strict foreground probe");
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    MSG message;
    for (int i = 0; i < 20; ++i) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
    bool tookFront = GetForegroundWindow() == window;
    DestroyWindow(window);
    return tookFront ? 1 : 0;
}

// A window of the harness's own in front, then the probe asks for the front: it must stay behind, and the
// harness's window keep the front.
bool checkStrict() {
    HWND own = makeWindow(L"Strict foreground check");
    ShowWindow(own, SW_SHOW);
    SetForegroundWindow(own);
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    wchar_t command[MAX_PATH + 16];
    std::swprintf(command, MAX_PATH + 16, L"\"%ls\" --probe", program);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION probeProcess{};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &probeProcess)) {
        return false;
    }
    InterlockedExchange(&shared->probeProcess, static_cast<LONG>(probeProcess.dwProcessId));
    ResumeThread(probeProcess.hThread);
    bool ended = pumpUntil(probeProcess.hProcess, 10000);
    DWORD code = 1;
    GetExitCodeProcess(probeProcess.hProcess, &code);
    CloseHandle(probeProcess.hThread);
    CloseHandle(probeProcess.hProcess);
    HANDLE settle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    pumpUntil(settle, 200);
    CloseHandle(settle);
    bool keptFront = GetForegroundWindow() == own;
    DestroyWindow(own);
    std::printf("strict foreground: the probe %s, the harness's window %s the front\n",
                code == 0 ? "stayed behind" : "took the front", keptFront ? "kept" : "lost");
    return ended && code == 0 && keptFront && shared->refused > 0;
}

int stopRunning() {
    HANDLE stop = OpenEventW(EVENT_MODIFY_STATE, FALSE, strictforeground::stopEventName);
    if (stop == nullptr) {
        return 1;
    }
    SetEvent(stop);
    CloseHandle(stop);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc > 1 && std::wcscmp(argv[1], L"--probe") == 0) {
        return probe();
    }
    if (argc > 1 && std::wcscmp(argv[1], L"--stop") == 0) {
        return stopRunning();
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: strict_foreground <log> | --stop\n");
        return 2;
    }
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Shared),
                                        strictforeground::mappingName);
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, strictforeground::stopEventName);
    if (mapping == nullptr || stop == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        std::fprintf(stderr, "strict foreground: cannot make its record, or another harness runs\n");
        return 2;
    }
    shared =
        static_cast<Shared*>(MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(Shared)));
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = harnessProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"StrictForegroundHarness";
    RegisterClassW(&windowClass);
    HWND harness = CreateWindowExW(0, windowClass.lpszClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                   nullptr, windowClass.hInstance, nullptr);
    lstrcpynW(shared->logPath, argv[1], MAX_PATH);
    shared->harnessWindow = handleBits(harness);
    shared->harnessProcess = GetCurrentProcessId();
    shared->lastPressTime = 0; // no press seen yet
    shared->frontWindow = static_cast<LONG>(handleBits(GetForegroundWindow()));
    shared->frontProcess = static_cast<LONG>(processOf(GetForegroundWindow()));

    wchar_t library[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, library, MAX_PATH);
    while (length > 0 && library[length - 1] != L'\\') {
        --length;
    }
    lstrcpynW(library + length, strictforeground::hooksLibrary, static_cast<int>(MAX_PATH - length));
    HMODULE hooks = LoadLibraryW(library);
    auto activation =
        reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(hooks, "strictActivation")));
    auto hotKeys =
        reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(hooks, "strictHotKeys")));
    HHOOK installed[] = {
        activation != nullptr ? SetWindowsHookExW(WH_CBT, activation, hooks, 0) : nullptr,
        hotKeys != nullptr ? SetWindowsHookExW(WH_GETMESSAGE, hotKeys, hooks, 0) : nullptr,
        SetWindowsHookExW(WH_KEYBOARD_LL, onKey, GetModuleHandleW(nullptr), 0),
        SetWindowsHookExW(WH_MOUSE_LL, onMouse, GetModuleHandleW(nullptr), 0),
    };
    for (HHOOK hook : installed) {
        if (hook == nullptr) {
            std::fprintf(stderr, "strict foreground: a hook could not be installed\n");
            return 2;
        }
    }
    SetTimer(harness, 1, frontLookMs, nullptr);
    if (!checkStrict()) {
        std::printf("strict foreground: not strict\n");
        return 3;
    }
    std::printf("strict foreground: ready\n");
    std::fflush(stdout);
    pumpUntil(stop, INFINITE);
    for (HHOOK hook : installed) {
        UnhookWindowsHookEx(hook);
    }
    std::printf("strict foreground: %ld switches allowed, %ld refused\n", shared->allowed, shared->refused);
    return 0;
}
