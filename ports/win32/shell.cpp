// The phone shell's services in their nearest desktop form: the soft-key bar (soft_keys.cpp), full-screen
// dialogs, Back handed to the focused control; special folders, "open" and shortcuts through the desktop
// shell.
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/win32/hook_thread.h"
#include "ports/win32/port.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace {

// Owns one COM interface.
template <class Interface> class ComPointer {
  public:
    ComPointer() = default;
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    ~ComPointer() {
        if (pointer != nullptr) {
            pointer->Release();
        }
    }
    Interface* operator->() const { return pointer; }
    Interface** out() { return &pointer; }
    explicit operator bool() const { return pointer != nullptr; }

  private:
    Interface* pointer = nullptr;
};

// A file name's extension with its dot, and the types that the shell runs as programs of their own rather
// than through an association (a shortcut opens its target).
constexpr int extensionCapacity = 32;
constexpr const wchar_t* opensItself[] = {L".exe", L".com", L".lnk"};

std::wstring_view stripQuotes(std::wstring_view text) {
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') {
        return std::wstring_view(text.data() + 1, text.size() - 2);
    }
    return text;
}

} // namespace

using namespace win32port;

namespace platform {

bool shellCreateMenuBar(MenuBarRecord* record) {
    if (record == nullptr || record->size != shell::MenuBarRecordSize || !registerMenuBarClass()) {
        return false;
    }
    HWND owner = toHwnd(record->owner);
    if (owner == nullptr || !IsWindow(owner)) {
        return false;
    }
    HWND bar = createSoftKeyBar(owner, record->menuBarId);
    if (bar == nullptr) {
        return false;
    }
    record->menuBar = toWindow(bar);
    return true;
}

bool shellInitDialog(FullScreenDialogRecord* record) {
    if (record == nullptr || (record->mask & shell::FullScreenMask) == 0 ||
        !IsWindow(toHwnd(record->dialog))) {
        return false;
    }
    if ((record->flags & shell::FullScreenSizeDialog) != 0) {
        placeFullScreenDialog(toHwnd(record->dialog));
    }
    return true;
}

Result shellBackKeyHandoff(std::uint32_t message, WParam, LParam second) {
    if (message != WM_HOTKEY || HIWORD(second) != backKey) {
        return 0;
    }
    // Back in an edit box deletes the character before the caret; other controls have no use for it.
    HWND focus = GetFocus();
    if (focus != nullptr && hasClass(focus, L"Edit")) {
        SendMessageW(focus, WM_CHAR, VK_BACK, 0);
    }
    return 0;
}

// The desktop activates its windows itself; the phone shell's bookkeeping has nothing to do here.
void shellHandleActivate(Window, WParam, LParam, ShellActivateInfo*, std::uint32_t) {}

bool specialFolderPath(Window owner, wchar_t* buffer, int folder, bool create) {
    // The phone's folder numbers are the desktop's, 26 the application data. The phone's Start Menu (11)
    // is where Windows' Start list takes the user's programs from: the Start Menu's Programs folder. The
    // file search adds all users' programs to it.
    int desktopFolder = folder == shell::StartMenuFolder ? CSIDL_PROGRAMS : folder;
    if (!SHGetSpecialFolderPathW(toHwnd(owner), buffer, desktopFolder, create ? TRUE : FALSE)) {
        buffer[0] = 0;
        return false;
    }
    phonePathInPlace(std::span<wchar_t>(buffer, file::PathCapacity));
    return true;
}

bool shellExecute(ExecuteRecord* record) {
    wchar_t path[desktopPathCapacity];
    if (record == nullptr || record->file == nullptr || !desktopPath(record->file, path)) {
        return false;
    }
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = record->mask & ~shell::KeepProcess;
    if ((record->mask & shell::KeepProcess) != 0) {
        info.fMask |= SEE_MASK_NOCLOSEPROCESS;
    }
    info.hwnd = toHwnd(record->owner);
    info.lpVerb = record->verb;
    info.lpFile = path;
    info.lpParameters = record->parameters;
    info.lpDirectory = record->directory;
    info.nShow = record->show;
    bool started = false;
    {
        // The shell may take seconds (a slow program, a network path, a question it asks): the hook may run
        // the system meanwhile. The record is the caller's, not the system state's.
        SystemReleased released;
        started = ShellExecuteExW(&info) != FALSE;
    }
    // The program started takes the front when its window comes only if Windows lets it: a program started
    // by the one in front may, and Keystrand is not in front when a second start handed it a macro (that
    // start only allowed it). It lets the new program as far as it may itself.
    if (started && info.hProcess != nullptr) {
        AllowSetForegroundWindow(GetProcessId(info.hProcess));
    }
    record->instanceApp = reinterpret_cast<Module>(info.hInstApp);
    // Null when the shell handed the request to a running program or through DDE; the launch watch owns it.
    record->process = started ? info.hProcess : nullptr;
    return started;
}

bool createShortcut(const wchar_t* shortcutPath, const wchar_t* target) {
    wchar_t linkPath[desktopPathCapacity];
    wchar_t targetPath[desktopPathCapacity];
    // The phone's shortcut names its target in double quotes; a shell link holds the bare path.
    if (shortcutPath == nullptr || target == nullptr || !desktopPath(shortcutPath, linkPath) ||
        !desktopPath(stripQuotes(target), targetPath)) {
        return false;
    }
    ComPointer<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.out())))) {
        return false;
    }
    if (FAILED(link->SetPath(targetPath))) {
        return false;
    }
    ComPointer<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.out())))) {
        return false;
    }
    return SUCCEEDED(file->Save(linkPath, TRUE));
}

