#include "app/startup.h"

#include "app/main_window.h"
#include "library/places.h"
#include "library/settings.h"
#include "platform/ids.h"
#include "platform/layout.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "shell/app_state.h"
#include "shell/memory.h"
#include "shell/notices.h"
#include "shell/wide_text.h"

namespace {

// What a copy-data message of a start carries, and the answer of an instance that took it.
constexpr std::uintptr_t macroPathTag = 0x4B53'0001;
constexpr platform::Result pathTaken = 1;

// A failed start releases what it took, so that nothing is left behind.
int abandonStartup() {
    platform::release(appState.appTitle);
    appState.appTitle = nullptr;
    platform::release(appState.textBuffer);
    appState.textBuffer = nullptr;
    return 0;
}

bool takeAppTitle() {
    int length = loadText(text::AppTitle);
    // A missing title would leave the class, the window and the instance lookup without a name.
    const wchar_t* title = length > 0 ? appState.textBuffer : fallbackAppTitle;
    appState.appTitle = duplicateText(title);
    return appState.appTitle != nullptr;
}

// The macro that the command line names. A shortcut (the shell may give a Start Menu entry itself) is
// followed to what it opens, which is stored as the macro to play; one that leads nowhere is not stored,
// and its Play says that it could not be read. Anything else is stored as given. The path is stored before
// the running instance is looked for, so that the setting names the latest start's macro.
const wchar_t* takeCommandLinePath(const wchar_t* commandLine, wchar_t* followed) {
    switch (followShortcuts(commandLine, followed)) {
    case ShortcutChain::NoShortcut: break;
    case ShortcutChain::Followed:
        writeSetting(followed, registry::KeyPath, registry::MacroFileValue);
        return followed;
    case ShortcutChain::Broken: return followed;
    }
    writeSetting(commandLine, registry::KeyPath, registry::MacroFileValue);
    return commandLine;
}

// The path travels with the request: two starts close together each play their own macro, in order.
bool handPathTo(platform::Window running, const wchar_t* path) {
    std::size_t bytes = (textLength(path) + 1) * sizeof(wchar_t);
    if (bytes > static_cast<std::size_t>(file::PathCapacity) * sizeof(wchar_t)) {
        return false;
    }
    platform::CopyDataRecord record{macroPathTag, static_cast<std::uint32_t>(bytes), path};
    return platform::sendMessage(running, msg::CopyData, 0, reinterpret_cast<platform::LParam>(&record)) ==
           pathTaken;
}

// Another instance is running: bring it to the front, or hand it the macro's path to play. A path goes to
// it without a switch to its window, which would take the front from the program that its keys go to if
// it is playing; this start only lets it take the front, for the macro's program.
bool handOverToRunningInstance(const wchar_t* macroPath) {
    platform::Window running = platform::findWindow(appState.appTitle, appState.appTitle);
    if (running == nullptr) {
        return false;
    }
    if (macroPath == nullptr) {
        platform::setForegroundWindow(running);
        return true;
    }
    platform::allowForeground(running);
    // One that cannot take the path (its queue full) plays the stored one.
    if (!handPathTo(running, macroPath)) {
        platform::postMessage(running, msg::Command, cmd::Play, cmd::PlayStoredFile);
    }
    return true;
}

int runMessageLoop() {
    platform::Message message{};
    while (platform::getMessage(&message) == 1) {
        platform::translateMessage(&message);
        platform::dispatchMessage(&message);
    }
    return static_cast<int>(message.first);
}

} // namespace

int runApplication(platform::Module instance, platform::Module previousInstance, const wchar_t* commandLine,
                   int showCommand) {
    wchar_t followed[file::PathCapacity];
    const wchar_t* macroPath = nullptr;
    if (commandLine != nullptr && commandLine[0] != 0) {
        macroPath = takeCommandLinePath(commandLine, followed);
        appState.autoPlayAndExit = true;
    }
    appState.textBuffer = newText(textBufferCapacity);
    if (appState.textBuffer == nullptr) {
        return 0;
    }
    appState.instance = instance;
    detectUiLanguage();
    if (!takeAppTitle()) {
        return abandonStartup();
    }
    if (handOverToRunningInstance(macroPath)) {
        return abandonStartup();
    }
    // The Play that the main window posts itself takes it, as it takes a path handed over later.
    if (macroPath != nullptr) {
        queueHandedOverPath(macroPath);
    }
    appState.wideScreen = platform::screenMetric(metric::ScreenWidth) == screen::WideWidth;
    if (previousInstance == nullptr && registerMainWindowClass(instance) == 0) {
        return abandonStartup();
    }
    if (!createMainWindow(instance, showCommand)) {
        return abandonStartup();
    }
    return runMessageLoop();
}

void detectUiLanguage() {
    auto languageId = static_cast<std::uint16_t>(platform::userDefaultLanguage() & 0xFFFF);
    appState.chineseUi = language::isChinese(languageId);
    appState.stringModule = appState.instance;
}

std::uint16_t registerMainWindowClass(platform::Module instance) {
    platform::WindowClass windowClass{};
    windowClass.style = style::MainClass;
    windowClass.procedure = mainWindowProc;
    windowClass.instance = instance;
    windowClass.background = platform::stockBrush(draw::WhiteBrush);
    windowClass.className = appState.appTitle;
    return platform::registerClass(&windowClass);
}

bool createMainWindow(platform::Module instance, int showCommand) {
    appState.mainWindow =
        platform::createWindow(0, appState.appTitle, appState.appTitle, style::MainWindow, useDefault,
                               useDefault, useDefault, useDefault, nullptr, 0, instance, nullptr);
    if (appState.mainWindow == nullptr) {
        return false;
    }
    platform::showWindow(appState.mainWindow, showCommand);
    platform::updateWindow(appState.mainWindow);
    return true;
}

platform::Result receiveHandedOverPath(platform::LParam second) {
    const auto* record = reinterpret_cast<const platform::CopyDataRecord*>(second);
    if (record == nullptr || record->tag != macroPathTag || record->data == nullptr ||
        record->bytes % sizeof(wchar_t) != 0 || record->bytes == 0 ||
        record->bytes > static_cast<std::uint32_t>(file::PathCapacity) * sizeof(wchar_t)) {
        return 0;
    }
    // Only a whole path, ending where the record says, is taken.
    const auto* path = static_cast<const wchar_t*>(record->data);
    if (path[record->bytes / sizeof(wchar_t) - 1] != 0 || !queueHandedOverPath(path)) {
        return 0;
    }
    platform::postMessage(appState.mainWindow, msg::Command, cmd::Play, cmd::PlayStoredFile);
    return pathTaken;
}
