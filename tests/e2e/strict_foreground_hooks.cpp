// The strict-foreground harness's half inside every program with windows: a computer-based-training hook
// that judges each activation by Windows' rules where it happens, a message hook that notes a registered
// hot key as input the program received, and AllowSetForegroundWindow followed through the program's
// import table so that its grant counts. Windows loads the library into a program when one of its hooks is
// first called there.
#include "strict_foreground.h"

#include <tlhelp32.h>

#include <cstdio>

namespace {

using strictforeground::Shared;

Shared* shared = nullptr;

std::uint32_t handleBits(HWND window) {
    return static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(window));
}

HWND windowOf(LONG bits) {
    return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(static_cast<std::uint32_t>(bits)));
}

std::int64_t now() {
    FILETIME time{};
    GetSystemTimeAsFileTime(&time);
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

std::int64_t startOf(DWORD process) {
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (handle == nullptr) {
        return -1;
    }
    FILETIME created{}, exited{}, kernel{}, user{};
    BOOL known = GetProcessTimes(handle, &created, &exited, &kernel, &user);
    CloseHandle(handle);
    return known ? static_cast<std::int64_t>((static_cast<std::uint64_t>(created.dwHighDateTime) << 32) |
                                             created.dwLowDateTime)
                 : -1;
}

// The host's monotonic clock in microseconds (the performance counter under Wine), which the scenarios and
// the key logger read too.
unsigned long long micros() {
    LARGE_INTEGER count{}, frequency{};
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<unsigned long long>(count.QuadPart / frequency.QuadPart) * 1000000ULL +
           static_cast<unsigned long long>(count.QuadPart % frequency.QuadPart) * 1000000ULL /
               static_cast<unsigned long long>(frequency.QuadPart);
}

void programName(wchar_t* name, DWORD capacity) {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const wchar_t* base = path + length;
    while (base > path && base[-1] != L'\\') {
        --base;
    }
    lstrcpynW(name, base, static_cast<int>(capacity));
}

// One line of the harness's log: "<microseconds> <what> <pid> <program> "<title>" <why>".
void logDecision(const char* what, HWND window, const char* why) {
    wchar_t name[64];
    programName(name, 64);
    // A window without a title is named by its class.
    wchar_t title[96] = L"";
    if (window != nullptr && GetWindowTextW(window, title, 96) == 0) {
        title[0] = L'[';
        int length = GetClassNameW(window, title + 1, 93);
        lstrcpyW(title + 1 + length, L"]");
    }
    char line[512];
    int length = std::snprintf(line, sizeof line, "%llu %s %lu %ls \"%ls\" %s\r\n", micros(), what,
                               GetCurrentProcessId(), name, title, why);
    HANDLE log = CreateFileW(shared->logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(log, line, static_cast<DWORD>(length > 0 ? length : 0), &written, nullptr);
        CloseHandle(log);
    }
}

DWORD parentOf(HANDLE snapshot, DWORD process) {
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == process) {
            return entry.th32ParentProcessID;
        }
    }
    return 0;
}

// Started, since the user's last press, by the process that received the last input or is in front (or,
// through programs it started in turn, by the test's shell, which stands for the desktop's: the chain
// leaves Wine). A program started before the last press has lost that right.
bool startedByUser(DWORD process, const char*& why) {
    if (static_cast<LONG>(process) == shared->probeProcess) {
        return false;
    }
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool started = false;
    DWORD at = process;
    for (int depth = 0; depth < 8; ++depth) {
        std::int64_t start = startOf(at);
        if (start >= 0 && start < shared->lastPressTime) {
            break;
        }
        DWORD parent = parentOf(snapshot, at);
        if (parent == 0 || startOf(parent) < 0) {
            started = true;
            why = "started from the test's shell since the last press";
            break;
        }
        if (static_cast<LONG>(parent) == shared->lastInputProcess ||
            static_cast<LONG>(parent) == shared->frontProcess) {
            started = true;
            why = "started since the last press by the process with the last input or in front";
            break;
        }
        at = parent;
    }
    CloseHandle(snapshot);
    return started;
}

// Whether Windows lets this process take the front now, and why.
bool mayTakeFront(DWORD process, bool byClick, const char*& why) {
    auto self = static_cast<LONG>(process);
    HWND front = windowOf(shared->frontWindow);
    if (byClick) {
        why = "clicked";
    } else if (self == shared->frontProcess) {
        why = "its process is in front";
    } else if (front == nullptr || !IsWindow(front) || !IsWindowVisible(front)) {
        why = "no window in front";
    } else if (self == shared->lastInputProcess) {
        why = "its process received the last input";
    } else if (shared->grantedProcess == self || shared->grantedProcess == static_cast<LONG>(ASFW_ANY)) {
        why = "allowed by a process that may take the front";
    } else if (!startedByUser(process, why)) {
        why = "no right to the front";
        return false;
    }
    return true;
}

