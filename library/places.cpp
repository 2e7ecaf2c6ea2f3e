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

// A special folder's path. A failed lookup, or an empty answer, forms nothing: "\Keystrand" or "\Demo.lnk"
// at the root is no place of ours.
PathOutcome formSpecialFolder(Window owner, wchar_t* path, int folder) {
    if (!platform::specialFolderPath(owner, path, folder, false) || path[0] == 0) {
        path[0] = 0;
        return PathOutcome::NoSpecialFolder;
    }
    return PathOutcome::Formed;
}

PathOutcome fitted(bool fits) {
    return fits ? PathOutcome::Formed : PathOutcome::TooLong;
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

PathOutcome formListingRoot(Window owner, wchar_t* root, ListLocation location) {
    switch (location) {
    case StartMenu: return formSpecialFolder(owner, root, shell::StartMenuFolder);
    case WindowsFolder: return fitted(formatText(root, pathCapacity, place::WindowsFolderPath, {}));
    case MacroFolder: return formMacroFolderPath(owner, root);
    }
    return PathOutcome::TooLong;
}

bool formSearchPattern(wchar_t* pattern, const wchar_t* folder, ListLocation location) {
    return formatText(pattern, pathCapacity, searchPattern, {folder, suffixFor(location)});
}

bool formEntryPath(wchar_t* path, const wchar_t* folder, const wchar_t* name) {
    return formatText(path, pathCapacity, joinPattern, {folder, name});
}

bool formProgramPath(Window owner, wchar_t* path, ListLocation location, const wchar_t* entry) {
    return formListingRoot(owner, path, location) == PathOutcome::Formed &&
           appendToPath(path, namePart, entry);
}

PathOutcome formMacroFolderPath(Window owner, wchar_t* path) {
    PathOutcome folder = formSpecialFolder(owner, path, shell::AppDataFolder);
    if (folder != PathOutcome::Formed) {
        return folder;
    }
    return fitted(appendToPath(path, macroFolderTail));
}

PathOutcome formMacroFilePath(Window owner, wchar_t* path, const wchar_t* fileName) {
    PathOutcome folder = formMacroFolderPath(owner, path);
    if (folder != PathOutcome::Formed) {
        return folder;
    }
    return fitted(appendToPath(path, namePart, fileName));
}

PathOutcome formNamedMacroPath(Window owner, wchar_t* path, const wchar_t* name) {
    PathOutcome file = formMacroFilePath(owner, path, name);
    if (file != PathOutcome::Formed) {
        return file;
    }
    return fitted(appendToPath(path, place::MacroSuffix));
}

PathOutcome formShortcutPath(Window owner, wchar_t* path, const wchar_t* name) {
    PathOutcome folder = formSpecialFolder(owner, path, shell::StartMenuFolder);
    if (folder != PathOutcome::Formed) {
        return folder;
    }
    return fitted(appendToPath(path, namePart, name) && appendToPath(path, place::ShortcutSuffix));
}

PathOutcome formShortcutPathOfFile(Window owner, wchar_t* path, const wchar_t* fileName) {
    PathOutcome folder = formSpecialFolder(owner, path, shell::StartMenuFolder);
    if (folder != PathOutcome::Formed) {
        return folder;
    }
    if (!appendToPath(path, namePart, fileName)) {
        return PathOutcome::TooLong;
    }
    // The folder search matches names whatever their case.
    if (textEndsWithIgnoringCase(path, place::MacroSuffix)) {
        path[textLength(path) - textLength(place::MacroSuffix)] = 0;
    }
    return fitted(appendToPath(path, place::ShortcutSuffix));
}

void macroNameOf(const wchar_t* path, wchar_t* name, std::size_t capacity) {
    const wchar_t* last = path;
    for (const wchar_t* at = path; *at != 0; ++at) {
        if (*at == L'\\') {
            last = at + 1;
        }
    }
    name[0] = 0;
    appendTextCut(name, capacity, last);
    if (textEndsWithIgnoringCase(name, place::MacroSuffix)) {
        name[textLength(name) - textLength(place::MacroSuffix)] = 0;
    }
}

bool formShortcutTarget(wchar_t* target, std::size_t capacity, const wchar_t* macroPath) {
    return formatText(target, capacity, quotedPattern, {macroPath});
}

namespace {

// What a search for path finds there; false when nothing is there.
bool findEntry(const wchar_t* path, platform::FindData& found) {
    platform::FileSearch search = platform::findFirstFile(path, &found);
    if (search == nullptr) {
        return false;
    }
    platform::findClose(search);
    return true;
}

} // namespace

bool pathExists(const wchar_t* path) {
    platform::FindData found{};
    return findEntry(path, found);
}

bool folderExists(const wchar_t* path) {
    platform::FindData found{};
    return findEntry(path, found) && (found.attributes & file::DirectoryAttribute) != 0;
}

bool shortcutOpens(const wchar_t* shortcutPath, const wchar_t* path) {
    wchar_t target[file::PathCapacity];
    return platform::readShortcut(shortcutPath, target) && textEqualsIgnoringCase(target, path);
}

ShortcutChain followShortcuts(const wchar_t* path, wchar_t* end) {
    end[0] = 0;
    std::size_t length = textLength(path);
    if (length >= 2 && path[0] == L'"' && path[length - 1] == L'"') {
        ++path;
        length -= 2;
    }
    if (length >= pathCapacity) {
        return ShortcutChain::NoShortcut;
    }
    for (std::size_t i = 0; i < length; ++i) {
        end[i] = path[i];
    }
    end[length] = 0;
    if (!textEndsWithIgnoringCase(end, place::ShortcutSuffix)) {
        return ShortcutChain::NoShortcut;
    }
    wchar_t current[pathCapacity];
    formatText(current, pathCapacity, L"%s", {end});
    for (int hop = 0; hop < place::ShortcutHopLimit; ++hop) {
        wchar_t next[pathCapacity];
        if (!platform::readShortcut(current, next)) {
            return ShortcutChain::Broken;
        }
        formatText(current, pathCapacity, L"%s", {next});
        if (!textEndsWithIgnoringCase(current, place::ShortcutSuffix)) {
            formatText(end, pathCapacity, L"%s", {current});
            return ShortcutChain::Followed;
        }
    }
    return ShortcutChain::Broken;
}
