// The inside of the simulated device, shared by its source files. Not for tests: they use device.h.
#pragma once

#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/device.h"
#include "ports/sim/phone/storage_impl.h"
#include "ports/sim/storage.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace sim {

// Text for the trace; names compared with the storage's one case folding.
std::string narrow(std::wstring_view text);
bool equalNoCase(std::wstring_view a, std::wstring_view b);

// Thrown at a program's wait point when the device ends it by force.
struct ProgramEnded {};

struct Program;

struct Win;

// What a class keeps of each of its windows, as a real control keeps it in its window's extra bytes.
struct EditData {
    std::size_t caret = 0;
};
struct ListData {
    std::vector<std::wstring> entries;
    int selection = -1;
};
struct ButtonData {
    bool checked = false;
};
struct UpDownData {
    Win* buddy = nullptr;
};
struct MenuBarData {
    std::uint32_t barId = 0;
    bool backOverride = false;
    bool popupOpen = false;
    int popupItem = 0;
};
struct DialogData {
    platform::DialogProc proc = nullptr;
    bool ended = false;
    platform::Result endCode = 0;
};
using ClassData =
    std::variant<std::monostate, EditData, ListData, ButtonData, UpDownData, MenuBarData, DialogData>;

inline constexpr const wchar_t* menuBarClass = L"menu_worker";

struct Win {
    std::uintptr_t handle = 0;
    std::wstring className;
    std::wstring text;
    std::uint32_t style = 0;
    std::uintptr_t id = 0;
    platform::Rect rect{};
    Win* parent = nullptr;
    Win* owner = nullptr;
    std::vector<Win*> children;
    Program* program = nullptr;          // null: the device's own
    platform::WindowProc proc = nullptr; // null: the default procedure alone
    bool visible = false;
    bool invalid = false;
    bool destroying = false;
    bool silent = false;  // its program has ended: no destroy message
    Win* focus = nullptr; // top-level: the child that has the focus
    ClassData data;       // its class's own
    // what the last paint drew
    std::vector<std::wstring> paintTexts;
    platform::Window h() const { return reinterpret_cast<platform::Window>(handle); }
    bool topLevel() const { return parent == nullptr; }
};

template <class T> T* dataOf(Win* w) {
    return w != nullptr ? std::get_if<T>(&w->data) : nullptr;
}
template <class T> const T* dataOf(const Win* w) {
    return w != nullptr ? std::get_if<T>(&w->data) : nullptr;
}

// The dialog manager's procedure around a dialog procedure (see controls).
platform::Result dialogManagerProc(platform::Window window, std::uint32_t message, platform::WParam first,
                                   platform::LParam second);

struct Timer {
    Win* window;
    std::uintptr_t id;
    std::uint32_t interval;
    std::uint64_t due;
};

enum class WaitKind { None, Starting, Fetch, Sleep, Reply, Finished };

struct IncomingSend {
    platform::Window window;
    std::uint32_t message;
    platform::WParam first;
    platform::LParam second;
    platform::Result result = 0;
    bool done = false;
};

struct Program {
    int id = 0;
    std::string name;
    std::wstring commandLine;
    platform::Module module = nullptr;
    std::thread thread;
    WaitKind wait = WaitKind::Starting;
    bool inMessageBox = false;
    std::uint64_t sleepUntil = 0;
    IncomingSend* awaitedReply = nullptr;
    std::deque<IncomingSend*> incoming;
    std::deque<platform::Message> posted;
    std::deque<platform::Message> input;
    std::deque<std::function<void()>> actions;
    bool quit = false;
    int quitCode = 0;
    bool quitAllowed = true;     // the fetch that waits takes quit
    std::function<bool()> leave; // the nested loop that waits ends when this holds
    bool kill = false;
    bool finished = false;
    std::optional<int> exitCode;
    std::map<std::wstring, platform::WindowClass> classes;
    Win* firstTopLevel = nullptr;
};

struct HookRec {
    std::uintptr_t handle;
    Program* program;
    platform::HookProc proc;
};

struct PendingKey {
    std::uint32_t code;
    bool down;
    std::uint32_t extra;
    Program* injectedBy;
    std::vector<std::uintptr_t> hooksLeft; // newest first
};

struct DrawCtx {
    Win* window = nullptr;
    bool screen = false;
    bool memory = false;
    std::uintptr_t font = 0;
    std::uint32_t colour = 0;
    std::uint32_t bitmap = 0;
};

struct FontRec {
    int height, width, weight;
};

struct OpenBox {
    std::wstring text;
    std::wstring caption;
    std::uint32_t style;
};

// A soft-key menu bar as the resources lay it out.
struct BarLayout {
    std::uint32_t leftCommand = 0, leftLabel = 0;
    bool hasRight = false;
    std::uint32_t rightCommand = 0, rightLabel = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> items; // command, label
    bool found = false;
};
BarLayout layoutOf(std::uint32_t bar);

class Kernel {
  public:
    explicit Kernel(DeviceOptions options);
    ~Kernel();

    DeviceOptions options;
    std::filesystem::path root;
    bool temporaryRoot = false;
    std::unique_ptr<Storage> storage;

