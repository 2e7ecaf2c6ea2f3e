// The phone shell's services in their nearest desktop form: a soft-key bar at the bottom of its window,
// driven by F1 and F2, with a numbered popup; full-screen dialogs; Back taken over through the bar; special
// folders, "open" and shortcuts through the desktop shell.
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/win32/port.h"

#include <commctrl.h>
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

std::wstring_view stripQuotes(std::wstring_view text) {
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') {
        return std::wstring_view(text.data() + 1, text.size() - 2);
    }
    return text;
}

using namespace win32port;

constexpr const wchar_t* menuBarClass = L"KeystrandSoftKeys";
constexpr int menuBarHeight = 24;
constexpr int menuBarPadding = 4;
constexpr COLORREF menuBarColour = RGB(0x20, 0x40, 0x80);
constexpr COLORREF menuBarTextColour = RGB(0xFF, 0xFF, 0xFF);
constexpr int popupItemCapacity = 9;
constexpr int labelCapacity = 64;

enum : WORD { slotLeft = 0, slotRight = 1, slotItem = 2 };

struct SoftKey {
    WORD command;
    WORD label;
};

// One bar, as read from the language module's menu-bar resource.
struct MenuBar {
    HWND owner;
    SoftKey left;
    SoftKey right; // command 0: opens the popup
    SoftKey items[popupItemCapacity];
    int itemCount;
    bool hasLeft;
    bool hasRight;
    bool backOverridden;
};

MenuBar* barOf(HWND bar) {
    return reinterpret_cast<MenuBar*>(GetWindowLongPtrW(bar, GWLP_USERDATA));
}

bool readMenuBar(std::uint32_t id, MenuBar& bar) {
    HMODULE module = languageModule();
    if (module == nullptr) {
        return false;
    }
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10)); // RT_RCDATA
    if (found == nullptr) {
        return false;
    }
    auto* words = static_cast<const WORD*>(LockResource(LoadResource(module, found)));
    DWORD count = SizeofResource(module, found) / sizeof(WORD);
    if (words == nullptr) {
        return false;
    }
    for (DWORD i = 0; i + 3 <= count; i += 3) {
        SoftKey key{words[i + 1], words[i + 2]};
        switch (words[i]) {
        case slotLeft:
            bar.left = key;
            bar.hasLeft = true;
            break;
        case slotRight:
            bar.right = key;
            bar.hasRight = true;
            break;
        default:
            if (bar.itemCount < popupItemCapacity) {
                bar.items[bar.itemCount++] = key;
            }
            break;
        }
    }
    return bar.hasLeft || bar.hasRight;
}

int loadLabel(WORD id, wchar_t* buffer) {
    HMODULE module = languageModule();
    return module != nullptr ? LoadStringW(module, id, buffer, labelCapacity) : 0;
}

void paintMenuBar(HWND window) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    RECT area{};
    GetClientRect(window, &area);
    HBRUSH brush = CreateSolidBrush(menuBarColour);
    FillRect(dc, &area, brush);
    DeleteObject(brush);
    const MenuBar* bar = barOf(window);
    if (bar != nullptr) {
        HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, menuBarTextColour);
        InflateRect(&area, -menuBarPadding, 0);
        wchar_t label[labelCapacity];
        if (bar->hasLeft && loadLabel(bar->left.label, label) > 0) {
            DrawTextW(dc, label, -1, &area, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        }
        if (bar->hasRight && loadLabel(bar->right.label, label) > 0) {
            DrawTextW(dc, label, -1, &area, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        }
        SelectObject(dc, oldFont);
    }
    EndPaint(window, &paint);
}

// The override message: key, then the options that change (low word) and their new values (high word).
void overrideKey(MenuBar& bar, WPARAM key, LPARAM options) {
    constexpr LPARAM noDefault = 1;
    constexpr LPARAM notifyOwner = 2;
    if (key != backKey) {
        return;
    }
    LPARAM changed = LOWORD(options);
    LPARAM values = HIWORD(options);
    if ((changed & (noDefault | notifyOwner)) != 0) {
        bar.backOverridden = (values & changed & (noDefault | notifyOwner)) == (noDefault | notifyOwner);
    }
}

