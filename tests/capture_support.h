// A phone with Keystrand running, driven the way a user records and saves a macro.
#pragma once

#include "person.h"
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/device.h"
#include "ports/sim/storage.h"
#include "ports/sim/text.h"
#include "shell/app_state.h"
#include "shell/macro.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace capture_support {

inline const std::wstring macroFolder = L"\\Application Data\\Keystrand";
inline const std::wstring startMenu = L"\\Windows\\Start Menu";
inline const std::wstring notesShortcut = L"\\Windows\\Start Menu\\Notes.lnk";

// One captured event, as the recording's list holds it.
struct Event {
    std::uint32_t keyCode;
    std::uint32_t flags;
    std::int32_t offsetMs;
    std::uint32_t scanCode = 0;
    std::uint32_t extraInfo = 0;
    bool operator==(const Event&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << "{" << e.keyCode << " flags " << e.flags << " at " << e.offsetMs << " scan " << e.scanCode
               << " extra " << e.extraInfo << "}";
}

// The phone with Keystrand, driven as a person drives it: by the labels and entries on the screen.
struct Phone {
    explicit Phone(sim::DeviceOptions options = {}, bool startNow = true) : device(options) {
        // A phone's tick count is never 0 once it has run a while; 0 would mean "no start taken".
        device.wait(1000);
        if (startNow) {
            start();
        }
    }

    void start() { program = device.startKeystrand(L""); }
    bool running() { return program >= 0 && device.isRunning(program); }
    template <typename Action> bool on(Action action) { return device.runOn(program, action); }

    // ---- A person's actions. A strict phone fails the test when the screen does not show what an action
    // looks for; a road through faults goes on with whatever is on screen.
    bool pressSoftKey(std::string_view label) { return seen(person::pressSoftKey(device, label), label); }
    bool chooseMenuItem(std::string_view softKey, std::string_view item) {
        return seen(person::chooseMenuItem(device, softKey, item), item);
    }
    bool selectListEntry(std::wstring_view text, bool wholeText = true) {
        return seen(person::selectListEntry(device, text, wholeText), "the list entry asked for");
    }
    bool pressControl(std::wstring_view text) {
        return seen(person::pressControl(device, text), "a control");
    }
    // A text of the program's in the phone's language, as the screen shows it.
    std::wstring textOf(std::uint32_t textId) {
        wchar_t loaded[64] = {};
        on([&] { platform::loadString(appState.stringModule, textId, loaded, 64); });
        return loaded;
    }
    std::string label(std::uint32_t textId) { return sim::toUtf8(textOf(textId)); }
    // Menu, Record, Notes in the picker, OK.
    void startRecordingIntoNotes() {
        chooseMenuItem(label(text::SoftKeyMenu), label(text::MenuRecord));
        selectListEntry(L"Notes.lnk");
        pressSoftKey(label(text::SoftKeyOk));
    }
    void exitKeystrand() { chooseMenuItem(label(text::SoftKeyMenu), label(text::MenuExit)); }
    bool ok() { return pressSoftKey(label(text::SoftKeyOk)); }
    bool cancel() { return pressSoftKey(label(text::SoftKeyCancel)); }
    // Types the name into the save dialog and presses OK.
    bool saveAs(std::wstring_view name) {
        device.typeText(name);
        return ok();
    }

    // ---- What a person cannot see: the program's own records
    // Every record of the recording's list, the end record included.
    std::vector<Event> recordedList() {
        std::vector<Event> events;
        on([&] {
            for (MacroEvent* e = appState.recording.macro.eventList; e != nullptr; e = e->next) {
                events.push_back({e->keyCode, e->flags, e->offsetMs, e->scanCode, e->extraInfo});
            }
        });
        return events;
    }
    ApplicationState state() {
        ApplicationState seen = Idle;
        on([&] { seen = appState.state; });
        return seen;
    }
    platform::Window mainWindow() {
        platform::Window window = nullptr;
        on([&] { window = appState.mainWindow; });
        return window;
    }
    // The open save dialog, or none.
    platform::Window saveDialog() {
        platform::Window edit = nullptr;
        on([&] {
            edit = platform::isWindow(appState.dialogs.nameEdit) ? appState.dialogs.nameEdit : nullptr;
        });
        return edit != nullptr ? device.describe(edit).parent : nullptr;
    }
    std::wstring typedName() {
        platform::Window edit = nullptr;
        on([&] { edit = appState.dialogs.nameEdit; });
        return device.describe(edit).text;
    }
    std::size_t messageBoxCount() const { return device.messageBoxes().size(); }
    std::size_t bytesInUse() { return device.heap().stats().bytesInUse; }

    sim::Device device;
    int program = -1;
    bool strict = true;

  private:
    bool seen(bool found, std::string_view what) {
        if (!found && strict) {
            ADD_FAILURE() << "not on screen: " << what << "\n" << device.screen();
        }
        return found;
    }
};

} // namespace capture_support