    // ---- scheduling
    std::mutex mutex;
    std::condition_variable turnChanged;
    int turn = 0; // 0: the driver; otherwise the program that runs
    std::vector<std::unique_ptr<Program>> programs;
    std::uint64_t clock = 0;
    Program* self() const; // the program whose thread calls, or null for the driver
    void handTo(int who);  // called by the one who runs now; comes back when it is its turn again
    void yieldToDriver(Program& p);
    bool ready(Program& p);
    bool deliverable(Program& p);
    void settle();
    void runProgram(Program& p);
    Program& startProgram(std::wstring_view commandLine);
    void programMain(Program* p);
    void endProgramWindows(Program& p);
    bool closeProgram(Program& p); // a close message to its first window, as the phone closes a program
    // The program's wait point for a fetch: handles sends, hook calls and actions; false when it must wait.
    bool serviceWaitPoint(Program& p);
    void checkKill(Program& p);
    // One message for the thread's windows (never quit when allowQuit is false); blocks until there is one.
    bool fetch(Program& p, platform::Message& m, bool allowQuit, std::function<bool()> leave,
               bool block = true);
    std::optional<std::uint64_t> nextDue();
    void advanceTo(std::uint64_t target);

    // ---- windows
    std::map<std::uintptr_t, std::unique_ptr<Win>> windows;
    std::vector<Win*> zOrder; // top-level windows, front first
    std::uintptr_t nextHandle = 0x10000;
    std::vector<Timer> timers;
    std::vector<std::pair<std::uintptr_t, std::uint32_t>> armings;
    std::vector<std::uintptr_t> foregroundSwitches;
    std::vector<ReceivedMessage> messageLog;
    bool logging = false;
    int logProgram = -2; // -2: every window
    Win* win(platform::Window w) const;
    Win* makeWindow(std::wstring className, std::wstring text, std::uint32_t style, Win* parent,
                    Program* program);
    platform::Result call(Win* w, std::uint32_t message, platform::WParam first, platform::LParam second,
                          bool posted);
    platform::Result send(Win* w, std::uint32_t message, platform::WParam first, platform::LParam second);
    bool post(Win* w, std::uint32_t message, platform::WParam first, platform::LParam second);
    void destroy(Win* w);
    void bringToFront(Win* top);
    Win* topOf(Win* w) const;
    Win* foreground() const;
    Win* focus() const;
    void setFocus(Win* w);
    void show(Win* w, bool visible);
    void trace(const std::string& event);
    std::vector<std::string> traceLines;
    std::uint64_t due(std::uint64_t base) const;
    std::uint64_t dueFor(std::uint32_t interval) const;
    platform::Result defaultProc(Win* w, std::uint32_t message, platform::WParam first,
                                 platform::LParam second);
    void timerFired(Timer& t);

    // ---- dialogs, controls, shell
    platform::Result runDialog(Program* p, Win* owner, platform::DialogProc proc, platform::LParam param);
    bool dialogKey(Win* dialog, const platform::Message& m);
    std::vector<Win*> tabStops(Win* dialog) const;
    std::deque<int> answers;
    std::vector<MessageBoxRecord> boxes;
    std::vector<OpenBox> openBoxes;
    bool waitingBox = false;
    int messageBox(platform::Window owner, const wchar_t* text, const wchar_t* caption, std::uint32_t style);
    void registerDeviceClasses(); // the controls and the menu bar, as programs register theirs
    Win* menuBarOf(Win* owner) const;
    std::wstring textById(std::uint32_t id) const;
    bool chinese() const;
    bool shellExecute(std::wstring_view file, std::wstring_view parameters);
    bool startBuiltin(const std::string& name);

    // ---- keyboard
    std::vector<HookRec> hooks; // newest first
    std::uintptr_t nextHook = 0x4000;
    std::deque<PendingKey> keys;
    bool shiftDown = false;
    std::vector<std::uint32_t> popupHeld; // keys pressed into a popup, not yet released
    bool pumping = false;
    void queueKey(std::uint32_t code, bool down, std::uint32_t extra, Program* injectedBy);
    void pumpKeys(bool atFetch);
    bool hookWaitsFor(Program& p) const;
    void deliverKey(std::uint32_t code, bool down);
    bool shellKey(std::uint32_t code, bool down);

    // ---- built-in programs
    Win* notes = nullptr;
    std::wstring notesText;
    std::vector<std::string> notesKeys;
    Win* cooperating = nullptr;
    std::vector<std::uint32_t> cooperatingCommands;
    std::map<std::string, Win*> builtinPrograms;
    std::map<std::wstring, platform::WindowClass> deviceClasses;

    // ---- drawing
    std::vector<DrawOp> drawing;
    std::map<std::uintptr_t, DrawCtx> contexts;
    std::uintptr_t nextContext = 0xDC000;
    std::map<std::uintptr_t, FontRec> fonts;
    std::uintptr_t nextFont = 0xF0000;
    std::uint32_t lastScreenIcon = 0;
    DrawCtx* context(platform::DrawContext c);
};

struct Device::Impl {
    Kernel kernel;
    explicit Impl(DeviceOptions options) : kernel(std::move(options)) {}
};

Kernel& kernel();
Kernel* kernelOrNull();

// Resource handles carry their id.
inline constexpr std::uintptr_t iconBase = 0x1C000000;
inline constexpr std::uintptr_t bitmapBase = 0x1B000000;
inline constexpr std::uintptr_t defaultFont = 0xF0001;
// Height of the soft-key bar at the bottom of the screen; full-screen windows stop above it.
inline constexpr int softKeyBarHeight = 26;

} // namespace sim