LRESULT CALLBACK menuBarProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    switch (message) {
    case WM_NCCREATE: {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(second);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        break;
    }
    case WM_PAINT: paintMenuBar(window); return 0;
    case WM_NCDESTROY: {
        platform::release(barOf(window));
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    }
    case msg::MenuBarOverrideKey: {
        MenuBar* bar = barOf(window);
        if (bar != nullptr) {
            overrideKey(*bar, first, second);
        }
        return TRUE;
    }
    default: break;
    }
    return DefWindowProcW(window, message, first, second);
}

HWND menuBarOf(HWND window) {
    HWND root = window != nullptr ? GetAncestor(window, GA_ROOT) : nullptr;
    return root != nullptr ? FindWindowExW(root, nullptr, menuBarClass, nullptr) : nullptr;
}

void sendCommand(HWND owner, WORD command) {
    SendMessageW(owner, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

// The right soft key's popup: items labelled with their digit, which picks them.
void openPopup(HWND barWindow, const MenuBar& bar) {
    HMENU popup = CreatePopupMenu();
    if (popup == nullptr) {
        return;
    }
    for (int i = 0; i < bar.itemCount; ++i) {
        wchar_t label[labelCapacity];
        wchar_t item[labelCapacity + 8];
        if (loadLabel(bar.items[i].label, label) == 0) {
            label[0] = 0;
        }
        wsprintfW(item, L"&%d %s", i + 1, label);
        AppendMenuW(popup, MF_STRING, bar.items[i].command, item);
    }
    RECT place{};
    GetWindowRect(barWindow, &place);
    SetForegroundWindow(bar.owner);
    auto chosen = static_cast<WORD>(TrackPopupMenu(
        popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTALIGN | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, place.right,
        place.top, 0, bar.owner, nullptr));
    DestroyMenu(popup);
    if (chosen != 0) {
        sendCommand(bar.owner, chosen);
    }
}

void pressSoftKey(HWND barWindow, bool right) {
    MenuBar* bar = barOf(barWindow);
    if (bar == nullptr) {
        return;
    }
    if (!right) {
        if (bar->hasLeft) {
            sendCommand(bar->owner, bar->left.command);
        }
    } else if (bar->hasRight) {
        if (bar->right.command != 0) {
            sendCommand(bar->owner, bar->right.command);
        } else {
            openPopup(barWindow, *bar);
        }
    }
}

// The list's selection moves by one and wraps, as the phone's spinner moves it.
void spinList(HWND list, bool forward) {
    LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    if (count <= 0) {
        return;
    }
    LRESULT selection = SendMessageW(list, LB_GETCURSEL, 0, 0);
    LRESULT next = 0;
    if (selection == LB_ERR) {
        next = forward ? 0 : count - 1;
    } else if (forward) {
        next = selection + 1 < count ? selection + 1 : 0;
    } else {
        next = selection > 0 ? selection - 1 : count - 1;
    }
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(next), 0);
    if ((GetWindowLongPtrW(list, GWL_STYLE) & LBS_NOTIFY) != 0) {
        SendMessageW(GetParent(list), WM_COMMAND,
                     MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(list)), LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
    }
}

LRESULT CALLBACK spinnerListProc(HWND list, UINT message, WPARAM first, LPARAM second, UINT_PTR id,
                                 DWORD_PTR) {
    switch (message) {
    case WM_KEYDOWN:
        if (first == VK_LEFT || first == VK_RIGHT) {
            spinList(list, first == VK_RIGHT);
            return 0;
        }
        if (first == VK_UP || first == VK_DOWN) {
            // A spinner shows one entry: up and down go to the neighbouring control.
            SendMessageW(GetParent(list), WM_NEXTDLGCTL, first == VK_UP ? 1 : 0, FALSE);
            return 0;
        }
        break;
    case WM_NCDESTROY: RemoveWindowSubclass(list, spinnerListProc, id); break;
    default: break;
    }
    return DefSubclassProc(list, message, first, second);
}

} // namespace

