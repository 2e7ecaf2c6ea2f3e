// The keyboard hook entries, key injection, time, and the texts of the language module.
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/win32/port.h"

namespace {

using namespace win32port;

// The phone's core library is not on the desktop: its name gives the port's own hook entries.
struct CoreLibrary {
    int unused;
};
CoreLibrary coreLibrary{};

platform::HookProc keyboardProcedure = nullptr;

constexpr DWORD injectedKeysSettleMs = 150;

// A key as the system sees it, and the desktop's record that it came from, for passing the key on.
struct HookCall {
    platform::KeyRecord record;
    LPARAM desktopRecord;
    const HookCall* outer;
};
const HookCall* currentCall = nullptr;

LRESULT CALLBACK keyboardThunk(int code, WPARAM message, LPARAM data) {
    const auto* desktop = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    if (keyboardProcedure == nullptr || desktop == nullptr) {
        return CallNextHookEx(nullptr, code, message, data);
    }
    // The desktop's extra information is 64 bits wide; the phone's, and every value the system injects, 32.
    DWORD flags = desktop->flags & ~static_cast<DWORD>(LLKHF_INJECTED);
    if ((desktop->flags & LLKHF_INJECTED) != 0) {
        flags |= platform::keyRecordInjected;
    }
    HookCall call{{desktop->vkCode, desktop->scanCode, flags, desktop->time,
                   static_cast<std::uint32_t>(desktop->dwExtraInfo)},
                  data,
                  currentCall};
    // On Wine the hook may run again inside an injection that this very call makes.
    currentCall = &call;
    platform::Result result =
        keyboardProcedure(code, message, reinterpret_cast<platform::LParam>(&call.record));
    currentCall = call.outer;
    return result;
}

platform::Hook setHookEntry(int type, platform::HookProc procedure, platform::Module, std::uint32_t thread) {
    if (type != hook::LowLevelKeyboard || procedure == nullptr) {
        return nullptr;
    }
    HHOOK installed = SetWindowsHookExW(WH_KEYBOARD_LL, keyboardThunk, GetModuleHandleW(nullptr), thread);
    if (installed != nullptr) {
        keyboardProcedure = procedure;
    }
    return reinterpret_cast<platform::Hook>(installed);
}

platform::Result nextHookEntry(platform::Hook installed, int code, platform::WParam message,
                               platform::LParam record) {
    LPARAM desktopRecord = record;
    for (const HookCall* call = currentCall; call != nullptr; call = call->outer) {
        if (record == reinterpret_cast<platform::LParam>(&call->record)) {
            desktopRecord = call->desktopRecord;
            break;
        }
    }
    return CallNextHookEx(reinterpret_cast<HHOOK>(installed), code, message, desktopRecord);
}

int unhookEntry(platform::Hook installed) {
    BOOL removed = UnhookWindowsHookEx(reinterpret_cast<HHOOK>(installed));
    if (removed) {
        keyboardProcedure = nullptr;
    }
    return removed;
}

bool isCoreLibrary(platform::Library library) {
    return library == reinterpret_cast<platform::Library>(&coreLibrary);
}

// The language modules sit beside the program as keystrand.<language id in hex>.dll.
constexpr std::uint16_t englishLanguage = 0x0409;

HMODULE loadLanguageModule(std::uint16_t language) {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return nullptr;
    }
    wchar_t* name = path + length;
    while (name > path && name[-1] != L'\\') {
        --name;
    }
    constexpr int nameRoom = 32;
    if (name + nameRoom > path + MAX_PATH) {
        return nullptr;
    }
    wsprintfW(name, L"keystrand.%04x.dll", language);
    return LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

HMODULE chosenLanguageModule = nullptr;
bool languageModuleChosen = false;

bool isProgramModule(platform::Module module) {
    return toInstance(module) == GetModuleHandleW(nullptr);
}

} // namespace

