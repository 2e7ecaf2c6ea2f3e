// Tells the running Keystrand what Windows tells it when the machine goes to sleep or the session is
// locked, neither of which Wine can do, and reads the notice it shows:
//   host_event suspend|lock   exits with 2 when no Keystrand runs
//   host_event notice         writes the texts of the notice's controls, one a line (UTF-8); 2 when none
//   shows
//   host_event notice-place   writes where the notice is on the screen: left top width height
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <wtsapi32.h>

#include <cstdio>

namespace {

BOOL CALLBACK writeText(HWND control, LPARAM) {
    wchar_t text[512];
    int length = GetWindowTextW(control, text, 512);
    char bytes[1536];
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, bytes, sizeof bytes, nullptr, nullptr);
    if (size > 0) {
        std::fwrite(bytes, 1, static_cast<size_t>(size), stdout);
        std::fputc('\n', stdout);
    }
    return TRUE;
}

} // namespace

int wmain(int count, wchar_t** words) {
    if (count != 2) {
        return 1;
    }
    if (lstrcmpW(words[1], L"notice") == 0 || lstrcmpW(words[1], L"notice-place") == 0) {
        HWND notice = FindWindowW(L"#32770", L"Keystrand");
        if (notice == nullptr) {
            return 2;
        }
        if (lstrcmpW(words[1], L"notice") == 0) {
            EnumChildWindows(notice, writeText, 0);
            return 0;
        }
        RECT place{};
        GetWindowRect(notice, &place);
        std::printf("%ld %ld %ld %ld\n", place.left, place.top, place.right - place.left,
                    place.bottom - place.top);
        return 0;
    }
    bool suspend = lstrcmpW(words[1], L"suspend") == 0;
    if (!suspend && lstrcmpW(words[1], L"lock") != 0) {
        return 1;
    }
    // The main window's class bears the program's name in every language.
    HWND window = FindWindowW(L"Keystrand", nullptr);
    if (window == nullptr) {
        return 2;
    }
    if (suspend) {
        SendMessageW(window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    } else {
        SendMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
    }
    return 0;
}
