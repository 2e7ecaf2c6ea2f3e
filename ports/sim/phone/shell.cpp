// The phone shell: "open" (programs, shortcuts, the association) and the device's own programs.
#include "ports/sim/phone/shell.h"

#include "platform/ids.h"
#include "platform/numbers.h"
#include "ports/sim/phone/scheduler.h"
#include "ports/sim/phone/storage_impl.h"
#include "ports/sim/phone/window_manager.h"
#include "ports/sim/programs/programs.h"
#include "ports/sim/text.h"

#include <algorithm>
#include <cwctype>

namespace sim {

namespace {

// An empty file and one that cannot be read both come back as an empty text, so a caller such as
// programNamed simply finds no marker in either.
std::wstring readDeviceText(Storage& storage, std::wstring_view path) {
    auto bytes = storage.readAll(path);
    if (!bytes) {
        return {};
    }
    std::wstring out;
    const auto& b = *bytes;
    // Two signs mean UTF-16 with the low byte first: the mark FF FE, or a zero second byte, as in
    // 73 00 for "s". Anything else is widened one byte to one character.
    bool utf16 = b.size() >= 2 && (b[1] == 0 || (b[0] == 0xFF && b[1] == 0xFE));
    if (utf16) {
        std::size_t start = (b[0] == 0xFF && b[1] == 0xFE) ? 2 : 0;
        // The bound i + 1 drops an odd byte at the end: 73 00 69 00 6D gives "si".
        for (std::size_t i = start; i + 1 < b.size(); i += 2) {
            out += static_cast<wchar_t>(b[i] | (b[i + 1] << 8));
        }
    } else {
        for (std::uint8_t c : b) {
            out += static_cast<wchar_t>(c);
        }
    }
    return out;
}

// Takes off one pair of quotes, and only when both ends have one. The length check keeps a lone
// quote character from counting as both ends.
std::wstring unquote(std::wstring text) {
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

// The result keeps its dot and is folded, so callers compare it with ".lnk" and ".exe" whatever
// the case of the path. A dot before the last backslash belongs to a folder: "\a.b\notes" has no
// extension.
std::wstring extensionOf(std::wstring_view path) {
    auto slash = path.find_last_of(L'\\');
    auto dot = path.find_last_of(L'.');
    if (dot == std::wstring_view::npos || (slash != std::wstring_view::npos && dot < slash)) {
        return {};
    }
    return stor::folded(path.substr(dot));
}

} // namespace

Shell::Shell(const DeviceOptions& o, Storage& st, Scheduler& sc, WindowManager& w, programs::Builtins& b,
             std::function<void(const std::string&)> t)
    : options(o), storage(st), scheduler(sc), windows(w), builtins(b), trace(std::move(t)) {}

// ---- the device's own programs

namespace {
constexpr std::uintptr_t processBase = 0x7000;
constexpr std::uintptr_t processStride = 4;
} // namespace

// The value handed out is a number made from the entry's index, not an address to read through:
// entry 0 is 0x7000, entry 2 is 0x7008. Entries must keep their places in the vector, or values
// handed out earlier would name other programs.
void* Shell::remember(StartedProgram program) {
    started.push_back(program);
    return reinterpret_cast<void*>(processBase + (started.size() - 1) * processStride);
}

// Turns a value from remember back into its entry: 0x7008 gives index 2, while 0x7006 falls
// between two entries and gives null. The test against processBase must come before the
// subtraction, which would wrap round for a smaller value. The pointer goes into the vector, so it
// holds only until the next remember.
const StartedProgram* Shell::startedBy(const void* process) const {
    auto value = reinterpret_cast<std::uintptr_t>(process);
    if (value < processBase || (value - processBase) % processStride != 0) {
        return nullptr;
    }
    std::size_t index = (value - processBase) / processStride;
    return index < started.size() ? &started[index] : nullptr;
}

bool Shell::runsElevated(const std::string& name) const {
    const auto& elevated = options.elevatedPrograms;
    return std::find(elevated.begin(), elevated.end(), name) != elevated.end();
}

bool Shell::startBuiltin(const std::string& name, void** process) {
    WindowManager& wm = windows;
    if (process != nullptr) {
        *process = nullptr;
    }
    if (auto it = builtins.running.find(name); it != builtins.running.end()) {
        // The phone knows which of its programs an open reached, running already or not.
        if (process != nullptr) {
            *process = remember(StartedProgram{nullptr, it->second->handle, runsElevated(name)});
        }
        // Still starting: it comes forward when its window shows.
        if (std::find(builtins.starting.begin(), builtins.starting.end(), it->second) !=
            builtins.starting.end()) {
            return true;
        }
        wm.bringToFront(it->second);
        trace("front " + name);
        return true;
    }
    std::wstring title;
    std::wstring className = L"sim_program";
    platform::WindowProc procedure = nullptr; // a plain window
    if (name == "notes") {
        title = L"Notes";
        procedure = programs::notesProc;
    } else if (name == "nimbostat") {
        title = L"Nimbostat";
        className = controlclass::CooperatingWindow;
        procedure = programs::cooperatingProc;
    } else {
        // A name without a case of its own still starts, as a plain window with no procedure:
        // "calc" gets the title "Calc".
        title = std::wstring(name.begin(), name.end());
        // The name is empty when a program file has nothing after its marker, and then there is no
        // first letter to raise.
        if (!title.empty()) {
            title[0] = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(title[0])));
        }
    }
    Win* w = wm.makeWindow(className, title, style::Visible, nullptr, nullptr);
    w->proc = procedure;
    w->rect = platform::Rect{0, 0, options.screenWidth, options.screenHeight - softKeyBarHeight};
    wm.zOrder.push_back(w);
    trace("start " + name);
    std::uint32_t delay = programs::startDelayOf(options, name);
    // This case comes before the delay, so a cooperating program stays hidden and never enters the
    // starting list, even when a delay is set for it.
    if (procedure == programs::cooperatingProc) {
        // It works in the background: present, never in front.
        w->visible = false;
        builtins.cooperating = w;
    } else if (delay > 0) {
        // No window yet, so nothing to take a key: it shows and comes forward when its start-up is over.
        w->visible = false;
        builtins.starting.push_back(w);
        // The work keeps the handle and not the pointer, because the window may be gone by the
        // time the clock gets there; the handle is looked up again then.
        std::uintptr_t handle = w->handle;
        // The due time is absolute: with the clock at 1000 and a delay of 300 the window shows at
        // 1300.
        scheduler.at(scheduler.clock + delay, [this, handle, name] {
            Win* shown = windows.win(reinterpret_cast<platform::Window>(handle));
            auto& starting = builtins.starting;
            if (shown == nullptr || std::find(starting.begin(), starting.end(), shown) == starting.end()) {
                return;
            }
            // Once it is off the starting list, a further open of this program brings the window
            // forward instead of leaving it to this work.
            std::erase(starting, shown);
            shown->visible = true;
            shown->invalid = true;
            windows.bringToFront(shown);
            trace("front " + name);
        });
    } else {
        w->visible = true;
        wm.bringToFront(w);
    }
    if (procedure == programs::notesProc) {
        builtins.notes = w;
        builtins.notesText.clear();
    }
    // Entered even while the window is still hidden, so that a second open during the start-up
    // finds this window and makes no other.
    builtins.running[name] = w;
    if (process != nullptr) {
        *process = remember(StartedProgram{nullptr, w->handle, runsElevated(name)});
    }
    return true;
}