extern "C" __declspec(dllexport) LRESULT CALLBACK strictActivation(int code, WPARAM first, LPARAM second) {
    auto window = reinterpret_cast<HWND>(first);
    // Wine asks about a thread's activation of no window, its giving the activation up: no switch.
    if (code != HCBT_ACTIVATE || shared == nullptr || window == nullptr) {
        return CallNextHookEx(nullptr, code, first, second);
    }
    const auto* activation = reinterpret_cast<const CBTACTIVATESTRUCT*>(second);
    HWND root = GetAncestor(window, GA_ROOT);
    const char* why = "";
    if (!mayTakeFront(GetCurrentProcessId(), activation != nullptr && activation->fMouse, why)) {
        InterlockedIncrement(&shared->refused);
        logDecision("refused", root, why);
        PostMessageW(windowOf(static_cast<LONG>(shared->harnessWindow)), strictforeground::restoreFront, 0,
                     0);
        return 1;
    }
    // The desktop's own window and a message-only window (whose parent is not the desktop) are nothing in
    // front that a person sees. A window that is being shown is not visible yet as it is activated.
    if (root != GetDesktopWindow() && GetAncestor(root, GA_PARENT) == GetDesktopWindow()) {
        InterlockedIncrement(&shared->allowed);
        InterlockedExchange(&shared->frontWindow, static_cast<LONG>(handleBits(root)));
        InterlockedExchange(&shared->frontProcess, static_cast<LONG>(GetCurrentProcessId()));
        InterlockedExchange(&shared->frontDecided, static_cast<LONG>(GetTickCount()));
        logDecision("allowed", root, why);
    }
    return CallNextHookEx(nullptr, code, first, second);
}

// A registered hot key's press is input that the program fetching it received.
extern "C" __declspec(dllexport) LRESULT CALLBACK strictHotKeys(int code, WPARAM removed, LPARAM second) {
    const auto* message = reinterpret_cast<const MSG*>(second);
    if (code == HC_ACTION && removed == PM_REMOVE && message->message == WM_HOTKEY && shared != nullptr) {
        auto self = static_cast<LONG>(GetCurrentProcessId());
        InterlockedExchange(&shared->lastInputProcess, self);
        InterlockedExchange64(&shared->lastPressTime, now());
        InterlockedIncrement(&shared->inputCount);
        if (shared->grantedProcess != self) {
            InterlockedExchange(&shared->grantedProcess, 0);
        }
        logDecision("input", message->hwnd, "a hot key");
    }
    return CallNextHookEx(nullptr, code, removed, second);
}

// ---- AllowSetForegroundWindow, followed through the program's import table

using AllowCall = BOOL(WINAPI*)(DWORD);
AllowCall desktopAllow = nullptr;

// The grant counts only from a process that may take the front itself.
BOOL WINAPI allowNoted(DWORD process) {
    const char* why = "";
    if (shared != nullptr && mayTakeFront(GetCurrentProcessId(), false, why)) {
        InterlockedExchange(&shared->grantedProcess, static_cast<LONG>(process));
        char text[160];
        std::snprintf(text, sizeof text, "grants the front to %lu (%s)", process, why);
        logDecision("grant", nullptr, text);
    } else if (shared != nullptr) {
        char text[96];
        std::snprintf(text, sizeof text, "may not grant the front to %lu", process);
        logDecision("grant-ignored", nullptr, text);
    }
    return desktopAllow(process);
}

void followAllowCalls() {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) {
        return;
    }
    for (auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         library->Name != 0; ++library) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + library->Name), "user32.dll") != 0 ||
            library->OriginalFirstThunk == 0) {
            continue;
        }
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* entries = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++entries) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (lstrcmpA(reinterpret_cast<const char*>(byName->Name), "AllowSetForegroundWindow") != 0) {
                continue;
            }
            DWORD protection = 0;
            if (VirtualProtect(&entries->u1.Function, sizeof(entries->u1.Function), PAGE_READWRITE,
                               &protection)) {
                desktopAllow = reinterpret_cast<AllowCall>(entries->u1.Function);
                entries->u1.Function = reinterpret_cast<ULONG_PTR>(allowNoted);
                VirtualProtect(&entries->u1.Function, sizeof(entries->u1.Function), protection, &protection);
            }
        }
    }
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        HANDLE mapping =
            OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, strictforeground::mappingName);
        if (mapping != nullptr) {
            shared = static_cast<Shared*>(
                MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(Shared)));
            CloseHandle(mapping);
        }
        if (shared != nullptr) {
            followAllowCalls();
        }
    }
    return TRUE;
}
