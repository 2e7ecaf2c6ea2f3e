#include "app/state_icon.h"

#include "library/places.h"
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "playback/playback.h"
#include "shell/app_state.h"
#include "shell/main_screen.h"
#include "shell/notices.h"
#include "shell/wide_text.h"

namespace {

constexpr std::size_t keyNameCapacity = 32;
constexpr std::uint32_t msPerSecond = 1000;

// A wait for the first key of a second or less is no wait worth telling.
void composePlayingTip(wchar_t* tip, std::size_t capacity, const wchar_t* stopKey) {
    wchar_t name[file::PathCapacity];
    macroNameOf(appState.playback.macroPath, name, file::PathCapacity);
    PlaybackProgress progress = playbackProgress();
    if (progress.waitsForProgram) {
        loadText(text::TipPlaybackWaitsForProgram);
        formatText(tip, capacity, appState.textBuffer, {name, stopKey});
        return;
    }
    if (progress.beforeFirstKey && progress.msToFirstKey > msPerSecond) {
        auto seconds = static_cast<std::int32_t>((progress.msToFirstKey + msPerSecond - 1) / msPerSecond);
        loadText(text::TipPlaybackWaits);
        formatText(tip, capacity, appState.textBuffer, {name, seconds, stopKey});
        return;
    }
    loadText(text::TipPlaying);
    formatText(tip, capacity, appState.textBuffer, {name, stopKey});
}

} // namespace

void composeStateTip(wchar_t* tip, std::size_t capacity) {
    wchar_t stopKey[keyNameCapacity];
    platform::keyName(key::End, stopKey, static_cast<int>(keyNameCapacity));
    tip[0] = 0;
    switch (appState.state) {
    case Idle: loadText(text::TipIdle); break;
    case ChoosingTarget: loadText(text::TipChoosingTarget); break;
    case Recording:
        loadText(text::TipRecording);
        formatText(tip, capacity, appState.textBuffer, {stopKey});
        return;
    case Playing: composePlayingTip(tip, capacity, stopKey); return;
    }
    appendTextCut(tip, capacity, appState.textBuffer);
}

void showStateIcon() {
    platform::Icon icon = appState.stateIcons[stateIconIndex(appState.state)];
    drawStateIcon(icon);
    wchar_t tip[textBufferCapacity];
    composeStateTip(tip, textBufferCapacity);
    platform::showStateIcon(icon, tip);
}
