// Strict forms of a person's actions for scenario tests.
#pragma once

#include "person.h"
#include "platform/numbers.h"
#include "ports/sim/device.h"

#include <gtest/gtest.h>

#include <string_view>

namespace person {

// The actions of person.h that fail the test when the screen does not show what they look for.
inline void expectSoftKey(sim::Device& device, std::string_view label) {
    EXPECT_TRUE(pressSoftKey(device, label)) << "no soft key " << label << " on\n" << device.screen();
}

// Menu, then the item with this label.
inline void chooseFromMenu(sim::Device& device, std::string_view label) {
    EXPECT_TRUE(chooseMenuItem(device, "Menu", label)) << "no menu item " << label << " on\n"
                                                       << device.screen();
}

inline void selectEntry(sim::Device& device, std::wstring_view entry) {
    EXPECT_TRUE(selectListEntry(device, entry)) << "no such list entry on\n" << device.screen();
}

inline void expectControl(sim::Device& device, std::wstring_view text) {
    EXPECT_TRUE(pressControl(device, text)) << "no such control on\n" << device.screen();
}

// Keystrand's own Start Menu entry brings the running one to the front.
inline void bringKeystrandToFront(sim::Device& device) {
    device.open(L"\\Windows\\Start Menu\\Keystrand.lnk");
}

// Play on the main screen, the macro's entry in the choose dialog, then OK.
inline void playFromMenu(sim::Device& device, std::wstring_view entry) {
    expectSoftKey(device, "Play");
    selectEntry(device, entry);
    expectSoftKey(device, "OK");
}

inline void startRecordingIntoNotes(sim::Device& device) {
    bringKeystrandToFront(device);
    chooseFromMenu(device, "Record");
    selectEntry(device, L"Notes.lnk");
    expectSoftKey(device, "OK");
    device.wait(100);
    device.typeText(L"a");
}

} // namespace person