namespace win32port {

HMODULE languageModule() {
    if (!languageModuleChosen) {
        languageModuleChosen = true;
        chosenLanguageModule =
            loadLanguageModule(static_cast<std::uint16_t>(platform::userDefaultLanguage()));
        if (chosenLanguageModule == nullptr) {
            chosenLanguageModule = loadLanguageModule(englishLanguage);
        }
        // A program copied without its modules still has its English texts and soft keys.
        if (chosenLanguageModule == nullptr) {
            chosenLanguageModule = GetModuleHandleW(nullptr);
        }
    }
    return chosenLanguageModule;
}

} // namespace win32port

namespace platform {

Library loadLibrary(const wchar_t* name) {
    if (name != nullptr && lstrcmpiW(name, hook::LibraryName) == 0) {
        return reinterpret_cast<Library>(&coreLibrary);
    }
    return reinterpret_cast<Library>(LoadLibraryW(name));
}

void* findEntry(Library library, const char* name) {
    if (library == nullptr || name == nullptr) {
        return nullptr;
    }
    if (!isCoreLibrary(library)) {
        return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
    }
    if (lstrcmpA(name, hook::SetEntryName) == 0) {
        return reinterpret_cast<void*>(&setHookEntry);
    }
    if (lstrcmpA(name, hook::NextEntryName) == 0) {
        return reinterpret_cast<void*>(&nextHookEntry);
    }
    if (lstrcmpA(name, hook::UnhookEntryName) == 0) {
        return reinterpret_cast<void*>(&unhookEntry);
    }
    return nullptr;
}

void injectKeyEvent(std::uint8_t keyCode, std::uint8_t scanCode, std::uint32_t flags,
                    std::uint32_t extraInfo) {
    keybd_event(keyCode, scanCode, flags, extraInfo);
}

std::uint32_t injectInput(std::uint32_t count, const InputRecord* records, int recordSize) {
    if (records == nullptr || recordSize != hook::InputRecordSize) {
        return 0;
    }
    std::uint32_t injected = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        INPUT input{};
        input.type = records[i].type;
        input.ki.wVk = records[i].keyCode;
        input.ki.wScan = records[i].scanCode;
        input.ki.dwFlags = records[i].flags;
        input.ki.time = records[i].time;
        input.ki.dwExtraInfo = records[i].extraInfo;
        injected += SendInput(1, &input, sizeof(input));
    }
    return injected;
}

// Injected keys wait in the program's queue until it fetches them, and the desktop hands a queued key to
// whichever window has the focus then: the end of a playback, which brings the main window forward next,
// gives the last keys a moment to be fetched where they were aimed. The start needs nothing.
void playbackBracket(std::uint32_t value) {
    if (value == playback::BracketEnd) {
        Sleep(injectedKeysSettleMs);
    }
}

std::uint32_t tickCount() {
    return GetTickCount();
}

void sleep(std::uint32_t milliseconds) {
    Sleep(milliseconds);
}

int loadString(Module module, std::uint32_t id, wchar_t* buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) {
        return 0;
    }
    buffer[0] = 0;
    // The program's own texts are asked for from the language module of the user's language.
    HMODULE source = isProgramModule(module) ? languageModule() : toInstance(module);
    if (source == nullptr) {
        return 0;
    }
    return LoadStringW(source, id, buffer, capacity);
}

Icon loadIcon(Module module, std::uint32_t id) {
    // At the icon's own size: the state icons are 16 x 16 and are drawn so.
    return reinterpret_cast<Icon>(LoadImageW(toInstance(module), MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, 0));
}

Bitmap loadBitmap(Module module, std::uint32_t id) {
    return reinterpret_cast<Bitmap>(LoadBitmapW(toInstance(module), MAKEINTRESOURCEW(id)));
}

void destroyIcon(Icon icon) {
    DestroyIcon(reinterpret_cast<HICON>(icon));
}

std::uint32_t userDefaultLanguage() {
    return GetUserDefaultUILanguage();
}

} // namespace platform
