// What the Win32 port's own files share: handle conversions, the phone-path rule, the language module and
// the phone shell's keys.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <span>
#include <string_view>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

namespace win32port {

inline HWND toHwnd(platform::Window window) {
    return reinterpret_cast<HWND>(window);
}
inline platform::Window toWindow(HWND window) {
    return reinterpret_cast<platform::Window>(window);
}
inline HINSTANCE toInstance(platform::Module module) {
    return reinterpret_cast<HINSTANCE>(module);
}
inline HDC toDc(platform::DrawContext context) {
    return reinterpret_cast<HDC>(context);
}
inline platform::DrawContext toContext(HDC context) {
    return reinterpret_cast<platform::DrawContext>(context);
}

// Room for a phone path of 260 characters once its root is spelled out on the desktop.
inline constexpr int desktopPathCapacity = 2 * MAX_PATH;

// Paths reach the port as the phone spells them: rooted without a drive letter. A path that begins with
// "\Windows" names the real Windows folder, any other rooted path the Windows folder's drive; a path with a
// drive letter, a network path and a relative path pass unchanged. A path below the user's Start Menu
// programs that names an entry of all users' programs alone names that one, as Windows' Start list shows
// both folders as one. False when the result does not fit.
bool desktopPath(std::wstring_view phonePath, std::span<wchar_t> out);
// The other way, for the special folders: a path on the Windows folder's drive loses its drive letter, so
// that it begins with a backslash as on the phone.
void phonePathInPlace(std::span<wchar_t> path);

// A desktop search's entry as the phone's search gives it: a folder with the directory bit alone.
void toFindData(const WIN32_FIND_DATAW& entry, platform::FindData* found);

// The resource-only module of the user interface language, beside the program; English when there is
// none for that language; null when neither is there.
HMODULE languageModule();

// The phone shell's keys on a PC keyboard.
inline constexpr UINT softKeyLeft = VK_F1;
inline constexpr UINT softKeyRight = VK_F2;
inline constexpr UINT backKey = VK_ESCAPE;

// Soft keys and Back in a window with a menu bar: true when the shell took the key. A modal dialog also
// swallows Back when its bar has no override, so that the desktop does not turn it into Cancel.
bool handleShellKey(const MSG& message, bool inModalDialog);
// Registers the soft-key bar's window class once.
bool registerMenuBarClass();
// Makes the owner's soft-key bar from the language module's menu-bar resource; null when there is none.
HWND createSoftKeyBar(HWND owner, std::uint32_t menuBarId);
// The soft-key bar that is the window's own child, or null.
HWND ownMenuBar(HWND window);

// Moves the owner's soft-key bar to the bottom of its client area, after the owner changed its size.
void fitSoftKeyBar(HWND owner);
// What a soft key's label shows, with the PC key in front ("F1 Play"), into room for this many characters;
// gives its length, 0 when the key has none.
inline constexpr int softKeyLabelCapacity = 72;
int softKeyLabel(HWND bar, bool right, wchar_t* text);
// Where a soft key's label lies in its bar's client area; empty when the key has none.
RECT softKeyLabelPlace(HWND bar, bool right);

// A control's style as the desktop takes it, for a control that the phone makes with this style.
DWORD desktopControlStyle(const wchar_t* className, DWORD style);
// An up-down control takes its buddy: a list box becomes the phone's spinner list, one row with the
// spinner at its right end. Gives the control's answer.
LRESULT setSpinnerBuddy(HWND spinner, HWND buddy, LPARAM second);
// The phone's spinner behaviour for a list box that becomes an up-down control's buddy.
void attachSpinnerList(HWND list);

// The phone's screen on a PC (phone_screen.cpp): the style a phone program's top-level window is made
// with, and its place once made (with the style it was asked with); a full-screen dialog's place; the
// screen's size as the program sees it.
DWORD phoneWindowStyle(DWORD style);
void placePhoneWindow(HWND window, DWORD style);
void placeFullScreenDialog(HWND dialog);
int phoneScreenMetric(int index);

// The state icon in the notification area (notify_icon.cpp). The program's first top-level window gets it
// when it is made and loses it when it is destroyed.
void attachNotifyIcon(HWND window);
// Shows this icon, one the program loaded, as the state icon with this tip (the program's title when it
// is empty): true when the notification area holds it.
bool showStateIcon(HICON icon, const wchar_t* tip);
// What the notification area sends the icon's window about the icon (the second parameter says what the
// mouse or keyboard did). A click or the keyboard's selection of the icon asks for Keystrand: the window
// gets the command StateIconClicked, posted.
inline constexpr UINT stateIconMessage = WM_APP + 0x73;
// The window that the icon belongs to, the program's main window; null before it is made.
HWND notifyIconWindow();
// The notification area's one entry point, replaceable so that a test sees each call; null puts the
// desktop's back. Gives the one it replaces.
using NotifyIconCall = BOOL(WINAPI*)(DWORD action, PNOTIFYICONDATAW data);
NotifyIconCall replaceNotifyIconCall(NotifyIconCall call);

// Case-insensitive comparison of a window's class name.
bool hasClass(HWND window, const wchar_t* className);

// Owns a kernel handle: closed when it goes.
class OwnedHandle {
  public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
    HANDLE get() const { return handle; }
    explicit operator bool() const { return handle != nullptr; }

  private:
    HANDLE handle = nullptr;
};

// The original file name that the version resource of the file gives, into a buffer of MAX_PATH; false
// when the file is missing or has no version resource or no such name.
bool originalFileName(const wchar_t* path, wchar_t* name);
// One file under two names (a hard link, another spelling of the path): same volume, same file index.
bool sameFile(const wchar_t* first, const wchar_t* second);

// The process that made the window; 0 for no window.
DWORD processOfWindow(HWND window);
// The window in front belongs to this process.
bool ownProcessInFront();
// The window in front belongs to a program of a higher integrity level than Keystrand's (an elevated
// program) or one whose level cannot be read: its input reaches no hook of Keystrand's.
bool frontOutranksOwn();
// How a process's integrity level is read (its token's mandatory label), replaceable so that a test gives
// levels that Wine does not have (it runs every program at one level); null puts the token's back. Gives
// the one it replaces.
using IntegrityQuery = bool (*)(HANDLE process, DWORD* level);
IntegrityQuery replaceIntegrityQuery(IntegrityQuery query);
// Asks Windows to put the window in front (allowing its process first when it is another's) and tells
// whether it is in front afterwards: Windows may refuse the switch without a word, and another thread's
// window comes forward only once that thread answers.
bool bringToFront(HWND window);
// Lets the window's process take the foreground when it asks, as this one may (AllowSetForegroundWindow).
void allowForegroundTo(HWND window);

// The machine suspending or the session locking: the port tells the window's procedure first.
bool isHostInterruption(UINT message, WPARAM first);
// Session changes (the lock) come to a top-level window only once asked for; the request ends with it.
void watchSession(HWND window);
void unwatchSession(HWND window);

// A performance counter reading in milliseconds, as a 32-bit count that wraps like the tick count.
std::uint32_t countToMilliseconds(std::uint64_t count, std::uint64_t perSecond);
// The performance counter now, so converted.
std::uint32_t performanceTickCount();

} // namespace win32port
