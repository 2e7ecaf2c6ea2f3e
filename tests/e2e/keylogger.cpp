// The target program of the end-to-end tests and the benchmarks: a window that writes every key it
// receives, one line each: "down|up <key code> <tick count> <microseconds> <scan code> <extended>", the
// microseconds from the performance counter (under Wine the host's monotonic clock), the scan code and the
// extended bit (0 or 1) from the key message. The log is keylogger.log beside the program, or the file that
// KEYLOGGER_LOG names. "--show-after MS" shows the window only MS milliseconds after the start, as a program
// that is slow to start does. The message keyloggerBusy (WM_APP + 1) keeps its thread busy for WPARAM
// milliseconds, as a program that is slow to answer is. With KEYLOGGER_EXTRA_INFO set, each line ends with
// one more field: the extra information that the sender of the key attached to it (GetMessageExtraInfo, in
// hex), so that a program's injected keys can be told from the keys that a person typed.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cwchar>

namespace {

HANDLE logFile = INVALID_HANDLE_VALUE;
bool logExtraInfo = false;
int keysSeen = 0;
LARGE_INTEGER frequency;

void openLog() {
    wchar_t path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"KEYLOGGER_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        length = GetModuleFileNameW(nullptr, path, MAX_PATH);
        if (length < 4 || length >= MAX_PATH) {
            return;
        }
        lstrcpyW(path + length - 4, L".log");
    }
    logExtraInfo = GetEnvironmentVariableW(L"KEYLOGGER_EXTRA_INFO", nullptr, 0) > 0;
    logFile = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
}

void logKey(const char* kind, WPARAM key, LPARAM details) {
    // The time first: the write must not delay the stamp of the key.
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    DWORD tick = GetTickCount();
    auto micros = static_cast<unsigned long long>(now.QuadPart / frequency.QuadPart) * 1000000ULL +
                  static_cast<unsigned long long>(now.QuadPart % frequency.QuadPart) * 1000000ULL /
                      static_cast<unsigned long long>(frequency.QuadPart);
    auto scan = static_cast<unsigned>((details >> 16) & 0xFF);
    auto extended = static_cast<unsigned>((details >> 24) & 1);
    char line[160];
    int length = wsprintfA(line, "%s %u %lu %I64u %u %u", kind, static_cast<unsigned>(key), tick, micros,
                           scan, extended);
    if (logExtraInfo) {
        length += wsprintfA(line + length, " %I64x", static_cast<unsigned long long>(GetMessageExtraInfo()));
    }
    length += wsprintfA(line + length, "\r\n");
    DWORD written = 0;
    if (logFile != INVALID_HANDLE_VALUE) {
        WriteFile(logFile, line, static_cast<DWORD>(length), &written, nullptr);
    }
    ++keysSeen;
}

constexpr UINT keyloggerBusy = WM_APP + 1;

LRESULT CALLBACK loggerProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    switch (message) {
    case keyloggerBusy: Sleep(static_cast<DWORD>(first)); return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        logKey("down", first, second);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        logKey("up", first, second);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        wchar_t text[64];
        int length = wsprintfW(text, L"Keys seen: %d", keysSeen);
        TextOutW(dc, 8, 40, text, length);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_TIMER:
        KillTimer(window, first);
        ShowWindow(window, SW_SHOWNORMAL);
        SetForegroundWindow(window);
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, first, second);
    }
}

// The delay that "--show-after MS" asks for, or 0.
UINT showDelay(const wchar_t* arguments) {
    constexpr wchar_t option[] = L"--show-after ";
    const wchar_t* at = arguments != nullptr ? std::wcsstr(arguments, option) : nullptr;
    return at != nullptr ? static_cast<UINT>(std::wcstoul(at + lstrlenW(option), nullptr, 10)) : 0;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR arguments, int show) {
    QueryPerformanceFrequency(&frequency);
    openLog();
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = loggerProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = L"KeyLogger";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, L"KeyLogger", L"Key Logger", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200,
                                  nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    UINT delay = showDelay(arguments);
    if (delay > 0) {
        SetTimer(window, 1, delay, nullptr);
    } else {
        ShowWindow(window, show);
        UpdateWindow(window);
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (logFile != INVALID_HANDLE_VALUE) {
        CloseHandle(logFile);
    }
    return 0;
}
