// The phone shell: soft-key menu bars, full-screen dialogs, the Back key, "open", special folders and
// shortcuts.
#include "ports/sim/phone/kernel.h"
#include "ports/sim/phone/storage_impl.h"

namespace {

constexpr int startMenuFolder = 11;
constexpr int appDataFolder = 26;

const wchar_t* specialFolder(int folder) {
    switch (folder) {
    case startMenuFolder: return L"\\Windows\\Start Menu";
    case appDataFolder: return L"\\Application Data";
    default: return nullptr;
    }
}

} // namespace

namespace platform {

using sim::kernel;
using sim::Win;

bool shellCreateMenuBar(MenuBarRecord* record) {
    sim::Kernel& k = kernel();
    if (record == nullptr) {
        return false;
    }
    Win* owner = k.windowManager.win(record->owner);
    if (owner == nullptr || !sim::layoutOf(record->menuBarId).found) {
        return false;
    }
    Win* bar = k.windowManager.makeWindow(sim::menuBarClass, L"", style::Visible, nullptr, nullptr);
    bar->proc = k.windowManager.deviceClasses.at(sim::stor::folded(sim::menuBarClass)).procedure;
    bar->owner = owner;
    bar->data = sim::MenuBarData{record->menuBarId};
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
    Win* dialog = k.windowManager.win(record->dialog);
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
    Win* target = k.windowManager.focus();
    if (target != nullptr && sim::dataOf<sim::EditData>(target) != nullptr) {
        k.windowManager.send(target, msg::Char, 8, 1);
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
    bool keepProcess = (record->mask & shell::KeepProcess) != 0;
    if (keepProcess) {
        record->process = nullptr;
    }
    // The system's own opens can be made to fail, like its file and registry operations.
    if (sim::Storage* storage = sim::Storage::current(); storage != nullptr) {
        sim::Storage::Impl* impl = storage->impl();
        std::lock_guard guard(impl->lock);
        if (impl->injectFault(sim::Fault::ShellExecute)) {
            return false;
        }
    }
    bool started = false;
    if (record->verb != nullptr && !sim::equalNoCase(record->verb, shell::OpenVerb)) {
        k.trace("shell cannot open " + sim::narrow(record->file));
    } else {
        started = k.shell.shellExecute(record->file, record->parameters != nullptr ? record->parameters : L"",
                                       keepProcess ? &record->process : nullptr);
    }
    // The PC's shell may take a while to launch, and the port gives the system up meanwhile.
    if (k.options.hookInShellLaunch) {
        k.keyboard.systemGivenUp();
    }
    return started;
}

// ---- special folders and shortcuts

bool specialFolderPath(Window, wchar_t* buffer, int folder, bool create) {
    if (buffer == nullptr) {
        return false;
    }
    buffer[0] = 0;
    const wchar_t* path = specialFolder(folder);
    sim::Storage* storage = sim::Storage::current();
    if (path == nullptr || storage == nullptr) {
        return false;
    }
    {
        std::lock_guard guard(storage->impl()->lock);
        if (storage->impl()->injectFault(sim::Fault::SpecialFolder)) {
            return false;
        }
    }
    std::wstring_view text(path);
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    if (create && !storage->isFolder(text)) {
        std::wstring prefix;
        std::size_t at = 1;
        while (at <= text.size()) {
            std::size_t end = text.find(L'\\', at);
            prefix = std::wstring(text.substr(0, end));
            if (!storage->isFolder(prefix)) {
                createFolder(prefix.c_str());
            }
            if (end == std::wstring_view::npos) {
                break;
            }
            at = end + 1;
        }
    }
    return true;
}

bool createShortcut(const wchar_t* shortcutPath, const wchar_t* target) {
    sim::Storage* storage = sim::Storage::current();
    if (storage == nullptr || shortcutPath == nullptr || target == nullptr) {
        sim::stor::setLastError(sim::stor::error::InvalidParameter);
        return false;
    }
    sim::Storage::Impl* impl = storage->impl();
    std::lock_guard guard(impl->lock);
    if (impl->injectFault(sim::Fault::ShortcutCreate)) {
        sim::stor::setLastError(sim::stor::error::AccessDenied);
        return false;
    }
    sim::stor::Resolved resolved = sim::stor::resolvePath(impl->root, shortcutPath);
    if (resolved.error != 0 || resolved.isFolder || resolved.parts.empty() ||
        (!resolved.exists && !resolved.parentIsFolder)) {
        sim::stor::setLastError(resolved.error != 0 ? resolved.error : sim::stor::error::PathNotFound);
        return false;
    }
    std::vector<std::uint8_t> bytes = sim::stor::shortcutBytes(target);
    // A full disk leaves no shortcut behind: the old one, if any, stays as it was.
    std::optional<std::uint64_t> room;
    if (impl->diskSpace) {
        // The file it replaces gives its room back.
        std::error_code ec;
        std::uint64_t replaced = resolved.exists ? std::filesystem::file_size(resolved.host, ec) : 0;
        std::uint64_t used = sim::stor::bytesOfFiles(impl->root) - (ec ? 0 : replaced);
        room = *impl->diskSpace > used ? *impl->diskSpace - used : 0;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!sim::stor::writeThenReplace(resolved.host, impl->root / sim::stor::shortcutTemporary, text, room)) {
        sim::stor::setLastError(room && *room < bytes.size() ? sim::stor::error::DiskFull
                                                             : sim::stor::error::AccessDenied);
        return false;
    }
    impl->trace("shortcut created " + sim::toUtf8(shortcutPath));
    sim::stor::setLastError(sim::stor::error::None);
    return true;
}

bool readShortcut(const wchar_t* shortcutPath, wchar_t* target) {
    sim::Storage* storage = sim::Storage::current();
    if (storage == nullptr || shortcutPath == nullptr || target == nullptr) {
        return false;
    }
    std::optional<std::wstring> text = storage->readShortcut(shortcutPath);
    if (!text) {
        return false;
    }
    // The shell opens a quoted target as the path inside the quotes.
    std::wstring_view path(*text);
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') {
        path = path.substr(1, path.size() - 2);
    }
    if (path.size() >= static_cast<std::size_t>(file::PathCapacity)) {
        return false;
    }
    std::copy(path.begin(), path.end(), target);
    target[path.size()] = 0;
    return true;
}

bool associatedProgram(const wchar_t* path, wchar_t* program) {
    if (path == nullptr || program == nullptr) {
        return false;
    }
    std::optional<std::wstring> found = kernel().shell.associatedProgram(path);
    if (!found || found->empty() || found->size() >= static_cast<std::size_t>(file::PathCapacity)) {
        return false;
    }
    std::copy(found->begin(), found->end(), program);
    program[found->size()] = 0;
    return true;
}

// Where the phone installs Keystrand; its shortcut and the macro files' association start it from there.
bool programPath(wchar_t* buffer) {
    constexpr std::wstring_view installed = L"\\Program Files\\Keystrand\\keystrand.exe";
    if (buffer == nullptr) {
        return false;
    }
    std::copy(installed.begin(), installed.end(), buffer);
    buffer[installed.size()] = 0;
    return true;
}

// Every program that runs the system's code is Keystrand; the file is it when it starts Keystrand.
bool isThisProgram(const wchar_t* path) {
    sim::Kernel& k = kernel();
    if (path == nullptr || k.scheduler.self() == nullptr) {
        return false;
    }
    std::optional<std::wstring> program = k.shell.programOf(path);
    return program.has_value() && *program == sim::keystrandProgram;
}

} // namespace platform
