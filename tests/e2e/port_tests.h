// The port's own tests under Wine (port_tests.exe): the checker, the cases' registration and what the
// cases share: the windows that record their messages, the dialog under test, other programs to type into
// and a stand-in for the system's recording. One source per subsystem of the port holds its cases. The
// benchmark of the port's hook in one process (bench/wine/port_hook_latency.cpp) is built on the same.
#pragma once

#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/win32/port.h"
#include "tests/message_sequence.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace port_tests {

using win32port::toHwnd;
using win32port::toWindow;

// ---- the checker: a case passes when none of its checks failed

extern int failures;

std::string narrow(const std::wstring& text);

#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::printf("  check failed at line %d: %s\n", __LINE__, #condition);                            \
            ++::port_tests::failures;                                                                        \
        }                                                                                                    \
    } while (0)

#define CHECK_TEXT(actual, expected)                                                                         \
    do {                                                                                                     \
        std::wstring a_ = (actual), e_ = (expected);                                                         \
        if (a_ != e_) {                                                                                      \
            std::printf("  line %d: got \"%s\", expected \"%s\"\n", __LINE__,                                \
                        ::port_tests::narrow(a_).c_str(), ::port_tests::narrow(e_).c_str());                 \
            ++::port_tests::failures;                                                                        \
        }                                                                                                    \
    } while (0)

// ---- the cases: "PORT_CASE(name) { ... }" at the start of a line defines the case that
// "port_tests <name>" runs; the build reads these lines to make the CTest test win32.<name>.

bool registerCase(const char* name, void (*run)());

#define PORT_CASE(name)                                                                                      \
    void name##_case();                                                                                      \
    [[maybe_unused]] const bool name##_registered = ::port_tests::registerCase(#name, name##_case);          \
    void name##_case()

// ---- what the windows receive, compared with named tables of expected messages

using sequence::Every;
using sequence::First;
using sequence::Posted;
using sequence::Second;
using sequence::Sent;

extern std::vector<sequence::Seen> received;

// Notes, for each message, whether the thread took it from its queue: installed once for the thread.
void watchFetchedMessages();
void record(HWND window, UINT message, WPARAM first, LPARAM second);
// The table's messages, in order, and no other recorded message.
void expectSequence(std::span<const sequence::Expected> table, const char* context);

platform::Module instance();
std::wstring windowText(HWND window);
// Runs the thread's messages for a while, through the port's own loop services.
void pump(DWORD milliseconds);

// ---- a recording top-level window

// What the window does with a timer message: nothing (the timer repeats), kill it as the playback does, or
// re-arm it for a second as the playback does for its next key.
enum class OnTick { nothing, kill, rearm };
extern OnTick onTick;

HWND makeRecordingWindow();
platform::Window makeMenuBar(HWND owner, std::uint32_t id);

// ---- the dialog under test: an edit box and a spinner list under the picker's soft keys

inline constexpr std::uint32_t testListId = 40021;
inline constexpr std::uint32_t testSpinnerId = 40024;
inline constexpr std::uint32_t testEditId = 40022;
inline constexpr std::uintptr_t ownerPosted = WM_USER;

struct DialogControls {
    HWND edit;
    HWND list;
    platform::Window menuBar;
    bool overrideBack;
    bool programListStyle; // the list as the picker makes its list of programs, in a row of the phone's width
    bool loseFocusOnShow;  // the dialog reaches its switch to the front with no control focused
};
extern DialogControls controls;

platform::Result runTestDialog(HWND owner);
// A key pressed and let go, as the desktop delivers it to the focused control, queued before the dialog's
// loop runs.
void queueKey(HWND window, UINT key);

// ---- files through the phone's paths

std::wstring appDataPhonePath();
bool writeText(const std::wstring& path, const char* text);
std::string readText(const std::wstring& path);

// ---- other programs: the key logger, started through the port's shell

// The key logger's own message: busy for the first parameter's ms.
inline constexpr UINT keyloggerBusy = WM_APP + 1;

// The top-level window that the process made, visible or not.
HWND windowOfProcess(DWORD process);
// The key logger started through the port's shell, its process kept; its window shows after the delay.
platform::ExecuteRecord startLogger(const wchar_t* parameters);
HWND waitForWindowOf(HANDLE process);
void closeLogger(HANDLE process);
// Another program's window becomes active once its thread takes its messages. Under Wine without a window
// manager the focus may go back to the window that had it when this thread takes its own: the state is read
// as soon as the window is in front.
bool bringForward(HWND window);

// ---- a key target: a window on a thread of its own that counts the keys it receives, and notes each with
// the moment it came

struct TargetKey {
    UINT message;
    WPARAM keyCode;
    std::uint32_t tick;
};
inline constexpr LONG targetLogCapacity = 1024;
extern LONG targetKeys;
extern HWND targetWindow;
extern TargetKey targetLog[targetLogCapacity];
extern LONG targetLogged;

DWORD WINAPI keyTargetThread(void* ready);
HANDLE startKeyTarget();
void endKeyTarget(HANDLE thread);

// ---- keys as a person types them: a thread of its own presses them through the desktop's input, one
// every spacing, and notes when each went

struct Typed {
    WORD keyCode;
    bool release;
    std::uint32_t sentAt;
};
inline constexpr ULONG_PTR typedMark = 0x7E57;
struct Typing {
    std::vector<Typed> keys;
    DWORD leadMs;
    DWORD spacingMs;
    ULONG_PTR mark = typedMark;
};

HANDLE startTyping(Typing& typing);
std::vector<Typed> pressesAndReleases(std::initializer_list<WORD> keys);
// The mouse moved a little, as a person moves it: input that the desktop's last input moment counts.
void moveMouse();

// ---- a stand-in for the system's recording: it takes each typed key down with the tick count, as the
// capture does, swallows End, and posts the end of the recording at End's release. It notes whether the
// main thread was inside its busy spell meanwhile: the system is one thread's at a time.

struct Captured {
    WPARAM message;
    DWORD keyCode;
    std::uint32_t tick;
    bool mainBusy;
};
extern std::vector<Captured> captured;
extern volatile LONG mainBusy;
extern HWND recordingOwner;
inline constexpr UINT recordingEnded = WM_APP + 0x50;
extern platform::NextHookEntry standInNext;
extern platform::Hook standInHook;

platform::Result standInRecording(int code, platform::WParam message, platform::LParam record);

// The main loop as the system runs it, through the port's message services, for a while; endedSeen says
// whether the end of the recording came through it.
extern bool endedSeen;
void runMainLoop(DWORD milliseconds);

// The port's hook entries, found by name in the phone's core library as the system finds them; standInNext
// is set to the next-hook entry.
struct HookEntries {
    platform::SetHookEntry set;
    platform::UnhookEntry unhook;
};
HookEntries hookEntries();

// ---- the state icon as the system shows it once a second: the icon of its state, drawn on the screen (the
// phone's status bar), and with it the line that says what Keystrand does

void showState(std::uint32_t iconId, platform::Icon icons[], const wchar_t* tip);

} // namespace port_tests
