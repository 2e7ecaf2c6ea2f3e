// Reads what the screen shows a person, so that a scenario picks a menu item or a list entry by its label,
// never by its place. Writes UTF-8, one line each:
//   read_screen menu    the items of the open popup menu, as they read ("1 Record"); 2 when none is open
//   read_screen focus   the control that has the keyboard focus in the window in front: "class <name>",
//                       then for a list box "selection <index or -1>" and "entry <text>" for each entry,
//                       for any other control "text <its text>"; 2 when no control has the focus
// Wine lets only the menu's own process read its items: then menu_reader.dll, beside this program, reads
// them there.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "menu_reader.h"

#include <cstdio>
#include <string>

namespace {

constexpr int textCapacity = 512;

void writeLine(const char* kind, std::wstring_view text) {
    char bytes[textCapacity * 3];
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes,
                                   sizeof bytes, nullptr, nullptr);
    std::fputs(kind, stdout);
    if (size > 0) {
        std::fwrite(bytes, 1, static_cast<size_t>(size), stdout);
    }
    std::fputc('\n', stdout);
}

// An item's text as the menu draws it: "&&" is an ampersand, a lone "&" only underlines the next letter.
std::wstring shownText(const wchar_t* text) {
    std::wstring shown;
    for (; *text != 0; ++text) {
        if (*text == L'&') {
            ++text;
            if (*text == 0) {
                break;
            }
        }
        shown += *text;
    }
    return shown;
}

BOOL CALLBACK findVisiblePopup(HWND window, LPARAM found) {
    wchar_t name[16];
    if (IsWindowVisible(window) && GetClassNameW(window, name, 16) > 0 && lstrcmpW(name, L"#32768") == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// The answer of the hook library, taken by a window of this program while it waits for the popup.
std::wstring answer;
bool answered = false;

LRESULT CALLBACK answerProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(second);
        answered = data->dwData == menureader::items;
        answer.assign(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
        return TRUE;
    }
    return DefWindowProcW(window, message, first, second);
}

// The items as the menu's own thread reads them: the hook library in that thread answers a WM_NULL.
bool readItemsThere(HWND popup, std::wstring& items) {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    wchar_t* name = path + length;
    while (name > path && name[-1] != L'\\') {
        --name;
    }
    if (length == 0 || length >= MAX_PATH || name - path + 16 >= MAX_PATH) {
        return false;
    }
    lstrcpyW(name, L"menu_reader.dll");
    HMODULE library = LoadLibraryW(path);
    auto hook =
        library != nullptr
            ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(library, "readMenuHook")))
            : nullptr;
    WNDCLASSW answerClass{};
    answerClass.lpfnWndProc = answerProc;
    answerClass.hInstance = GetModuleHandleW(nullptr);
    answerClass.lpszClassName = L"ReadScreenAnswer";
    HWND reply = hook != nullptr && RegisterClassW(&answerClass) != 0
                     ? CreateWindowExW(0, answerClass.lpszClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                       nullptr, answerClass.hInstance, nullptr)
                     : nullptr;
    HHOOK installed = reply != nullptr ? SetWindowsHookExW(WH_CALLWNDPROC, hook, library,
                                                           GetWindowThreadProcessId(popup, nullptr))
                                       : nullptr;
    if (installed != nullptr) {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(popup, WM_NULL, menureader::askItems, reinterpret_cast<LPARAM>(reply),
                            SMTO_ABORTIFHUNG, 5000, &ignored);
        UnhookWindowsHookEx(installed);
    }
    if (reply != nullptr) {
        DestroyWindow(reply);
    }
    items = answer;
    return answered;
}

// The items as this program reads them: Windows lets any process read a menu's items.
bool readItemsHere(HMENU menu, std::wstring& items) {
    int count = menu != nullptr ? GetMenuItemCount(menu) : -1;
    for (int i = 0; i < count; ++i) {
        wchar_t text[textCapacity];
        int length = GetMenuStringW(menu, static_cast<UINT>(i), text, textCapacity, MF_BYPOSITION);
        items.append(text, length > 0 ? static_cast<size_t>(length) : 0);
        items += L'\n';
    }
    return count >= 0;
}

int readMenu() {
    HWND popup = nullptr;
    EnumWindows(findVisiblePopup, reinterpret_cast<LPARAM>(&popup));
    if (popup == nullptr) {
        return 2;
    }
    std::wstring items;
    if (!readItemsHere(reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0)), items) &&
        !readItemsThere(popup, items)) {
        std::fputs("the open menu cannot be read\n", stderr);
        return 3;
    }
    for (size_t start = 0, end = 0; (end = items.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
        writeLine("", shownText(items.substr(start, end - start).c_str()));
    }
    return 0;
}

// The focus of another program's window: its thread's, which GetFocus would give only to that thread.
HWND focusInFront() {
    HWND front = GetForegroundWindow();
    if (front == nullptr) {
        return nullptr;
    }
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(front, nullptr), &thread)) {
        return nullptr;
    }
    return thread.hwndFocus;
}

void writeListEntries(HWND list) {
    LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    writeLine("selection ", std::to_wstring(SendMessageW(list, LB_GETCURSEL, 0, 0)));
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[textCapacity];
        LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length < 0 || length >= textCapacity) {
            writeLine("entry ", L"");
            continue;
        }
        length = SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        writeLine("entry ", std::wstring_view(text, length > 0 ? static_cast<size_t>(length) : 0));
    }
}

int readFocus() {
    HWND focus = focusInFront();
    if (focus == nullptr) {
        return 2;
    }
    wchar_t name[64];
    GetClassNameW(focus, name, 64);
    writeLine("class ", name);
    if (lstrcmpiW(name, L"ListBox") == 0) {
        writeListEntries(focus);
    } else {
        wchar_t text[textCapacity];
        int length = GetWindowTextW(focus, text, textCapacity);
        writeLine("text ", std::wstring_view(text, length > 0 ? static_cast<size_t>(length) : 0));
    }
    return 0;
}

} // namespace

int wmain(int count, wchar_t** words) {
    if (count == 2 && lstrcmpW(words[1], L"menu") == 0) {
        return readMenu();
    }
    if (count == 2 && lstrcmpW(words[1], L"focus") == 0) {
        return readFocus();
    }
    std::fputs("usage: read_screen menu|focus\n", stderr);
    return 1;
}
