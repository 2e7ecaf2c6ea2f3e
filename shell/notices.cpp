#include "shell/notices.h"

#include "platform/services.h"
#include "shell/app_state.h"
#include "shell/wide_text.h"

int loadText(std::uint32_t id) {
    return platform::loadString(appState.stringModule, id, appState.textBuffer, textBufferCapacity);
}

NoticeText composeNotice(std::uint32_t id, const wchar_t* path) {
    NoticeText notice{};
    platform::loadString(appState.stringModule, id, notice.text, textBufferCapacity);
    if (path != nullptr) {
        appendTextCut(notice.text, textBufferCapacity, path);
    }
    return notice;
}

int showMessage(platform::Window owner, const wchar_t* text, std::uint32_t style) {
    ++appState.noticesOpen;
    int answer = platform::messageBox(owner, text, appState.appTitle, style);
    --appState.noticesOpen;
    return answer;
}