namespace win32port {

HWND ownMenuBar(HWND window) {
    return FindWindowExW(window, nullptr, menuBarClass, nullptr);
}

bool registerMenuBarClass() {
    WNDCLASSW barClass{};
    if (GetClassInfoW(GetModuleHandleW(nullptr), menuBarClass, &barClass)) {
        return true;
    }
    barClass.lpfnWndProc = menuBarProc;
    barClass.hInstance = GetModuleHandleW(nullptr);
    barClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    barClass.lpszClassName = menuBarClass;
    return RegisterClassW(&barClass) != 0;
}

bool handleShellKey(const MSG& message, bool inModalDialog) {
    if (message.message != WM_KEYDOWN && message.message != WM_KEYUP) {
        return false;
    }
    WPARAM key = message.wParam;
    if (key != softKeyLeft && key != softKeyRight && key != backKey) {
        return false;
    }
    bool released = message.message == WM_KEYUP;
    if (released && key == backKey) {
        return false;
    }
    HWND barWindow = menuBarOf(message.hwnd);
    MenuBar* bar = barWindow != nullptr ? barOf(barWindow) : nullptr;
    if (key == backKey) {
        if (bar != nullptr && bar->backOverridden) {
            SendMessageW(bar->owner, WM_HOTKEY, 0, MAKELPARAM(0, backKey));
            return true;
        }
        return inModalDialog;
    }
    if (bar == nullptr) {
        return false;
    }
    // A soft key acts when it is released, as on the phone, so that its release reaches no program, nor
    // the hook of a recording that its command starts.
    if (released) {
        pressSoftKey(barWindow, key == softKeyRight);
    }
    return true;
}

void attachSpinnerList(HWND list) {
    if (list != nullptr && hasClass(list, L"ListBox")) {
        SetWindowSubclass(list, spinnerListProc, 0, 0);
        // A spinner shows its one current entry.
        RECT area{};
        GetClientRect(list, &area);
        if (area.bottom > 0) {
            SendMessageW(list, LB_SETITEMHEIGHT, 0, area.bottom);
        }
    }
}

} // namespace win32port

namespace platform {

bool shellCreateMenuBar(MenuBarRecord* record) {
    if (record == nullptr || record->size != shell::MenuBarRecordSize || !registerMenuBarClass()) {
        return false;
    }
    HWND owner = toHwnd(record->owner);
    if (owner == nullptr || !IsWindow(owner)) {
        return false;
    }
    auto* bar = static_cast<MenuBar*>(allocate(sizeof(MenuBar)));
    if (bar == nullptr) {
        return false;
    }
    bar->owner = owner;
    if (!readMenuBar(record->menuBarId, *bar)) {
        release(bar);
        return false;
    }
    RECT area{};
    GetClientRect(owner, &area);
    // The owner must not paint over its bar.
    SetWindowLongPtrW(owner, GWL_STYLE, GetWindowLongPtrW(owner, GWL_STYLE) | WS_CLIPCHILDREN);
    HWND window = CreateWindowExW(0, menuBarClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0,
                                  area.bottom - menuBarHeight, area.right, menuBarHeight, owner, nullptr,
                                  GetModuleHandleW(nullptr), bar);
    if (window == nullptr) {
        release(bar);
        return false;
    }
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    record->menuBar = toWindow(window);
    return true;
}

bool shellInitDialog(FullScreenDialogRecord* record) {
    if (record == nullptr || (record->mask & shell::FullScreenMask) == 0 ||
        !IsWindow(toHwnd(record->dialog))) {
        return false;
    }
    if ((record->flags & shell::FullScreenSizeDialog) != 0) {
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        SetWindowPos(toHwnd(record->dialog), nullptr, work.left, work.top, work.right - work.left,
                     work.bottom - work.top, SWP_NOZORDER | SWP_NOACTIVATE);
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
    bool started = ShellExecuteExW(&info) != FALSE;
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
