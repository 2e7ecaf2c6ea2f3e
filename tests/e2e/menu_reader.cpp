// The half of read_screen that runs inside the program whose popup menu is open: a message hook that reads
// the menu's items there and sends them back. A menu's items can be read only by its own process under
// Wine (Windows lets any process read them), so read_screen hooks the menu's thread with this library.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "menu_reader.h"

extern "C" __declspec(dllexport) LRESULT CALLBACK readMenuHook(int code, WPARAM sent, LPARAM details) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(details);
    if (code == HC_ACTION && message->message == WM_NULL && message->wParam == menureader::askItems) {
        auto reply = reinterpret_cast<HWND>(message->lParam);
        auto menu = reinterpret_cast<HMENU>(SendMessageW(message->hwnd, MN_GETHMENU, 0, 0));
        int count = menu != nullptr ? GetMenuItemCount(menu) : -1;
        // The items, each ended by a line feed, as their text holds them ("&1 Record").
        wchar_t items[menureader::itemsCapacity];
        int used = 0;
        for (int i = 0; i < count; ++i) {
            int room = menureader::itemsCapacity - used - 1;
            int length =
                room > 0 ? GetMenuStringW(menu, static_cast<UINT>(i), items + used, room, MF_BYPOSITION) : -1;
            if (length < 0 || used + length + 1 >= menureader::itemsCapacity) {
                count = -1;
                break;
            }
            used += length;
            items[used++] = L'\n';
        }
        COPYDATASTRUCT data{count >= 0 ? menureader::items : menureader::unreadable,
                            static_cast<DWORD>(used * sizeof(wchar_t)), items};
        SendMessageW(reply, WM_COPYDATA, reinterpret_cast<WPARAM>(message->hwnd),
                     reinterpret_cast<LPARAM>(&data));
    }
    return CallNextHookEx(nullptr, code, sent, details);
}