namespace {

// The program that a program file names ("sim-program:notes"), folded; nullopt when it names none.
std::optional<std::wstring> programNamed(Storage& storage, const std::wstring& path) {
    std::wstring content = readDeviceText(storage, path);
    auto at = content.find(L"sim-program:");
    if (at == std::wstring::npos) {
        return std::nullopt;
    }
    // The marker is 12 characters long, and the name runs to the first blank or line end:
    // "sim-program:Notes" and a line break give "notes".
    std::wstring name = content.substr(at + 12);
    auto end = name.find_first_of(L" \t\r\n");
    if (end != std::wstring::npos) {
        name.resize(end);
    }
    return stor::folded(name);
}

// The program and its parameters that the association of the file's extension opens it with ("%1": the
// file); nullopt when the extension has none.
std::optional<std::pair<std::wstring, std::wstring>>
associatedCommand(Storage& storage, const std::wstring& path, const std::wstring& ext) {
    std::wstring key = L"HKCR\\" + ext + L"\\Shell\\Open\\Command";
    auto value = storage.value(key, L"");
    if (ext.empty() || !value) {
        return std::nullopt;
    }
    std::wstring command;
    const auto& b = value->second;
    // The value's bytes are read as UTF-16 with the low byte first, up to a zero character or the
    // end, so a value without a terminator works too.
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
        auto c = static_cast<wchar_t>(b[i] | (b[i + 1] << 8));
        if (c == 0) {
            break;
        }
        command += c;
    }
    std::wstring program;
    std::wstring rest;
    // A quoted program may hold blanks: "\My Apps\view.exe" in quotes, followed by -f %1, splits
    // into that path and -f %1. Without a closing quote all that follows the first one is the
    // program.
    if (!command.empty() && command.front() == L'"') {
        auto close = command.find(L'"', 1);
        program = command.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
        rest = close == std::wstring::npos ? L"" : command.substr(close + 1);
    } else {
        // Unquoted, the program ends at the first blank, so a path with blanks needs the quotes.
        auto blank = command.find(L' ');
        program = command.substr(0, blank);
        rest = blank == std::wstring::npos ? L"" : command.substr(blank);
    }
    while (!rest.empty() && rest.front() == L' ') {
        rest.erase(rest.begin());
    }
    // The search goes on behind the path just put in. A file whose own name holds "%1" would
    // otherwise be replaced again and again without end.
    for (auto at = rest.find(L"%1"); at != std::wstring::npos; at = rest.find(L"%1", at + path.size())) {
        rest.replace(at, 2, path);
    }
    return std::make_pair(program, rest);
}

} // namespace

