// Driving whole roads of Keystrand on the simulated phone, and the checks that hold after every step of
// any road: lists end, nothing saved is lost, and the program is still usable.
#pragma once

#include "app_state_printer.h"
#include "capture_support.h"
#include "library/macro_file.h"
#include "macro_builder.h"
#include "shell/app_state.h"
#include "trace_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace reliability {

using capture_support::macroFolder;
using capture_support::startMenu;

inline const std::wstring keepName = L"Keep";
inline const std::wstring keepText = macros::intoNotes().at(100).type(L"k", {.heldMs = 50}).text();

inline std::wstring macroPath(const std::wstring& name) {
    return macroFolder + L"\\" + name + L".mac";
}
inline std::wstring shortcutPath(const std::wstring& name) {
    return startMenu + L"\\" + name + L".lnk";
}

// A number from the environment, for sizing long runs.
inline std::uint64_t sizedBy(const char* variable, std::uint64_t fallback) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == 0) {
        return fallback;
    }
    return std::strtoull(value, nullptr, 10);
}

// A list that ends with its end record before its links run out, within a sane length.
template <class Record> bool endsWithEndRecord(const Record* head) {
    std::size_t steps = 0;
    for (const Record* r = head; r != nullptr; r = r->next) {
        if (r->keyCode == 0) {
            return true;
        }
        if (++steps > 1000000) {
            return false;
        }
    }
    return head == nullptr;
}

struct Held {
    bool listsEnded = true;
    platform::Hook hook = nullptr;
    bool playbackHook = false; // a playback runs, or the End that stopped one is still down
    bool playbackRuns = false; // one of the playback's cursors points at a record still to play
    ApplicationState state = Idle;
    bool saveOpen = false, pickerOpen = false, chooseOpen = false, deleteOpen = false, aboutOpen = false;
    platform::Window mainWindow = nullptr;
};

// A phone with one saved macro that nothing in these tests may change; Keystrand starts when the road
// says so.
struct Road : capture_support::Phone {
    explicit Road(sim::DeviceOptions options = {}) : Phone(options, false) {
        strict = false;
        macros::writeMacroFile(device, keepName, keepText);
        std::wstring target = L"\"" + macroPath(keepName) + L"\"";
        device.storage().writeAll(shortcutPath(keepName),
                                  sim::Storage::utf16Bytes(std::to_wstring(target.size()) + L"#" + target));
        keepBytes = *device.storage().readAll(macroPath(keepName));
    }

    Held held() {
        Held h;
        if (!running()) {
            return h;
        }
        device.runOn(program, [&] {
            for (const MacroRecord* m : {&appState.recording.macro, &appState.playback.macro}) {
                h.listsEnded =
                    h.listsEnded && endsWithEndRecord(m->eventList) && endsWithEndRecord(m->strokeList);
            }
            h.hook = appState.hook.hookHandle;
            h.playbackRuns =
                appState.playback.eventCursor != nullptr || appState.playback.strokeCursor != nullptr;
            h.playbackHook = h.playbackRuns || appState.hook.stopKeyDown;
            h.state = appState.state;
            h.saveOpen = appState.dialogs.nameEdit != nullptr;
            h.pickerOpen = appState.recording.pickerMenuBar != nullptr;
            h.chooseOpen = appState.dialogs.chooseMenuBar != nullptr;
            h.deleteOpen = appState.dialogs.deleteMenuBar != nullptr;
            h.aboutOpen = appState.about.aboutMenuBar != nullptr;
            h.mainWindow = appState.mainWindow;
        });
        return h;
    }

    bool keepIntact() {
        auto bytes = device.storage().readAll(macroPath(keepName));
        return bytes && *bytes == keepBytes && device.storage().exists(shortcutPath(keepName));
    }