bool readShortcut(const wchar_t* shortcutPath, wchar_t* target) {
    wchar_t linkPath[desktopPathCapacity];
    if (shortcutPath == nullptr || target == nullptr || !desktopPath(shortcutPath, linkPath)) {
        return false;
    }
    ComPointer<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.out())))) {
        return false;
    }
    ComPointer<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.out()))) ||
        FAILED(file->Load(linkPath, STGM_READ))) {
        return false;
    }
    wchar_t path[desktopPathCapacity] = {};
    // S_FALSE: the link names no file, such as a shell folder.
    if (link->GetPath(path, desktopPathCapacity, nullptr, 0) != S_OK || path[0] == 0) {
        return false;
    }
    phonePathInPlace(std::span<wchar_t>(path, desktopPathCapacity));
    int length = lstrlenW(path);
    if (length >= file::PathCapacity) {
        return false;
    }
    lstrcpynW(target, path, file::PathCapacity);
    return true;
}

bool associatedProgram(const wchar_t* path, wchar_t* program) {
    if (path == nullptr || program == nullptr) {
        return false;
    }
    std::wstring_view file = stripQuotes(path);
    std::size_t dot = file.find_last_of(L'.');
    std::size_t slash = file.find_last_of(L"\\/");
    if (dot == std::wstring_view::npos || (slash != std::wstring_view::npos && dot < slash) ||
        file.size() - dot >= extensionCapacity) {
        return false;
    }
    wchar_t extension[extensionCapacity];
    lstrcpynW(extension, file.data() + dot, static_cast<int>(file.size() - dot + 1));
    for (const wchar_t* itself : opensItself) {
        if (lstrcmpiW(extension, itself) == 0) {
            return false;
        }
    }
    // The program that "open" runs for the type, as the shell finds it: the user's choice, the user's
    // classes, then the machine's. The Unknown type's "Open with" is no program.
    wchar_t found[desktopPathCapacity];
    DWORD size = desktopPathCapacity;
    if (AssocQueryStringW(ASSOCF_NOTRUNCATE | ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_EXECUTABLE, extension,
                          shell::OpenVerb, found, &size) != S_OK ||
        found[0] == 0) {
        return false;
    }
    phonePathInPlace(std::span<wchar_t>(found, desktopPathCapacity));
    if (lstrlenW(found) >= file::PathCapacity) {
        return false;
    }
    lstrcpynW(program, found, file::PathCapacity);
    return true;
}

bool isThisProgram(const wchar_t* path) {
    wchar_t file[desktopPathCapacity];
    wchar_t own[desktopPathCapacity];
    if (path == nullptr || !desktopPath(stripQuotes(path), file)) {
        return false;
    }
    DWORD length = GetModuleFileNameW(nullptr, own, desktopPathCapacity);
    if (length == 0 || length >= static_cast<DWORD>(desktopPathCapacity)) {
        return false;
    }
    if (sameFile(file, own)) {
        return true;
    }
    // A copy or another install: the version resource names the file the build made, whatever its name now.
    wchar_t ours[MAX_PATH];
    wchar_t theirs[MAX_PATH];
    return originalFileName(own, ours) && originalFileName(file, theirs) && lstrcmpiW(ours, theirs) == 0;
}

bool programPath(wchar_t* buffer) {
    wchar_t path[desktopPathCapacity];
    DWORD length = buffer != nullptr ? GetModuleFileNameW(nullptr, path, desktopPathCapacity) : 0;
    if (length == 0 || length >= static_cast<DWORD>(desktopPathCapacity)) {
        return false;
    }
    phonePathInPlace(std::span<wchar_t>(path, desktopPathCapacity));
    if (lstrlenW(path) >= file::PathCapacity) {
        return false;
    }
    lstrcpynW(buffer, path, file::PathCapacity);
    return true;
}

} // namespace platform
