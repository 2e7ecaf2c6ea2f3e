// The phone shell: soft-key menu bars, full-screen dialogs, the Back key, "open", the device's own
// programs; and the keyboard: hooks, injection and the road a key takes.
#include "ports/sim/kernel.h"
#include "ports/sim/storage_impl.h"
#include "resources/text_table.h"

#include <algorithm>
#include <cwctype>

namespace sim {

using platform::LParam;
using platform::Result;
using platform::Window;
using platform::WParam;

namespace {

struct BarLayout {
    std::uint32_t leftCommand = 0, leftLabel = 0;
    bool hasRight = false;
    std::uint32_t rightCommand = 0, rightLabel = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> items; // command, label
    bool found = false;
};

BarLayout layoutOf(std::uint32_t bar) {
    BarLayout out;
    for (std::size_t i = 0; i < resources::menuBarTableSize; ++i) {
        const resources::MenuBarEntry& e = resources::menuBarTable[i];
        if (e.bar != bar) {
            continue;
        }
        out.found = true;
        switch (e.slot) {
        case resources::MenuSlot::Left:
            out.leftCommand = e.command;
            out.leftLabel = e.label;
            break;
        case resources::MenuSlot::Right:
            out.hasRight = true;
            out.rightCommand = e.command;
            out.rightLabel = e.label;
            break;
        case resources::MenuSlot::Item: out.items.emplace_back(e.command, e.label); break;
        }
    }
    return out;
}

std::wstring readDeviceText(Storage& storage, std::wstring_view path) {
    auto bytes = storage.readAll(path);
    if (!bytes) {
        return {};
    }
    std::wstring out;
    const auto& b = *bytes;
    bool utf16 = b.size() >= 2 && (b[1] == 0 || (b[0] == 0xFF && b[1] == 0xFE));
    if (utf16) {
        std::size_t start = (b[0] == 0xFF && b[1] == 0xFE) ? 2 : 0;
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

std::wstring unquote(std::wstring text) {
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

std::wstring extensionOf(std::wstring_view path) {
    auto slash = path.find_last_of(L'\\');
    auto dot = path.find_last_of(L'.');
    if (dot == std::wstring_view::npos || (slash != std::wstring_view::npos && dot < slash)) {
        return {};
    }
    return lower(path.substr(dot));
}

} // namespace

bool Kernel::chinese() const {
    switch (options.language) {
    case language::ChineseTaiwan:
    case language::ChinesePrc:
    case language::ChineseHongKong:
    case language::ChineseSingapore:
    case language::ChineseMacao: return true;
    default: return false;
    }
}

std::wstring Kernel::textById(std::uint32_t id) const {
    for (const auto& [overridden, text] : options.textOverrides) {
        if (overridden == id) {
            return text;
        }
    }
    for (std::size_t i = 0; i < resources::textTableSize; ++i) {
        if (resources::textTable[i].id == id) {
            const wchar_t* t = chinese() ? resources::textTable[i].chinese : resources::textTable[i].english;
            return t != nullptr ? t : L"";
        }
    }
    return {};
}

Win* Kernel::menuBarOf(Win* owner) const {
    Win* found = nullptr;
    for (auto& [handle, w] : windows) {
        if (w->builtin == Builtin::MenuBar && w->owner == owner && !w->destroying) {
            found = w.get();
        }
    }
    return found;
}

// ---- the device's own programs

bool Kernel::startBuiltin(const std::string& name) {
    if (auto it = builtinPrograms.find(name); it != builtinPrograms.end()) {
        bringToFront(it->second);
        trace("front " + name);
        return true;
    }
    std::wstring title;
    Builtin kind = Builtin::Plain;
    std::wstring className = L"sim_program";
    if (name == "notes") {
        title = L"Notes";
        kind = Builtin::Notes;
    } else if (name == "nimbostat") {
        title = L"Nimbostat";
        className = controlclass::CooperatingWindow;
        kind = Builtin::Cooperating;
    } else {
        title = std::wstring(name.begin(), name.end());
        if (!title.empty()) {
            title[0] = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(title[0])));
        }
    }
    Win* w = makeWindow(className, title, style::Visible, nullptr, nullptr);
    w->builtin = kind;
    w->rect = platform::Rect{0, 0, options.screenWidth, options.screenHeight - softKeyBarHeight};
    zOrder.push_back(w);
    trace("start " + name);
    if (kind == Builtin::Cooperating) {
        // It works in the background: present, never in front.
        w->visible = false;
        cooperating = w;
    } else {
        w->visible = true;
        bringToFront(w);
    }
    if (kind == Builtin::Notes) {
        notes = w;
        notesText.clear();
    }
    builtinPrograms[name] = w;
    return true;
}

bool Kernel::shellExecute(std::wstring_view file, std::wstring_view parameters) {
    std::wstring path = unquote(std::wstring(file));
    std::wstring ext = extensionOf(path);
    auto cannot = [&] {
        trace("shell cannot open " + narrow(path));
        return false;
    };
    if (!storage->exists(path) || storage->isFolder(path)) {
        return cannot();
    }
    if (ext == L".lnk") {
        std::optional<std::wstring> target = storage->readShortcut(path);
        if (!target) {
            return cannot();
        }
        return shellExecute(unquote(*target), parameters);
    }
    if (ext == L".exe") {
        std::wstring content = readDeviceText(*storage, path);
        auto at = content.find(L"sim-program:");
        if (at == std::wstring::npos) {
            return cannot();
        }
        std::wstring name = content.substr(at + 12);
        auto end = name.find_first_of(L" \t\r\n");
        if (end != std::wstring::npos) {
            name.resize(end);
        }
        if (lower(name) == L"keystrand") {
            startProgram(parameters);
            return true;
        }
        return startBuiltin(narrow(lower(name)));
    }
    // Any other file opens through its association.
    std::wstring key = L"HKCR\\" + ext + L"\\Shell\\Open\\Command";
    auto value = storage->value(key, L"");
    if (ext.empty() || !value) {
        return cannot();
    }
    std::wstring command;
    const auto& b = value->second;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
        auto c = static_cast<wchar_t>(b[i] | (b[i + 1] << 8));
        if (c == 0) {
            break;
        }
        command += c;
    }
    std::wstring program;
    std::wstring rest;
    if (!command.empty() && command.front() == L'"') {
        auto close = command.find(L'"', 1);
        program = command.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
        rest = close == std::wstring::npos ? L"" : command.substr(close + 1);
    } else {
        auto blank = command.find(L' ');
        program = command.substr(0, blank);
        rest = blank == std::wstring::npos ? L"" : command.substr(blank);
    }
    while (!rest.empty() && rest.front() == L' ') {
        rest.erase(rest.begin());
    }
    for (auto at = rest.find(L"%1"); at != std::wstring::npos; at = rest.find(L"%1", at + path.size())) {
        rest.replace(at, 2, path);
    }
    return shellExecute(program, rest);
}

// ---- the keyboard

void Kernel::queueKey(std::uint32_t code, bool down, std::uint32_t extra, Program* injectedBy) {
    PendingKey k{code, down, extra, injectedBy, {}};
    for (const HookRec& h : hooks) {
        k.hooksLeft.push_back(h.handle);
    }
    keys.push_back(std::move(k));
    pumpKeys(false);
}

void Kernel::pumpKeys(bool atFetch) {
    if (pumping) {
        return;
    }
    pumping = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{pumping};
    Program* me = self();
    while (!keys.empty()) {
        PendingKey& k = keys.front();
        if (!k.hooksLeft.empty()) {
            auto h = std::find_if(hooks.begin(), hooks.end(),
                                  [&](const HookRec& r) { return r.handle == k.hooksLeft.front(); });
            if (h == hooks.end()) {
                k.hooksLeft.erase(k.hooksLeft.begin());
                continue;
            }
            bool now = me != nullptr && h->program == me &&
                       (atFetch || (options.hookCall == HookCall::NestedInInjection && k.injectedBy == me));
            if (!now) {
                return;
            }
            platform::HookProc proc = h->proc;
            k.hooksLeft.erase(k.hooksLeft.begin());
            std::uint32_t flags =
                (k.down ? 0u : 0x80u) | (k.injectedBy != nullptr ? platform::keyRecordInjected : 0u);
            platform::KeyRecord record{k.code, 0, flags,
                                       static_cast<std::uint32_t>(options.tickStart + clock), k.extra};
            std::uint32_t message = k.down ? msg::KeyDown : msg::KeyUp;
            Result r = proc(hook::Action, message, reinterpret_cast<LParam>(&record));
            if (r != 0) {
                keys.pop_front();
            }
            continue;
        }
        PendingKey key = keys.front();
        keys.pop_front();
        deliverKey(key.code, key.down);
    }
}

bool Kernel::shellKey(std::uint32_t code, bool down) {
    Win* front = foreground();
    Win* bar = front != nullptr ? menuBarOf(front) : nullptr;
    // The popup takes a key whole: the release of a key it took the press of goes nowhere, even when the
    // pick has closed the popup or its program.
    if (!down) {
        auto held = std::find(popupHeld.begin(), popupHeld.end(), code);
        if (held != popupHeld.end()) {
            popupHeld.erase(held);
            return true;
        }
    }
    if (bar != nullptr && bar->popupOpen) {
        BarLayout layout = layoutOf(bar->barId);
        int count = static_cast<int>(layout.items.size());
        if (!down) {
            return true;
        }
        popupHeld.push_back(code);
        auto pick = [&](int item) {
            bar->popupOpen = false;
            if (item >= 0 && item < count && bar->owner != nullptr) {
                post(bar->owner, msg::Command, layout.items[static_cast<std::size_t>(item)].first, 0);
            }
        };
        if (code >= '1' && code <= '9') {
            pick(static_cast<int>(code - '1'));
        } else if (code == key::Up && count > 0) {
            bar->popupItem = (bar->popupItem + count - 1) % count;
        } else if (code == key::Down && count > 0) {
            bar->popupItem = (bar->popupItem + 1) % count;
        } else if (code == key::Action) {
            pick(bar->popupItem);
        } else if (code == key::Back || code == key::SoftRight) {
            bar->popupOpen = false;
        }
        return true;
    }
    // A soft key acts when it is released, as on the phone, so its release never reaches a program (or a
    // hook that its command installs).
    if ((code == key::SoftLeft || code == key::SoftRight) && bar != nullptr) {
        if (!down && bar->owner != nullptr) {
            BarLayout layout = layoutOf(bar->barId);
            if (code == key::SoftLeft && layout.leftCommand != 0) {
                post(bar->owner, msg::Command, layout.leftCommand, 0);
            } else if (code == key::SoftRight && layout.hasRight) {
                if (layout.rightCommand != 0) {
                    post(bar->owner, msg::Command, layout.rightCommand, 0);
                } else {
                    bar->popupOpen = true;
                    bar->popupItem = 0;
                }
            }
        }
        return true;
    }
    if (code == key::Back) {
        if (bar != nullptr && bar->backOverride) {
            if (down && bar->owner != nullptr) {
                post(bar->owner, msg::HotKey, 0, static_cast<LParam>(key::Back) << 16);
            }
            return true;
        }
        if (front != nullptr && front->builtin == Builtin::Dialog) {
            if (down) {
                post(front, msg::Command, cmd::Cancel, 0);
            }
            return true;
        }
        return false;
    }
    if (code == key::End) {
        if (down) {
            trace("home");
        }
        return true;
    }
    return false;
}

void Kernel::deliverKey(std::uint32_t code, bool down) {
    if (code == key::Shift) {
        shiftDown = down;
    }
    if (shellKey(code, down)) {
        return;
    }
    Win* target = focus();
    if (target == nullptr) {
        return;
    }
    std::uint32_t message = down ? msg::KeyDown : msg::KeyUp;
    LParam flags = down ? 1 : static_cast<LParam>(0xC0000001u);
    if (target->program == nullptr) {
        call(target, message, code, flags, true);
    } else if (!target->program->finished) {
        target->program->input.push_back(platform::Message{target->h(), message, code, flags});
    }
}

} // namespace sim