std::optional<std::wstring> Shell::programOf(std::wstring_view file) const {
    std::wstring path = unquote(std::wstring(file));
    if (extensionOf(path) != L".exe" || !storage.exists(path) || storage.isFolder(path)) {
        return std::nullopt;
    }
    return programNamed(storage, path);
}

// Looks one step ahead only: when the association names a shortcut, that shortcut is returned and
// not followed, as open would do.
std::optional<std::wstring> Shell::associatedProgram(std::wstring_view file) const {
    std::wstring path = unquote(std::wstring(file));
    std::wstring ext = extensionOf(path);
    if (ext == L".lnk" || ext == L".exe") {
        return std::nullopt;
    }
    auto command = associatedCommand(storage, path, ext);
    if (!command) {
        return std::nullopt;
    }
    return unquote(command->first);
}

void Shell::makeUserPlaces() {
    const std::wstring settingsKey = std::wstring(L"HKCU\\") + registry::KeyPath;
    if (!storage.keyExists(settingsKey)) {
        storage.createKey(settingsKey);
    }
}

bool Shell::shellExecute(std::wstring_view file, std::wstring_view parameters, void** process) {
    if (process != nullptr) {
        *process = nullptr;
    }
    return open(unquote(std::wstring(file)), parameters, process, Hops{});
}

// Each call either starts a program, fails through cannot, or calls itself on the next path with
// one hop more. The two counters bound the recursion, even for a loop that mixes shortcuts and
// associations.
bool Shell::open(const std::wstring& path, std::wstring_view parameters, void** process, Hops hops) {
    std::wstring ext = extensionOf(path);
    auto cannot = [&](std::uint32_t error) {
        trace("shell cannot open " + narrow(path));
        stor::setLastError(error);
        return false;
    };
    // Checked anew at each hop, so a shortcut to a missing file fails here, and the trace names
    // that missing file and not the shortcut.
    if (!storage.exists(path) || storage.isFolder(path)) {
        return cannot(stor::error::FileNotFound);
    }
    if (ext == L".lnk") {
        // A loop of shortcuts, or a chain longer than the phone follows, opens nothing.
        if (hops.shortcuts == shortcutHopLimit) {
            return cannot(stor::error::CantResolveFilename);
        }
        std::optional<std::wstring> target = storage.readShortcut(path);
        if (!target) {
            return cannot(stor::error::BadFormat);
        }
        // Eight shortcuts in a row are followed, counting from 0 to 7; a ninth finds the count at
        // the limit.
        ++hops.shortcuts;
        // The caller's parameters travel through a shortcut unchanged.
        return open(unquote(*target), parameters, process, hops);
    }
    if (ext == L".exe") {
        std::optional<std::wstring> name = programNamed(storage, path);
        if (!name) {
            return cannot(stor::error::BadExeFormat);
        }
        if (*name == keystrandProgram) {
            Program& started = scheduler.startProgram(parameters);
            if (process != nullptr) {
                *process = remember(StartedProgram{&started, 0});
            }
            return true;
        }
        // The parameters go no further here: the phone's own programs take none.
        return startBuiltin(narrow(*name), process);
    }
    // Any other file opens through its association, which may name anything but a chain without end.
    auto command = associatedCommand(storage, path, ext);
    // Tested before the hop limit, so a type without an association reports that error even at the
    // end of a long chain.
    if (!command) {
        return cannot(stor::error::NoAssociation);
    }
    if (hops.associations == shortcutHopLimit) {
        return cannot(stor::error::CantResolveFilename);
    }
    ++hops.associations;
    // From here on the association's parameters, with the file's path put in, replace those of the
    // caller.
    return open(unquote(command->first), command->second, process, hops);
}

} // namespace sim
