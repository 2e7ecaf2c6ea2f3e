// The baseline player: the scheme that the playback replaced. It launches the macro's target, then plays
// one event per tick of a one-shot timer that it arms with the difference between the event's offset and
// the one before, so that every late tick delays all the events after it. It exits one second after the
// last key, as keystrand.exe does.
//   naive_player.exe <macro file, format 2>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Event {
    long offsetMs;
    unsigned key;
    unsigned flags;
};

std::vector<Event> events;
std::size_t cursor = 0;
constexpr UINT_PTR playbackTimer = 1000;

bool load(const wchar_t* path, std::wstring& target) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD size = GetFileSize(file, nullptr);
    std::wstring text(size / 2, L'\0');
    DWORD read = 0;
    ReadFile(file, text.data(), size, &read, nullptr);
    CloseHandle(file);
    std::vector<std::wstring> tokens;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == L',') {
            tokens.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (tokens.size() < 2 || tokens[0] != L"#2") {
        return false;
    }
    target = tokens[1];
    for (std::size_t i = 2; i + 2 < tokens.size(); i += 3) {
        Event e{std::wcstol(tokens[i].c_str(), nullptr, 10),
                static_cast<unsigned>(std::wcstoul(tokens[i + 1].c_str(), nullptr, 10)),
                static_cast<unsigned>(std::wcstoul(tokens[i + 2].c_str(), nullptr, 10))};
        if (e.key == 0) {
            break;
        }
        events.push_back(e);
    }
    return !events.empty();
}

void inject(const Event& e) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(e.key);
    input.ki.dwFlags = e.flags;
    SendInput(1, &input, sizeof input);
}

LRESULT CALLBACK playerProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    switch (message) {
    case WM_TIMER:
        KillTimer(window, playbackTimer);
        inject(events[cursor]);
        ++cursor;
        if (cursor < events.size()) {
            SetTimer(window, playbackTimer,
                     static_cast<UINT>(events[cursor].offsetMs - events[cursor - 1].offsetMs), nullptr);
        } else {
            Sleep(1000);
            DestroyWindow(window);
        }
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, first, second);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    std::wstring target;
    if (!load(commandLine, target)) {
        return 1;
    }
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = playerProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"NaivePlayer";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, L"NaivePlayer", L"Naive Player", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                                  instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    if (!target.empty()) {
        ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    SetTimer(window, playbackTimer, static_cast<UINT>(events[0].offsetMs), nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    return 0;
}
