// Foreground switches to another program.
#include "tests/e2e/port_tests.h"

namespace port_tests {
namespace {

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
PORT_CASE(switch_to_busy_program) {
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

    constexpr DWORD busyMs = 300;
    PostMessageW(loggerWindow, keyloggerBusy, busyMs, 0);
    Sleep(50); // the logger has taken the message and is busy
    DWORD asked = GetTickCount();
    bool inFront = platform::setForegroundWindow(toWindow(loggerWindow));
    DWORD answered = GetTickCount() - asked;
    std::printf("  the switch answered after %lu ms, in front: %d\n", answered, inFront ? 1 : 0);
    CHECK(inFront);
    CHECK(GetForegroundWindow() == loggerWindow);
    platform::injectKeyEvent(nullptr, 'A', 0, key::PressFlags, 0);
    platform::injectKeyEvent(nullptr, 'A', 0, key::ReleaseFlags, 0);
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

} // namespace
} // namespace port_tests
