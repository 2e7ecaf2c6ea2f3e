#include "app/startup.h"

#include "app/main_window.h"
#include "library/settings.h"
#include "platform/layout.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "shell/app_state.h"
#include "shell/memory.h"
#include "shell/notices.h"
#include "shell/wide_text.h"

namespace {

bool isChineseLanguage(std::uint16_t languageId) {
    switch (languageId) {
    case language::ChineseTaiwan:
    case language::ChinesePrc:
    case language::ChineseHongKong:
    case language::ChineseSingapore:
    case language::ChineseMacao: return true;
    default: return false;
    }
}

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

// Another instance is running: bring it to the front and, for a macro path, ask it to play.
bool handOverToRunningInstance() {
    platform::Window running = platform::findWindow(appState.appTitle, appState.appTitle);
    if (running == nullptr) {
        return false;
    }
    platform::setForegroundWindow(running);
    if (appState.autoPlayAndExit) {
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
    if (commandLine != nullptr && commandLine[0] != 0) {
        // Written before the running instance is looked for: it reads the path from here when told to play.
        writeSetting(commandLine, registry::KeyPath, registry::MacroFileValue);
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
    if (handOverToRunningInstance()) {
        return abandonStartup();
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
    appState.chineseUi = isChineseLanguage(languageId);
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