namespace platform {

using sim::kernel;
using sim::Win;

bool shellCreateMenuBar(MenuBarRecord* record) {
    sim::Kernel& k = kernel();
    if (record == nullptr) {
        return false;
    }
    Win* owner = k.win(record->owner);
    if (owner == nullptr || !sim::layoutOf(record->menuBarId).found) {
        return false;
    }
    Win* bar = k.makeWindow(L"menu_worker", L"", style::Visible, nullptr, nullptr);
    bar->builtin = sim::Builtin::MenuBar;
    bar->owner = owner;
    bar->barId = record->menuBarId;
    bar->visible = true;
    bar->rect = Rect{0, k.options.screenHeight - sim::softKeyBarHeight, k.options.screenWidth,
                     k.options.screenHeight};
    record->menuBar = bar->h();
    return true;
}

bool shellInitDialog(FullScreenDialogRecord* record) {
    sim::Kernel& k = kernel();
    if (record == nullptr) {
        return false;
    }
    Win* dialog = k.win(record->dialog);
    if (dialog == nullptr) {
        return false;
    }
    if ((record->mask & shell::FullScreenMask) != 0 && (record->flags & shell::FullScreenSizeDialog) != 0) {
        dialog->rect = Rect{0, 0, k.options.screenWidth, k.options.screenHeight - sim::softKeyBarHeight};
    }
    return true;
}

Result shellBackKeyHandoff(std::uint32_t message, WParam first, LParam second) {
    (void)first;
    sim::Kernel& k = kernel();
    if (message != msg::HotKey || ((second >> 16) & 0xFFFF) != key::Back) {
        return 0;
    }
    Win* target = k.focus();
    if (target != nullptr && target->builtin == sim::Builtin::Edit) {
        k.send(target, msg::Char, 8, 1);
    }
    return 0;
}

void shellHandleActivate(Window window, WParam first, LParam second, ShellActivateInfo* info,
                         std::uint32_t flags) {
    (void)window;
    (void)first;
    (void)second;
    (void)info;
    (void)flags;
}

bool shellExecute(ExecuteRecord* record) {
    sim::Kernel& k = kernel();
    if (record == nullptr || record->file == nullptr) {
        return false;
    }
    // The system's own opens can be made to fail, like its file and registry operations.
    if (sim::Storage* storage = sim::Storage::current(); storage != nullptr) {
        sim::Storage::Impl* impl = storage->impl();
        std::lock_guard guard(impl->lock);
        if (impl->injectFault(sim::Fault::ShellExecute)) {
            return false;
        }
    }
    if (record->verb != nullptr && !sim::equalNoCase(record->verb, shell::OpenVerb)) {
        k.trace("shell cannot open " + sim::narrow(record->file));
        return false;
    }
    return k.shellExecute(record->file, record->parameters != nullptr ? record->parameters : L"");
}

// ---- hook entries

namespace {

Hook setHook(int type, HookProc procedure, Module module, std::uint32_t thread) {
    (void)module;
    (void)thread;
    sim::Kernel& k = kernel();
    sim::Program* p = k.self();
    if (type != hook::LowLevelKeyboard || procedure == nullptr || p == nullptr ||
        !k.options.hookInstallable) {
        if (p != nullptr) {
            k.trace("hook not installed by " + p->name);
        }
        return nullptr;
    }
    std::uintptr_t handle = k.nextHook;
    k.nextHook += 4;
    k.hooks.insert(k.hooks.begin(), sim::HookRec{handle, p, procedure});
    k.trace("hook installed by " + p->name);
    return reinterpret_cast<Hook>(handle);
}

Result nextHook(Hook hook, int code, WParam message, LParam record) {
    (void)hook;
    (void)code;
    (void)message;
    (void)record;
    // The device calls every hook itself, newest first; passing on means letting it go on.
    return 0;
}

int unhook(Hook hook) {
    sim::Kernel& k = kernel();
    auto handle = reinterpret_cast<std::uintptr_t>(hook);
    auto before = k.hooks.size();
    std::erase_if(k.hooks, [&](const sim::HookRec& h) { return h.handle == handle; });
    if (k.hooks.size() == before) {
        return 0;
    }
    k.trace("hook removed");
    for (sim::PendingKey& key : k.keys) {
        std::erase(key.hooksLeft, handle);
    }
    k.pumpKeys(false);
    return 1;
}

int libraryMarker = 0;

} // namespace

Library loadLibrary(const wchar_t* name) {
    sim::Kernel& k = kernel();
    if (!k.options.hookEntriesAvailable || name == nullptr || !sim::equalNoCase(name, hook::LibraryName)) {
        return nullptr;
    }
    return reinterpret_cast<Library>(&libraryMarker);
}

void* findEntry(Library library, const char* name) {
    if (library != reinterpret_cast<Library>(&libraryMarker) || name == nullptr) {
        return nullptr;
    }
    std::string_view n(name);
    if (n == hook::SetEntryName) {
        return reinterpret_cast<void*>(&setHook);
    }
    if (n == hook::NextEntryName) {
        return reinterpret_cast<void*>(&nextHook);
    }
    if (n == hook::UnhookEntryName) {
        return reinterpret_cast<void*>(&unhook);
    }
    return nullptr;
}

void injectKeyEvent(std::uint8_t keyCode, std::uint8_t scanCode, std::uint32_t flags,
                    std::uint32_t extraInfo) {
    (void)scanCode;
    sim::Kernel& k = kernel();
    bool down = (flags & key::ReleaseFlags) == 0;
    k.trace("inject " + std::to_string(keyCode) + (down ? " down" : " up"));
    k.queueKey(keyCode, down, extraInfo, k.self());
}

std::uint32_t injectInput(std::uint32_t count, const InputRecord* records, int recordSize) {
    sim::Kernel& k = kernel();
    if (records == nullptr || recordSize != hook::InputRecordSize) {
        return 0;
    }
    std::uint32_t done = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const InputRecord& r = records[i];
        if (r.type != hook::InputKeyboard) {
            continue;
        }
        bool down = (r.flags & key::ReleaseFlags) == 0;
        k.trace("inject " + std::to_string(r.keyCode) + (down ? " down" : " up"));
        k.queueKey(r.keyCode, down, r.extraInfo, k.self());
        ++done;
    }
    return done;
}

void playbackBracket(std::uint32_t value) {
    kernel().trace("playback bracket " + std::to_string(value));
}

std::uint32_t tickCount() {
    sim::Kernel& k = kernel();
    return static_cast<std::uint32_t>(k.options.tickStart + k.clock);
}

void sleep(std::uint32_t milliseconds) {
    sim::Kernel& k = kernel();
    sim::Program* p = k.self();
    if (p == nullptr) {
        k.advanceTo(k.clock + milliseconds);
        return;
    }
    p->sleepUntil = k.clock + milliseconds;
    while (k.clock < p->sleepUntil) {
        p->wait = sim::WaitKind::Sleep;
        k.yieldToDriver(*p);
    }
    p->wait = sim::WaitKind::None;
}

} // namespace platform
