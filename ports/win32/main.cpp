// The process entry of keystrand.exe.
#include "platform/entry.h"
#include "ports/win32/command_line.h"
#include "ports/win32/port.h"

#include <objbase.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR, int show) {
    // Shortcuts and the shell's "open" need COM on this thread.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The system takes everything after the program's name as the macro path, unchanged; the desktop's
    // own split would drop quotes.
    int exitCode = runApplication(reinterpret_cast<platform::Module>(instance),
                                  reinterpret_cast<platform::Module>(previous),
                                  win32port::commandTail(GetCommandLineW()), show);
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return exitCode;
}
