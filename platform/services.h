// The platform services that the system uses. Each is defined by exactly one port: the simulated
// device (ports/sim) or Win32 (ports/win32). The system never sees what is behind them.
//
// When the keyboard hook procedure runs. The system is run by one thread at a time, but its hook procedure
// may be called between the steps of the main thread's work, at these calls and no others:
//   - getMessage, and the fetches inside runDialogFromTemplate (a modal loop) and messageBox;
//   - sendMessage to a window of another thread or program, while it waits for the reply;
//   - injectInput and injectKeyEvent, for any key queued by then: the user's keys typed meanwhile as well
//     as the injected one, so a hook call may change the system's state before the injection returns;
//   - setForegroundWindow, while it waits for another program's window to come forward;
//   - playbackBracket, while the end of a playback waits for its injected keys to be taken;
//   - shellExecute, while the shell starts a program;
//   - showStateIcon, while the place for the icon answers.
// A port that lets the hook run at any other call names it here.
// Whatever the system's code reads before one of these calls may have changed when it returns. A decision
// that the hook notes there (a stop, the end of a recording) holds from that moment: the caller looks
// again after each such call before it acts on what it read before.
// A key may also be decided late: it has gone on to the program in front already (the hook could not be
// called in time), and the hook procedure sees it afterwards, in order with the other keys, its record's
// time the moment it was typed. Its answer then has no effect: swallowing it keeps it from nothing. And
// a key whose press reached a program gets its release there, whatever the hook procedure answers for the
// release: the port passes it on, or the key would stay down in that program. A hook procedure therefore
// never relies on swallowing to keep a key from a program, and it never waits, brings a window forward,
// injects or shows anything: it decides, notes and posts to the main window.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <cstdint>

