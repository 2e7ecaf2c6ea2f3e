// A person at the keyboard, for the key latency figures under Wine, and an empty low-level hook to weigh
// a hook against.
//   typist.exe type <keys> <spacing ms> <log>   presses and releases letters into the window in front, one
//                                               key every spacing; writes "<key code> <microseconds>" for
//                                               each press as it is sent (the key logger's clock)
//   typist.exe hook <seconds>                   an empty low-level keyboard hook on this program's only
//                                               thread, which does nothing else, for that long
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

unsigned long long micros() {
    static LARGE_INTEGER frequency{};
    if (frequency.QuadPart == 0) {
        QueryPerformanceFrequency(&frequency);
    }
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<unsigned long long>(now.QuadPart / frequency.QuadPart) * 1000000ULL +
           static_cast<unsigned long long>(now.QuadPart % frequency.QuadPart) * 1000000ULL /
               static_cast<unsigned long long>(frequency.QuadPart);
}

void send(WORD key, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

int type(int keys, DWORD spacingMs, const wchar_t* logPath) {
    FILE* log = _wfopen(logPath, L"w");
    if (log == nullptr) {
        return 1;
    }
    for (int i = 0; i < keys; ++i) {
        auto key = static_cast<WORD>('A' + i % 26);
        std::fprintf(log, "%u %llu\n", key, micros());
        send(key, 0);
        Sleep(spacingMs / 2);
        send(key, KEYEVENTF_KEYUP);
        Sleep(spacingMs - spacingMs / 2);
    }
    std::fclose(log);
    return 0;
}

LRESULT CALLBACK emptyHook(int code, WPARAM message, LPARAM data) {
    return CallNextHookEx(nullptr, code, message, data);
}

int hook(DWORD seconds) {
    HHOOK installed = SetWindowsHookExW(WH_KEYBOARD_LL, emptyHook, GetModuleHandleW(nullptr), 0);
    if (installed == nullptr) {
        return 1;
    }
    SetTimer(nullptr, 0, seconds * 1000, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0 && message.message != WM_TIMER) {
    }
    UnhookWindowsHookEx(installed);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 5 && std::wcscmp(argv[1], L"type") == 0) {
        return type(std::wcstol(argv[2], nullptr, 10), std::wcstoul(argv[3], nullptr, 10), argv[4]);
    }
    if (argc == 3 && std::wcscmp(argv[1], L"hook") == 0) {
        return hook(std::wcstoul(argv[2], nullptr, 10));
    }
    std::fputs("usage: typist.exe type <keys> <spacing ms> <log> | typist.exe hook <seconds>\n", stderr);
    return 2;
}
