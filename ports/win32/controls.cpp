// The phone's controls on the desktop: a list box buddied to an up-down control is the phone's spinner,
// showing one entry that left and right move through.
#include "platform/services.h"
#include "ports/win32/port.h"

#include <commctrl.h>

namespace {

using namespace win32port;

// The phone's spinner bits that mean something else, or nothing, on the desktop: the port moves the buddy
// list itself, so the control neither writes a number into it nor takes its arrow keys; and it places the
// control inside the list's row itself, since the desktop's alignment would put it past the row's end.
constexpr DWORD phoneOnlySpinnerBits = UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_ALIGNRIGHT | 0x0200;

// The list keeps its row; the spinner takes a square at the row's right end.
void placeSpinner(HWND spinner, HWND list) {
    RECT row{};
    if (!GetWindowRect(list, &row)) {
        return;
    }
    MapWindowPoints(nullptr, GetParent(list), reinterpret_cast<POINT*>(&row), 2);
    int height = row.bottom - row.top;
    int width = row.right - row.left;
    if (height <= 0 || width <= 2 * height) {
        return;
    }
    SetWindowPos(list, nullptr, row.left, row.top, width - height, height, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(spinner, nullptr, row.right - height, row.top, height, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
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

DWORD desktopControlStyle(const wchar_t* className, DWORD style) {
    if (className != nullptr && lstrcmpiW(className, UPDOWN_CLASSW) == 0) {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_UPDOWN_CLASS};
        InitCommonControlsEx(&controls);
        style &= ~phoneOnlySpinnerBits;
    } else if (className != nullptr && lstrcmpiW(className, L"ListBox") == 0) {
        // The phone's lists are one-row spinner lists, scrolled by their spinner: a scroll bar of the list's
        // own would be a second one beside it. A list box takes its scroll bar from its style when made.
        style &= ~static_cast<DWORD>(WS_VSCROLL);
    }
    return style;
}

LRESULT setSpinnerBuddy(HWND spinner, HWND buddy, LPARAM second) {
    if (!hasClass(spinner, UPDOWN_CLASSW)) {
        return SendMessageW(spinner, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), second);
    }
    attachSpinnerList(buddy);
    LRESULT previous = SendMessageW(spinner, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), second);
    if (buddy != nullptr && hasClass(buddy, L"ListBox")) {
        placeSpinner(spinner, buddy);
    }
    return previous;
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
