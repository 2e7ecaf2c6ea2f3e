#include "keyboard/launch.h"

#include "library/places.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "shell/app_state.h"
#include "shell/wide_text.h"

namespace {

constexpr wchar_t quote = L'"';

// The shell opens a quoted path as the path inside the quotes.
bool copyUnquoted(wchar_t* out, const wchar_t* path) {
    std::size_t length = textLength(path);
    if (length >= 2 && path[0] == quote && path[length - 1] == quote) {
        ++path;
        length -= 2;
    }
    if (length >= static_cast<std::size_t>(file::PathCapacity)) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        out[i] = path[i];
    }
    out[length] = 0;
    return true;
}

} // namespace

bool launchProgram(const wchar_t* path, platform::LaunchWatch* watch) {
    if (watch != nullptr) {
        *watch = nullptr;
    }
    // An empty path names nothing; the shell would only complain about it. A folder is no program: the
    // shell would open a folder view, and keys would go there.
    if (path == nullptr || path[0] == 0 || folderExists(path)) {
        return false;
    }
    platform::ExecuteRecord record{};
    record.size = shell::ExecuteRecordSize;
    record.owner = appState.mainWindow;
    record.verb = shell::OpenVerb;
    record.file = path;
    record.show = show::Normal;
    if (watch != nullptr) {
        record.mask = shell::KeepProcess;
    }
    // A window that comes to the front after the launch is told from the one in front now.
    platform::Window frontBefore = platform::foregroundWindow();
    if (!platform::shellExecute(&record)) {
        return false;
    }
    if (watch != nullptr) {
        *watch = platform::watchLaunch(&record, frontBefore);
    }
    return true;
}

bool targetOpensKeystrand(const wchar_t* path) {
    wchar_t own[file::PathCapacity];
    bool knowsOwn = platform::programPath(own);
    wchar_t current[file::PathCapacity];
    if (!copyUnquoted(current, path)) {
        return false;
    }
    // A document opens the program of its type, counted as a shortcut is.
    for (int hop = 0; hop <= place::ShortcutHopLimit; ++hop) {
        if (textEndsWithIgnoringCase(current, place::MacroSuffix) ||
            (knowsOwn && textEqualsIgnoringCase(current, own)) || platform::isThisProgram(current)) {
            return true;
        }
        // A shortcut opens its target; any other file opens the program that its type is associated with,
        // which is Keystrand for a document of a type registered to it.
        wchar_t next[file::PathCapacity];
        bool followed = textEndsWithIgnoringCase(current, place::ShortcutSuffix)
                            ? platform::readShortcut(current, next)
                            : platform::associatedProgram(current, next);
        if (!followed || !copyUnquoted(current, next)) {
            return false;
        }
    }
    // Still a shortcut or a document after the last hop: a chain that long, or a loop, never reaches a
    // program.
    return true;
}

TargetLaunch launchMacroTarget(const wchar_t* path, platform::LaunchWatch* watch) {
    *watch = nullptr;
    if (path == nullptr || path[0] == 0) {
        return TargetLaunch::NoTarget;
    }
    if (targetOpensKeystrand(path)) {
        return TargetLaunch::OpensKeystrand;
    }
    if (!launchProgram(path, watch)) {
        return TargetLaunch::DidNotStart;
    }
    return *watch != nullptr ? TargetLaunch::Started : TargetLaunch::CannotWatch;
}
