// What the settings value, the command line and the hook's key stream fuzz targets do with one input,
// shared by the libFuzzer targets and by the test that replays their seeds and past findings. Each aborts
// on a broken rule; the sanitizers catch the rest.
#pragma once

#include "keyboard/hook.h"
#include "library/macro_file.h"
#include "library/settings.h"
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/device.h"
#include "ports/sim/storage.h"
#include "shell/app_state.h"
#include "shell/memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_targets {

inline const wchar_t* const settingsKey = L"HKCU\\Software\\Wendmoor\\Keystrand";

inline void require(bool holds, int line = __builtin_LINE()) {
    if (!holds) {
        std::fprintf(stderr, "broken rule at reliability_targets.h:%d\n", line);
        std::abort();
    }
}

// The value "MacroFile" as another program may have stored it: any type, any bytes, any size, with or
// without a terminator. readSetting gives a terminated text inside its block, or nothing, and leaks nothing.
inline void settingsValue(sim::Device& device, const std::uint8_t* data, std::size_t size) {
    std::uint32_t type = size > 0 ? data[0] % 12 : registry::StringType;
    std::vector<std::uint8_t> bytes(data + (size > 0 ? 1 : 0), data + size);
    device.storage().setValue(settingsKey, registry::MacroFileValue, type, bytes);
    std::size_t blocksBefore = device.heap().stats().blocksInUse;
    wchar_t* text = readSetting(registry::KeyPath, registry::MacroFileValue);
    if (text != nullptr) {
        std::size_t length = std::wcslen(text); // the sanitizer stops a read past the block
        require(length <= bytes.size());
        MacroRecord loaded{};
        loadMacro(nullptr, text, false, loaded);
        loadMacro(nullptr, text, true, loaded);
        releaseEvents(loaded);
        releaseStrokes(loaded);
        platform::release(text);
    }
    require(device.heap().stats().blocksInUse == blocksBefore);
}

// A command line of any text: Keystrand starts with it, stores it, plays it or not, and a program that
// stays open closes on Exit. Nothing is left allocated once every program has ended.
inline void commandLine(sim::Device& device, const std::uint8_t* data, std::size_t size) {
    std::wstring line;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        auto unit = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        line.push_back(unit == 0 ? L' ' : unit);
    }
    int program = device.startKeystrand(line);
    device.wait(1500);
    // A notice (a target that cannot start, a path that holds no keys) waits for its OK, as a user would
    // give it; the run ends a second after it.
    for (int i = 0; i < 4 && device.pendingMessageBox(); ++i) {
        device.queueAnswer(msgbox::AnswerOk);
        device.wait(1100);
    }
    if (device.isRunning(program)) {
        device.runOn(program, [] { platform::postMessage(appState.mainWindow, msg::Close, 0, 0); });
        device.wait(1100); // past the second that an automatic close waits before closing
    }
    require(!device.isRunning(program));
    require(device.exitCode(program) == 0);
    require(device.heap().stats().bytesInUse == 0);
}

// A stream of hook calls into a running Keystrand (program; started when it is not running) after one byte
// for the start tick, 13 bytes a call: hook code (its top bit makes the key End), message, key code, scan
// code, extra information and flags. The hook passes on every key but End, and Keystrand's own End (one
// that carries its injection mark) too, and the recording's list always ends with its end record.
inline void hookStream(sim::Device& device, int& program, const std::uint8_t* data, std::size_t size) {
    if (program < 0 || !device.isRunning(program)) {
        program = device.startKeystrand(L"");
    }
    device.runOn(program, [&] {
        AppState kept = appState;
        // A recording as a confirmed picker leaves it; a finish command would go nowhere.
        appState.mainWindow = nullptr;
        appState.recording.macro = MacroRecord{};
        appState.recording.macro.eventList = newRecord<MacroEvent>();
        appState.state = Recording;
        appState.recording.captureStopped = false;
        appState.recording.keysCaptured = false;
        appState.recording.recordStartTick = size > 0 ? data[0] * 0x01010101u : 0;
        for (std::size_t at = 1; at + 13 <= size; at += 13) {
            const std::uint8_t* call = data + at;
            int codes[] = {hook::Action, 1, 2, -1};
            int code = codes[call[0] & 3];
            std::uint32_t messages[] = {msg::KeyDown, msg::KeyUp, 260, 261, call[1]};
            platform::WParam message = messages[call[1] % 5];
            platform::KeyRecord record{};
            std::memcpy(&record.keyCode, call + 2, 4);
            if ((call[0] & 0x80) != 0) {
                record.keyCode = key::End;
            }
            record.scanCode = call[6] | (call[7] << 8);
            std::memcpy(&record.extraInfo, call + 8, 4);
            record.flags = call[12];
            platform::Result result =
                keyboardHookProc(code, message, reinterpret_cast<platform::LParam>(&record));
            bool swallowed = code == hook::Action && record.keyCode == key::End &&
                             (message == msg::KeyDown || message == msg::KeyUp) &&
                             record.extraInfo != hook::OwnInjectionMark;
            require(result == (swallowed ? 1 : 0));
        }
        // Exactly one end record, the last: a captured key that looked like one would cut the keys after it
        // from the saved macro.
        std::size_t steps = 0;
        const MacroEvent* e = appState.recording.macro.eventList;
        require(e != nullptr);
        while (e->next != nullptr) {
            require(e->keyCode != 0 && e->keyCode != key::End);
            require(++steps < 1000000);
            e = e->next;
        }
        require(e->keyCode == 0);
        releaseEvents(appState.recording.macro);
        appState = kept;
    });
    device.settle();
}

} // namespace fuzz_targets