    // The way a user gets back to Keystrand from the program in front: its Start Menu entry.
    void toFront() {
        platform::Window main = held().mainWindow;
        if (main != nullptr && device.foregroundWindow() != main) {
            device.open(startMenu + L"\\Keystrand.lnk");
        }
    }
    // Menu, Record, Notes in the picker, the keys, End, the name and OK. The name goes into the edit box
    // whole, as a paste would put it: the phone's keys cannot type every character.
    void recordAndSave(const std::wstring& text, const std::wstring& name) {
        toFront();
        startRecordingIntoNotes();
        device.wait(200);
        device.typeText(text);
        device.wait(200);
        device.pressKey(key::End);
        device.runOn(program, [&] {
            if (appState.dialogs.nameEdit != nullptr) {
                platform::setWindowText(appState.dialogs.nameEdit, name.c_str());
            }
        });
        pressSoftKey(label(text::SoftKeyOk));
        answerPending();
        // A save that could not be made keeps the dialog open: the user gives up on it.
        if (held().saveOpen) {
            pressSoftKey(label(text::SoftKeyCancel));
        }
    }
    // The second start: the shell opens the macro file while Keystrand runs.
    void playFile(const std::wstring& name) {
        device.open(macroPath(name));
        device.wait(3000);
    }
    // Play from the main screen: the entry named in the choose dialog, OK.
    void playChosen(const std::wstring& name) {
        toFront();
        pressSoftKey(label(text::SoftKeyPlay));
        if (held().chooseOpen) {
            selectListEntry(name + L".mac");
            pressSoftKey(label(text::SoftKeyOk));
        }
        answerPending();
        device.wait(3000);
        answerPending();
    }
    // Menu, Delete, the entry named, the check box with Yes, Done.
    void deleteMacro(const std::wstring& name) {
        toFront();
        chooseMenuItem(label(text::SoftKeyMenu), label(text::MenuDelete));
        if (held().deleteOpen) {
            selectListEntry(name + L".mac");
            device.queueAnswer(msgbox::AnswerYes);
            pressControl(textOf(text::DeleteCheckBox));
        }
        pressSoftKey(label(text::SoftKeyDone));
        answerPending();
    }
    void answerPending() {
        for (int i = 0; i < 4 && device.pendingMessageBox(); ++i) {
            device.queueAnswer(device.pendingMessageBox()->style == msgbox::YesNo ? msgbox::AnswerNo
                                                                                  : msgbox::AnswerOk);
        }
    }
    // Closes whatever a broken road left open, until the main screen is back and stays so: keys still on
    // their way (a burst that a hook on its own thread decides later) may open something once more.
    void recover() {
        for (int round = 0; round < 3 && running(); ++round) {
            bool closed = false;
            for (int i = 0; i < 12 && running(); ++i) {
                answerPending();
                Held h = held();
                if (h.state == Recording || h.hook != nullptr) {
                    device.pressKey(key::End);
                } else if (h.saveOpen || h.pickerOpen || h.chooseOpen) {
                    toFront();
                    cancel();
                } else if (h.deleteOpen || h.aboutOpen) {
                    toFront();
                    pressSoftKey(label(text::SoftKeyDone));
                } else {
                    break;
                }
                closed = true;
            }
            device.wait(3000);
            if (!closed && round > 0) {
                break;
            }
        }
    }
    void exit() {
        if (running()) {
            recover();
            toFront();
            exitKeystrand();
            device.wait(100);
        }
    }

    // The events of a saved macro, read back the way Play reads it.
    std::optional<std::vector<capture_support::Event>> savedEvents(const std::wstring& name) {
        std::optional<std::vector<capture_support::Event>> events;
        if (!device.storage().exists(macroPath(name))) {
            return events;
        }
        MacroRecord loaded{};
        std::wstring path = macroPath(name);
        loadMacro(nullptr, path.c_str(), true, loaded);
        events.emplace();
        for (MacroEvent* e = loaded.eventList; e != nullptr && e->keyCode != 0; e = e->next) {
            events->push_back({e->keyCode, e->flags, e->offsetMs});
        }
        releaseEvents(loaded);
        releaseStrokes(loaded);
        return events;
    }

    std::vector<std::uint8_t> keepBytes;
};

// The record-save-play road with a fresh name works: the file holds the keys typed and plays them into
// Notes.
inline void expectUsable(Road& road, const std::wstring& name) {
    if (!road.running()) {
        road.start();
    }
    ASSERT_TRUE(road.running());
    std::wstring before = road.device.notesText();
    road.recordAndSave(L"ab", name);
    auto events = road.savedEvents(name);
    ASSERT_TRUE(events.has_value()) << "nothing saved";
    std::vector<std::uint32_t> codes;
    for (const auto& e : *events) {
        codes.push_back(e.keyCode);
    }
    // The picker's OK release comes first; then a and b, each pressed and released.
    std::vector<std::uint32_t> typed{key::A, key::A, key::B, key::B};
    ASSERT_GE(codes.size(), typed.size());
    EXPECT_EQ(std::vector<std::uint32_t>(codes.end() - 4, codes.end()), typed);
    road.playFile(name);
    EXPECT_EQ(road.device.notesText(), before + L"abab");
}

} // namespace reliability
