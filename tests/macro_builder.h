// Macros as a test says them: the program, then the keys in order with the time between them, written
// as the text of a ".mac" file and put on the phone under a name.
//
//     Macro(L"\\Windows\\notes.exe").at(100).press(key::Shift).type(L"hi").release(key::Shift)
//         .after(200).tap(key::A, 80).writeAs(device, L"Greeting");
//
// Times and key codes go into the text as given: a test may put keys out of order, before the start, or
// give key code 0 or codes past 255, as a hand-edited file may hold them. Texts that no macro makes (a
// bare header, commas only, a cut-off record) are written literally with writeMacroFile.
#pragma once

#include "platform/numbers.h"
#include "ports/sim/device.h"
#include "ports/sim/storage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace macros {

inline const std::wstring folder = L"\\Application Data\\Keystrand\\";

// Where the macro of this name lives: "Greeting" is "\Application Data\Keystrand\Greeting.mac".
inline std::wstring pathOf(std::wstring_view name) {
    return folder + std::wstring(name) + L".mac";
}

// Puts the text on the phone as the named macro's file, replacing one there; gives the file's path.
inline std::wstring writeMacroFile(sim::Device& device, std::wstring_view name, std::wstring_view text) {
    std::wstring path = pathOf(name);
    device.storage().writeAll(path, sim::Storage::utf16Bytes(text));
    return path;
}

// One key event of a macro: when (ms since the recording's start), which key, pressed or released.
struct Step {
    std::int32_t offsetMs;
    std::uint32_t code;
    bool down;
    std::uint32_t flags() const { return down ? key::PressFlags : key::ReleaseFlags; }
};

// How text is typed: each key held this long, the next one pressed this long after the release.
struct Pace {
    std::int32_t heldMs = 0;
    std::int32_t gapMs = 0;
};

class Macro {
  public:
    explicit Macro(std::wstring target) : target_(std::move(target)) {}

    // The clock that the next key is due at: set it, or move it on (a negative time moves it back).
    Macro& at(std::int32_t offsetMs) {
        now_ = offsetMs;
        return *this;
    }
    Macro& after(std::int32_t ms) {
        now_ += ms;
        return *this;
    }

    Macro& press(std::uint32_t code) {
        steps_.push_back({now_, code, true});
        return *this;
    }
    Macro& release(std::uint32_t code) {
        steps_.push_back({now_, code, false});
        return *this;
    }
    // Pressed now, released heldMs later; the clock moves to the release.
    Macro& tap(std::uint32_t code, std::int32_t heldMs = 0) {
        press(code);
        after(heldMs);
        return release(code);
    }
    // Taps the key of each character (a lower-case letter, a digit or a blank), as the phone types
    // them; Shift is the caller's to press. The clock ends at the last release.
    Macro& type(std::wstring_view text, Pace pace = {}) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i > 0) {
                after(pace.gapMs);
            }
            tap(keyOf(text[i]), pace.heldMs);
        }
        return *this;
    }

    // The keys in the order written, for a test to compare what was played with.
    const std::vector<Step>& steps() const { return steps_; }

    // Format 2, as Keystrand writes a recording: "#2,<target>," then "<offset>,<code>,<0|2>," per step.
    std::wstring text() const {
        std::wstring text = L"#2," + target_ + L",";
        for (const Step& step : steps_) {
            text += std::to_wstring(step.offsetMs) + L"," + std::to_wstring(step.code) + L"," +
                    std::to_wstring(step.flags()) + L",";
        }
        return text;
    }
    // Format 1, the older key strokes: "<target>" then ",t<delay>,k<code>" per press, its delay the time
    // since the press before (the first: since the start). Releases have no place in it.
    std::wstring strokeText() const {
        std::wstring text = target_;
        std::int32_t lastPress = 0;
        for (const Step& step : steps_) {
            if (step.down) {
                text +=
                    L",t" + std::to_wstring(step.offsetMs - lastPress) + L",k" + std::to_wstring(step.code);
                lastPress = step.offsetMs;
            }
        }
        return text;
    }

    // Puts the macro on the phone under this name, in format 2; gives its path.
    std::wstring writeAs(sim::Device& device, std::wstring_view name) const {
        return writeMacroFile(device, name, text());
    }
    // The same at a path of the test's own: a document that holds a macro, or a macro file whose name
    // the test gives whole.
    void writeTo(sim::Device& device, std::wstring_view path) const {
        device.storage().writeAll(path, sim::Storage::utf16Bytes(text()));
    }

  private:
    static std::uint32_t keyOf(wchar_t c) {
        if (c >= L'a' && c <= L'z') {
            return static_cast<std::uint32_t>(c - L'a' + L'A');
        }
        if ((c >= L'0' && c <= L'9') || c == L' ') {
            return static_cast<std::uint32_t>(c);
        }
        ADD_FAILURE() << "no key types character " << static_cast<std::uint32_t>(c)
                      << ": use press and release with Shift, or a named key";
        return 0;
    }

    std::wstring target_;
    std::int32_t now_ = 0;
    std::vector<Step> steps_;
};

// The program that most macros are played into.
inline Macro intoNotes() {
    return Macro(L"\\Windows\\notes.exe");
}

} // namespace macros