namespace platform {

// ---- Memory: every allocation of the system goes through this pair. Blocks start zero-filled.
void* allocate(std::size_t bytes);
void release(void* block);

// ---- Windows, messages and timers
Result sendMessage(Window window, std::uint32_t message, WParam first, LParam second);
bool postMessage(Window window, std::uint32_t message, WParam first, LParam second);
void postQuitMessage(int exitCode);
// Fetches the next message for any window of the calling thread: 1 for a message, 0 for quit, -1 on error.
int getMessage(Message* message);
void translateMessage(const Message* message);
Result dispatchMessage(const Message* message);
// A timer whose spacing is what the user sees (a playback's keys) asks for Exact; the rest take Coarse,
// which a PC serves without raising its timer resolution.
bool setTimer(Window window, std::uintptr_t id, std::uint32_t intervalMs, TimerPrecision precision);
bool killTimer(Window window, std::uintptr_t id);
Window findWindow(const wchar_t* className, const wchar_t* title);
// The phone passes the handle with its lowest bit set; the boundary takes the plain window. True when the
// window is in front afterwards: the system may refuse the switch. Where Keystrand only brings its own
// window forward a refusal changes nothing (the window shows, behind); where keys follow, the answer counts.
bool setForegroundWindow(Window window);
// Lets the program that owns the window bring its own windows forward when it asks later: a PC's foreground
// lock grants that only to the program that got the user's last input and to those it allows. The phone
// has no such lock.
void allowForeground(Window window);
// The window in front, of any program; none when the phone shows its home screen.
Window foregroundWindow();
// The window in front belongs to this program: its main window, one of its dialogs or notices.
bool ownsForeground();
bool showWindow(Window window, int command);
void updateWindow(Window window);
int screenMetric(int index);
std::uint16_t registerClass(const WindowClass* windowClass);
Window createWindow(std::uint32_t extendedStyle, const wchar_t* className, const wchar_t* title,
                    std::uint32_t style, int x, int y, int width, int height, Window parent,
                    std::uintptr_t menuOrId, Module instance, void* parameter);
bool destroyWindow(Window window);
Result defaultWindowProc(Window window, std::uint32_t message, WParam first, LParam second);
Rect clientRect(Window window);
bool setWindowText(Window window, const wchar_t* text);
bool isWindow(Window window);
// The key comes to this window as a hot-key message (its first parameter the id) whatever program is in
// front, and reaches no other program; its press is input that this program received, which lets it bring
// a window forward. False when the platform or another program keeps the key for itself.
bool registerHotKey(Window window, int id, std::uint32_t keyCode);
void unregisterHotKey(Window window, int id);

// ---- Dialogs and message boxes
Resource findResource(Module module, std::uint32_t id, std::uint32_t type);
const void* loadResource(Module module, Resource resource);
// Runs a modal dialog from an in-memory template; -1 when the dialog cannot be created.
Result runDialogFromTemplate(Module module, const void* dialogTemplate, Window owner, DialogProc procedure,
                             LParam parameter);
bool endDialog(Window dialog, Result endCode);
// Gives the button pressed (msgbox::AnswerYes, ...); 0 when the box cannot be shown.
int messageBox(Window owner, const wchar_t* text, const wchar_t* caption, std::uint32_t style);

// ---- The phone shell
bool shellCreateMenuBar(MenuBarRecord* record);
bool shellInitDialog(FullScreenDialogRecord* record);
// Gives the Back key (a hot-key message or a command) to the control that has the focus.
Result shellBackKeyHandoff(std::uint32_t message, WParam first, LParam second);
void shellHandleActivate(Window window, WParam first, LParam second, ShellActivateInfo* info,
                         std::uint32_t flags);
// Full path without a trailing backslash into a buffer of 260 characters.
bool specialFolderPath(Window owner, wchar_t* buffer, int folder, bool create);
bool shellExecute(ExecuteRecord* record);
bool createShortcut(const wchar_t* shortcutPath, const wchar_t* target);
// The path that opening the shortcut opens, without quotes, into a buffer of 260 characters; false when the
// file is missing or no shortcut, or the path does not fit.
bool readShortcut(const wchar_t* shortcutPath, wchar_t* target);
// The program that opening the file at path starts through the association of the file's type: the full
// path of its file, without quotes, into a buffer of 260 characters. False for a program or a shortcut,
// which open themselves, for a type with no association, and for a path that does not fit.
bool associatedProgram(const wchar_t* path, wchar_t* program);
// The full path of the running program's own file into a buffer of 260 characters.
bool programPath(wchar_t* buffer);
// The file at path is this program under whatever name or folder (a copy, another install), known by
// what it is rather than by its path. A shortcut is not followed: the caller follows shortcuts.
bool isThisProgram(const wchar_t* path);

// ---- Launched programs
// Starts watching what a launch started: record is the one shellExecute filled (with shell::KeepProcess
// in its mask), frontBefore the window that was in front right before the launch. nullptr when there is
// nothing to watch with (no memory). The port owns what it keeps; endLaunchWatch lets it go.
LaunchWatch watchLaunch(const ExecuteRecord* record, Window frontBefore);
// Asked from a timer, never waited on: where the launched program's window stands now.
LaunchedProgram launchedProgramState(LaunchWatch watch);
void endLaunchWatch(LaunchWatch watch);

// ---- Files and folders
File createFile(const wchar_t* path, std::uint32_t access, std::uint32_t shareMode, std::uint32_t disposition,
                std::uint32_t attributes);
std::uint32_t lastError();
bool setFilePosition(File file, std::int64_t distance, std::uint32_t method);
// False when the size cannot be had.
bool fileSize(File file, std::uint64_t* size);
bool readFile(File file, void* buffer, std::uint32_t bytes, std::uint32_t* bytesRead);
bool writeFile(File file, const void* data, std::uint32_t bytes, std::uint32_t* bytesWritten);
bool closeFile(File file);
bool createFolder(const wchar_t* path);
bool deleteFile(const wchar_t* path);
// Puts the file at replacement in the place of the file at replaced in one step (replaced may be missing).
bool replaceFile(const wchar_t* replaced, const wchar_t* replacement);
// nullptr when nothing matches. Never yields "." or "..".
FileSearch findFirstFile(const wchar_t* pattern, FindData* found);
bool findNextFile(FileSearch search, FindData* found);
void findClose(FileSearch search);
// True when the file system takes the name (without folder or extension added) for something other than a
// file, such as a device.
bool isReservedName(const wchar_t* name);

// ---- Registry (the key is opened, never created)
bool openRegistryKey(std::uint32_t hive, const wchar_t* path, RegistryKey* key);
// With data null, gives the size in bytes of the value.
bool queryRegistryValue(RegistryKey key, const wchar_t* name, std::uint32_t* type, void* data,
                        std::uint32_t* bytes);
bool setRegistryValue(RegistryKey key, const wchar_t* name, std::uint32_t type, const void* data,
                      std::uint32_t bytes);
void closeRegistryKey(RegistryKey key);

// ---- Drawing
DrawContext beginPaint(Window window, PaintRecord* paint);
void endPaint(Window window, PaintRecord* paint);
// The whole screen, over every window.
DrawContext screenContext();
void releaseContext(DrawContext context);
DrawContext createCompatibleContext(DrawContext context);
void deleteContext(DrawContext context);
bool copyBlock(DrawContext target, int x, int y, int width, int height, DrawContext source, int sourceX,
               int sourceY, std::uint32_t operation);
Brush stockBrush(int index);
Font createFont(const FontDescription* description);
Font selectFont(DrawContext context, Font font);
Bitmap selectBitmap(DrawContext context, Bitmap bitmap);
void deleteFont(Font font);
void deleteBitmap(Bitmap bitmap);
std::uint32_t setTextColor(DrawContext context, std::uint32_t colour);
int drawText(DrawContext context, const wchar_t* text, int length, Rect* rect, std::uint32_t format);
bool drawIcon(DrawContext context, int x, int y, Icon icon, int width, int height, std::uint32_t frame,
              Brush background, std::uint32_t flags);

// ---- The state icon
// Once a second: the state's icon, and a line that says what Keystrand does now and how to stop it. The
// phone's status bar shows the icon that the system draws on the screen; a PC draws nothing over other
// programs and shows the icon, with the line as its tip, in the notification area.
void showStateIcon(Icon icon, const wchar_t* tip);

// ---- What the system did, for whoever watches: the phone's trace; a PC passes it to a debugger.
void trace(const char* event);

// ---- Resources and language
// Number of characters copied (cut to capacity - 1 and terminated); 0 when the id is missing.
int loadString(Module module, std::uint32_t id, wchar_t* buffer, int capacity);
Icon loadIcon(Module module, std::uint32_t id);
Bitmap loadBitmap(Module module, std::uint32_t id);
void destroyIcon(Icon icon);
std::uint32_t userDefaultLanguage();

// ---- Keyboard hook entries, input injection, time
Library loadLibrary(const wchar_t* name);
void* findEntry(Library library, const char* name);
// Both inject only while front is the window in front (any window when front is null): the look happens
// right before the keys go out, so a window that came forward since the caller's own look gets none.
Injection injectKeyEvent(Window front, std::uint8_t keyCode, std::uint8_t scanCode, std::uint32_t flags,
                         std::uint32_t extraInfo);
Injection injectInput(Window front, std::uint32_t count, const InputRecord* records, int recordSize);
void playbackBracket(std::uint32_t value);
// The name that the user's keyboard shows for the key ("End" on the phone, "F4" on a PC), cut to
// capacity - 1 and terminated; 0 when it has none.
int keyName(std::uint32_t keyCode, wchar_t* buffer, int capacity);
std::uint32_t tickCount();
void sleep(std::uint32_t milliseconds);

} // namespace platform
