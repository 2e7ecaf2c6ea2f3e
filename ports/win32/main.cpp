// The process entry of keystrand.exe: what a PC needs before the system runs.
#include "platform/entry.h"
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/win32/command_line.h"
#include "ports/win32/hook_thread.h"
#include "ports/win32/port.h"
#include "ports/win32/trace_file.h"

#include <cstddef>
#include <objbase.h>
#include <sddl.h>

// A later start hands its macro path over in WM_COPYDATA, whose record Windows copies into the receiving
// process: the system's record must be the desktop's, field for field.
static_assert(msg::CopyData == WM_COPYDATA);
static_assert(sizeof(platform::CopyDataRecord) == sizeof(COPYDATASTRUCT));
static_assert(offsetof(platform::CopyDataRecord, tag) == offsetof(COPYDATASTRUCT, dwData));
static_assert(offsetof(platform::CopyDataRecord, bytes) == offsetof(COPYDATASTRUCT, cbData));
static_assert(offsetof(platform::CopyDataRecord, data) == offsetof(COPYDATASTRUCT, lpData));

namespace {

// The single instance of this session; the setup looks for the mark of any session.
constexpr const wchar_t* sessionInstanceName = L"Local\\Wendmoor.Keystrand.Instance";
constexpr const wchar_t* runningMarkName = L"Global\\Wendmoor.Keystrand.Running";
// The setup of any user may see the mark: everyone may wait on it, no more.
constexpr const wchar_t* runningMarkAccess = L"D:(A;;0x00100000;;;WD)";
// The macros' folder below the application data, as the system forms it.
constexpr const wchar_t* macroFolderName = L"\\Keystrand";
// How long a start waits for the window of an instance that started just before it.
constexpr DWORD instanceWindowWaitMs = 5000;
constexpr DWORD instanceWindowPollMs = 50;

// A per-machine install makes the settings key and the macro folder for the user who installed only: the
// program makes its own for every other user, and for a copy run from a folder.
void makeUserPlaces() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, registry::KeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        RegCloseKey(key);
    }
    wchar_t folder[file::PathCapacity];
    if (platform::specialFolderPath(nullptr, folder, shell::AppDataFolder, true) &&
        lstrlenW(folder) + lstrlenW(macroFolderName) < file::PathCapacity) {
        lstrcatW(folder, macroFolderName);
        platform::createFolder(folder);
    }
}

// The mark that the setup checks, held open for as long as the program runs. Another user's instance may
// have made it already: then this one opens it too.
HANDLE holdRunningMark() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(runningMarkAccess, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        descriptor = nullptr;
    }
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    HANDLE mark =
        CreateMutexExW(descriptor != nullptr ? &attributes : nullptr, runningMarkName, 0, SYNCHRONIZE);
    if (descriptor != nullptr) {
        LocalFree(descriptor);
    }
    return mark;
}

// The title that the system gives its main window, class and caption alike.
void mainWindowTitle(HINSTANCE instance, wchar_t (&title)[textBufferCapacity]) {
    if (platform::loadString(reinterpret_cast<platform::Module>(instance), text::AppTitle, title,
                             textBufferCapacity) == 0) {
        lstrcpynW(title, fallbackAppTitle, textBufferCapacity);
    }
}

// This session's instance, owned by the main thread for as long as the program runs. When another holds
// it, the start waits until that one's window is there, for the system to hand over to it, or until that
// one has gone and this one holds it.
HANDLE takeSessionInstance(HINSTANCE instance) {
    HANDLE held = CreateMutexW(nullptr, TRUE, sessionInstanceName);
    if (held == nullptr || GetLastError() != ERROR_ALREADY_EXISTS) {
        return held;
    }
    wchar_t title[textBufferCapacity];
    mainWindowTitle(instance, title);
    for (DWORD waited = 0; waited < instanceWindowWaitMs; waited += instanceWindowPollMs) {
        if (platform::findWindow(title, title) != nullptr) {
            break;
        }
        DWORD result = WaitForSingleObject(held, instanceWindowPollMs);
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
            return held;
        }
    }
    CloseHandle(held);
    return nullptr;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR, int show) {
    win32port::openTraceFile();
    // Shortcuts and the shell's "open" need COM on this thread.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    makeUserPlaces();
    HANDLE runningMark = holdRunningMark();
    HANDLE sessionInstance = takeSessionInstance(instance);
    // The system takes everything after the program's name as the macro path; the desktop's own split
    // would cut a path with blanks.
    std::wstring_view tail = win32port::commandTail(GetCommandLineW());
    auto* path = static_cast<wchar_t*>(platform::allocate((tail.size() + 1) * sizeof(wchar_t)));
    for (std::size_t i = 0; path != nullptr && i < tail.size(); ++i) {
        path[i] = tail[i];
    }
    int exitCode =
        runApplication(reinterpret_cast<platform::Module>(instance),
                       reinterpret_cast<platform::Module>(previous), path != nullptr ? path : L"", show);
    platform::release(path);
    win32port::writeHookFigures();
    win32port::closeTraceFile();
    if (sessionInstance != nullptr) {
        ReleaseMutex(sessionInstance);
        CloseHandle(sessionInstance);
    }
    if (runningMark != nullptr) {
        CloseHandle(runningMark);
    }
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return exitCode;
}
