#include "shell/notices.h"

#include "platform/services.h"
#include "shell/app_state.h"

int loadText(std::uint32_t id) {
    return platform::loadString(appState.stringModule, id, appState.textBuffer, textBufferCapacity);
}

int showMessage(platform::Window owner, const wchar_t* text, std::uint32_t style) {
    ++appState.noticesOpen;
    int answer = platform::messageBox(owner, text, appState.appTitle, style);
    --appState.noticesOpen;
    return answer;
}
