// The phone's soft-key bar on the desktop: a child window drawn at the bottom of its owner, driven by F1
// and F2 or a click on a key's label, whose right key may open a numbered popup; Back taken over through
// the bar. Each label names the PC key that presses it.
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/win32/port.h"

namespace {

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
    int pressed; // the label the mouse went down on: 0 none, 1 left, 2 right
};

enum : int { noLabel = 0, leftLabel = 1, rightLabel = 2 };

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

// The bar's text font: the dialogs' own, the shell's dialog font at 8 points.
HFONT barFont() {
    static HFONT font = [] {
        LOGFONTW description{};
        HDC screen = GetDC(nullptr);
        description.lfHeight = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
        ReleaseDC(nullptr, screen);
        description.lfWeight = FW_NORMAL;
        description.lfCharSet = DEFAULT_CHARSET;
        lstrcpynW(description.lfFaceName, L"MS Shell Dlg 2", LF_FACESIZE);
        return CreateFontIndirectW(&description);
    }();
    return font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// A soft key's label with the PC key that presses it in front: "F1 Play".
static_assert(softKeyLabelCapacity >= labelCapacity + 8);

int labelText(const MenuBar& bar, int which, wchar_t* text) {
    bool right = which == rightLabel;
    if (!(right ? bar.hasRight : bar.hasLeft)) {
        return 0;
    }
    wchar_t label[labelCapacity];
    if (loadLabel(right ? bar.right.label : bar.left.label, label) == 0) {
        return 0;
    }
    return wsprintfW(text, L"F%d %s", right ? 2 : 1, label);
}

// Where a label lies in the bar's client area; empty when the key has none.
RECT labelPlace(HWND window, const MenuBar& bar, int which) {
    RECT area{};
    GetClientRect(window, &area);
    InflateRect(&area, -menuBarPadding, 0);
    wchar_t text[softKeyLabelCapacity];
    int length = labelText(bar, which, text);
    if (length == 0) {
        return RECT{};
    }
    HDC dc = GetDC(window);
    HGDIOBJ oldFont = SelectObject(dc, barFont());
    SIZE size{};
    GetTextExtentPoint32W(dc, text, length, &size);
    SelectObject(dc, oldFont);
    ReleaseDC(window, dc);
    int width = size.cx < area.right - area.left ? size.cx : area.right - area.left;
    RECT place = area;
    if (which == rightLabel) {
        place.left = area.right - width;
    } else {
        place.right = area.left + width;
    }
    return place;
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
        HGDIOBJ oldFont = SelectObject(dc, barFont());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, menuBarTextColour);
        InflateRect(&area, -menuBarPadding, 0);
        wchar_t text[softKeyLabelCapacity];
        if (labelText(*bar, leftLabel, text) > 0) {
            DrawTextW(dc, text, -1, &area, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        }
        if (labelText(*bar, rightLabel, text) > 0) {
            DrawTextW(dc, text, -1, &area, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        }
        SelectObject(dc, oldFont);
    }
    EndPaint(window, &paint);
}

int labelAt(HWND window, const MenuBar& bar, LPARAM position) {
    POINT point{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    for (int which : {leftLabel, rightLabel}) {
        RECT place = labelPlace(window, bar, which);
        if (PtInRect(&place, point)) {
            return which;
        }
    }
    return noLabel;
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
    // The owner is told that a menu is open, as the phone's shell tells it: an auto-play run waits for it.
    SendMessageW(bar.owner, WM_ENTERMENULOOP, TRUE, 0);
    auto chosen = static_cast<WORD>(TrackPopupMenu(
        popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTALIGN | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, place.right,
        place.top, 0, bar.owner, nullptr));
    SendMessageW(bar.owner, WM_EXITMENULOOP, TRUE, 0);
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

// A click on a label presses its key, as a button does: where the mouse went down and came up.
void onButtonDown(HWND window, LPARAM position) {
    MenuBar* bar = barOf(window);
    if (bar != nullptr) {
        bar->pressed = labelAt(window, *bar, position);
        if (bar->pressed != noLabel) {
            SetCapture(window);
        }
    }
}

void onButtonUp(HWND window, LPARAM position) {
    MenuBar* bar = barOf(window);
    if (bar == nullptr || bar->pressed == noLabel) {
        return;
    }
    int pressed = bar->pressed;
    bar->pressed = noLabel;
    ReleaseCapture();
    if (labelAt(window, *bar, position) == pressed) {
        pressSoftKey(window, pressed == rightLabel);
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
    case WM_LBUTTONDOWN: onButtonDown(window, second); return 0;
    case WM_LBUTTONUP: onButtonUp(window, second); return 0;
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

} // namespace

namespace win32port {

HWND ownMenuBar(HWND window) {
    return FindWindowExW(window, nullptr, menuBarClass, nullptr);
}

void fitSoftKeyBar(HWND owner) {
    HWND bar = ownMenuBar(owner);
    RECT area{};
    if (bar != nullptr && GetClientRect(owner, &area)) {
        SetWindowPos(bar, nullptr, 0, area.bottom - menuBarHeight, area.right, menuBarHeight,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

int softKeyLabel(HWND bar, bool right, wchar_t* text) {
    const MenuBar* record = bar != nullptr ? barOf(bar) : nullptr;
    text[0] = 0;
    return record != nullptr ? labelText(*record, right ? rightLabel : leftLabel, text) : 0;
}

RECT softKeyLabelPlace(HWND bar, bool right) {
    const MenuBar* record = bar != nullptr ? barOf(bar) : nullptr;
    return record != nullptr ? labelPlace(bar, *record, right ? rightLabel : leftLabel) : RECT{};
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

HWND createSoftKeyBar(HWND owner, std::uint32_t menuBarId) {
    auto* bar = static_cast<MenuBar*>(platform::allocate(sizeof(MenuBar)));
    if (bar == nullptr) {
        return nullptr;
    }
    bar->owner = owner;
    if (!readMenuBar(menuBarId, *bar)) {
        platform::release(bar);
        return nullptr;
    }
    RECT area{};
    GetClientRect(owner, &area);
    // The owner must not paint over its bar.
    SetWindowLongPtrW(owner, GWL_STYLE, GetWindowLongPtrW(owner, GWL_STYLE) | WS_CLIPCHILDREN);
    HWND window = CreateWindowExW(0, menuBarClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0,
                                  area.bottom - menuBarHeight, area.right, menuBarHeight, owner, nullptr,
                                  GetModuleHandleW(nullptr), bar);
    if (window == nullptr) {
        platform::release(bar);
        return nullptr;
    }
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return window;
}

} // namespace win32port
