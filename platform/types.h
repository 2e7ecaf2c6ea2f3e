// The vocabulary of the platform boundary: opaque handles, message parameters and the records that the
// system hands to platform services. A port converts these to and from its own platform's layout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Opaque handles. Only the port that made a handle knows what is behind it.
struct WindowObject;
struct ModuleObject;
struct IconObject;
struct BitmapObject;
struct FontObject;
struct BrushObject;
struct DrawContextObject;
struct FileObject;
struct FileSearchObject;
struct RegistryKeyObject;
struct HookObject;
struct LibraryObject;
struct ResourceObject;
struct LaunchWatchObject;

using Window = WindowObject*;
using Module = ModuleObject*;
using Icon = IconObject*;
using Bitmap = BitmapObject*;
using Font = FontObject*;
using Brush = BrushObject*;
using DrawContext = DrawContextObject*;
using File = FileObject*;
using FileSearch = FileSearchObject*;
using RegistryKey = RegistryKeyObject*;
using Hook = HookObject*;
using Library = LibraryObject*;
using Resource = ResourceObject*;
// What a launch started, kept by the port so that the system can ask whether its window is in front.
using LaunchWatch = LaunchWatchObject*;

// The file handle that means "no file" (-1 on the device).
inline File const invalidFile = reinterpret_cast<File>(static_cast<std::intptr_t>(-1));

// Message parameters are pointer-sized so that a window handle fits in them on a 64-bit host.
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using Result = std::intptr_t;

using WindowProc = Result (*)(Window window, std::uint32_t message, WParam first, LParam second);
using DialogProc = WindowProc;

// Low-level keyboard hook: the hook code, the key message (256, 257, ...) and a pointer to a KeyRecord.
using HookProc = Result (*)(int code, WParam message, LParam record);
// The three hook entries that recording looks up by name.
using SetHookEntry = Hook (*)(int type, HookProc procedure, Module module, std::uint32_t thread);
using NextHookEntry = Result (*)(Hook hook, int code, WParam message, LParam record);
using UnhookEntry = int (*)(Hook hook);

struct Rect {
    int left;
    int top;
    int right;
    int bottom;
};

struct Message {
    Window window;
    std::uint32_t message;
    WParam first;
    LParam second;
};

// What a low-level keyboard hook receives, five 32-bit words in this order.
struct KeyRecord {
    std::uint32_t keyCode;
    std::uint32_t scanCode;
    std::uint32_t flags;
    std::uint32_t time;
    std::uint32_t extraInfo;
};
// In KeyRecord::flags: the key was injected by a program, not pressed by the user.
inline constexpr std::uint32_t keyRecordInjected = 0x10;

// Where the program that a launch started stands now.
enum class LaunchedProgram {
    Starting,   // its window is not in front (yet)
    InFront,    // its window is in front and takes injected keys
    OutOfReach, // its window is in front, but it runs with more rights than we do: injected keys never arrive
    Settling,   // a window that may be its own is in front and has not stayed there long enough to count
};

// How closely a timer keeps its time.
enum class TimerPrecision {
    Coarse, // the platform's ordinary timer: on a PC late by up to its 15.6 ms step
    Exact,  // to the millisecond
};

// What became of keys handed to an injection.
enum class Injection {
    Sent,
    Refused,      // the platform took none (the input is blocked, the session locked)
    FrontChanged, // another window had come to the front: none went out
};

// The 28-byte keyboard input record handed to input-record injection.
struct InputRecord {
    std::uint32_t type;
    std::uint16_t keyCode;
    std::uint16_t scanCode;
    std::uint32_t flags;
    std::uint32_t time;
    std::uint32_t extraInfo;
    std::uint8_t unused[8];
};
static_assert(sizeof(InputRecord) == 28);

struct WindowClass {
    std::uint32_t style;
    WindowProc procedure;
    int classExtraBytes;
    int windowExtraBytes;
    Module instance;
    Icon icon;
    void* cursor;
    Brush background;
    const wchar_t* menuName;
    const wchar_t* className;
};

// Shell menu-bar creation: the shell fills in menuBar.
struct MenuBarRecord {
    std::uint32_t size;
    Window owner;
    std::uint32_t flags;
    std::uint32_t menuBarId;
    Module module;
    std::uint32_t bitmapId;
    std::uint32_t bitmapCount;
    Window menuBar;
    std::uint32_t background;
};

// Shell full-screen dialog set-up.
struct FullScreenDialogRecord {
    std::uint32_t mask;
    Window dialog;
    std::uint32_t flags;
};

// What a copy-data message carries: a tag that says what the bytes are, and the bytes, which the receiver
// reads while it handles the message and copies what it keeps.
struct CopyDataRecord {
    std::uintptr_t tag;
    std::uint32_t bytes;
    const void* data;
};

// Handed to the shell with every activate message; the bytes after the size are the shell's.
struct ShellActivateInfo {
    std::uint32_t size;
    std::uint8_t shellData[8];
};

// The shell's execute record for the "open" verb.
struct ExecuteRecord {
    std::uint32_t size;
    std::uint32_t mask;
    Window owner;
    const wchar_t* verb;
    const wchar_t* file;
    const wchar_t* parameters;
    const wchar_t* directory;
    int show;
    Module instanceApp;
    void* idList;
    const wchar_t* className;
    void* classKey;
    std::uint32_t hotKey;
    void* iconOrMonitor;
    void* process;
};

struct FindData {
    std::uint32_t attributes;
    wchar_t name[260];
};

struct FontDescription {
    std::int32_t height;
    std::int32_t width;
    std::int32_t escapement;
    std::int32_t orientation;
    std::int32_t weight;
    std::uint8_t italic;
    std::uint8_t underline;
    std::uint8_t strikeOut;
    std::uint8_t charSet;
    std::uint8_t outPrecision;
    std::uint8_t clipPrecision;
    std::uint8_t quality;
    std::uint8_t pitchAndFamily;
    wchar_t faceName[32];
};

// Storage for the platform's paint bookkeeping between paint begin and paint end.
struct PaintRecord {
    DrawContext context;
    alignas(8) std::uint8_t platformData[128];
};

} // namespace platform
