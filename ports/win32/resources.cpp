// Texts by number from the language module of the user's language, icons and the picture from the
// program's own resources.
#include "platform/services.h"
#include "ports/win32/port.h"

namespace {

using namespace win32port;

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
    HICON icon =
        static_cast<HICON>(LoadImageW(toInstance(module), MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, 0));
    return reinterpret_cast<Icon>(icon);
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
