#include "library/places.h"

#include "platform/numbers.h"
#include "platform/services.h"
#include "shell/wide_text.h"

namespace {

using platform::Window;

constexpr std::size_t pathCapacity = file::PathCapacity;
constexpr const wchar_t* macroFolderTail = L"\\Keystrand";
constexpr const wchar_t* namePart = L"\\%s";
constexpr const wchar_t* searchPattern = L"%s\\*%s";
constexpr const wchar_t* joinPattern = L"%s\\%s";
constexpr const wchar_t* quotedPattern = L"\"%s\"";

// A special folder's path; a failed lookup leaves it empty, as the phone's own programs do.
void formSpecialFolder(Window owner, wchar_t* path, int folder) {
    if (!platform::specialFolderPath(owner, path, folder, false)) {
        path[0] = 0;
    }
}

// Appends pattern formatted with text to the path in place.
bool appendToPath(wchar_t* path, const wchar_t* pattern, const wchar_t* text = nullptr) {
    std::size_t length = textLength(path);
    return formatText(path + length, pathCapacity - length, pattern, {text});
}

const wchar_t* suffixFor(ListLocation location) {
    switch (location) {
    case StartMenu: return place::StartMenuSuffix;
    case WindowsFolder: return place::WindowsSuffix;
    case MacroFolder: return place::MacroSuffix;
    }
    return place::MacroSuffix;
}

} // namespace

bool formListingRoot(Window owner, wchar_t* root, ListLocation location) {
    switch (location) {
    case StartMenu: formSpecialFolder(owner, root, shell::StartMenuFolder); return true;
    case WindowsFolder: return formatText(root, pathCapacity, place::WindowsFolderPath, {});
    case MacroFolder: return formMacroFolderPath(owner, root);
    }
    return false;
}

bool formSearchPattern(wchar_t* pattern, const wchar_t* folder, ListLocation location) {
    return formatText(pattern, pathCapacity, searchPattern, {folder, suffixFor(location)});
}

bool formEntryPath(wchar_t* path, const wchar_t* folder, const wchar_t* name) {
    return formatText(path, pathCapacity, joinPattern, {folder, name});
}

bool formProgramPath(Window owner, wchar_t* path, ListLocation location, const wchar_t* entry) {
    return formListingRoot(owner, path, location) && appendToPath(path, namePart, entry);
}

bool formMacroFolderPath(Window owner, wchar_t* path) {
    formSpecialFolder(owner, path, shell::AppDataFolder);
    return appendToPath(path, macroFolderTail);
}

bool formMacroFilePath(Window owner, wchar_t* path, const wchar_t* fileName) {
    return formMacroFolderPath(owner, path) && appendToPath(path, namePart, fileName);
}

bool formNamedMacroPath(Window owner, wchar_t* path, const wchar_t* name) {
    return formMacroFilePath(owner, path, name) && appendToPath(path, place::MacroSuffix);
}

bool formShortcutPath(Window owner, wchar_t* path, const wchar_t* name) {
    formSpecialFolder(owner, path, shell::StartMenuFolder);
    return appendToPath(path, namePart, name) && appendToPath(path, place::ShortcutSuffix);
}

bool formShortcutPathOfFile(Window owner, wchar_t* path, const wchar_t* fileName) {
    formSpecialFolder(owner, path, shell::StartMenuFolder);
    if (!appendToPath(path, namePart, fileName)) {
        return false;
    }
    // The folder search matches names whatever their case.
    if (textEndsWithIgnoringCase(path, place::MacroSuffix)) {
        path[textLength(path) - textLength(place::MacroSuffix)] = 0;
    }
    return appendToPath(path, place::ShortcutSuffix);
}

bool formShortcutTarget(wchar_t* target, std::size_t capacity, const wchar_t* macroPath) {
    return formatText(target, capacity, quotedPattern, {macroPath});
}

bool pathExists(const wchar_t* path) {
    platform::FindData found{};
    platform::FileSearch search = platform::findFirstFile(path, &found);
    if (search == nullptr) {
        return false;
    }
    platform::findClose(search);
    return true;
}

bool shortcutOpens(const wchar_t* shortcutPath, const wchar_t* path) {
    wchar_t target[file::PathCapacity];
    return platform::readShortcut(shortcutPath, target) && textEqualsIgnoringCase(target, path);
}
