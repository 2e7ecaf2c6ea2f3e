// The frame that every dialog shares: full screen, its own soft-key menu bar, the Back key taken over
// through that bar, controls laid out in rows sized by the screen class.
#pragma once

#include "platform/types.h"

#include <cstdint>

platform::Window createMenuBar(platform::Window owner, std::uint32_t menuBarId);
// The dialog's menu bar, or null when the full-screen set-up failed.
platform::Window initFullScreenDialog(platform::Window dialog, std::uint32_t menuBarId);
// The init-dialog handling that every dialog shares: the full-screen set-up with its menu bar kept in
// menuBar, then the dialog's controls (buildControls may be null). A failed set-up creates no control.
platform::Result initDialogFrame(platform::Window dialog, std::uint32_t menuBarId, platform::Window& menuBar,
                                 void (*buildControls)(platform::Window dialog));
// The dialog's end code, or the platform's failure value when it cannot be created.
platform::Result runModalDialog(platform::Window owner, platform::DialogProc procedure);

// What a procedure gives for a message that it dealt with, and what a dialog procedure gives for one that
// it leaves to the dialog manager.
inline constexpr platform::Result handled = 1;
inline constexpr platform::Result notHandled = 0;

// A command's identifier and notification code, from its first parameter.
std::uint32_t commandId(platform::WParam first);
std::uint32_t commandNotification(platform::WParam first);
// Gives the Back key to the focused control; the dialog's result for the hot-key message.
platform::Result handOffBackKey(std::uint32_t message, platform::WParam first, platform::LParam second);
// True when a hot-key message carries the Back key.
bool isBackHotKey(platform::LParam second);
// Destroys a dialog's stored menu bar and forgets it.
void destroyMenuBar(platform::Window& menuBar);
// Loads text id and makes it the dialog's title.
void setDialogTitle(platform::Window dialog, std::uint32_t textId);

struct RowLayout {
    int rowHeight;
    int rowPitch;
    int rowWidth;
};
// Reads largeScreen and the screen width afresh.
RowLayout rowLayout();
// A laid-out control of the dialog in row n (from 1).
platform::Window createRowControl(platform::Window dialog, const RowLayout& layout, int row,
                                  const wchar_t* className, const wchar_t* text, std::uint32_t style,
                                  std::uint32_t id);
// A spinner attached to the right edge of its list box.
platform::Window createSpinner(platform::Window dialog, std::uint32_t id, platform::Window buddy);

// A labelled one-row list with its spinner: the label's text and row, the list's row, style and id, and
// the spinner's id.
struct SpinnerListRows {
    std::uint32_t labelText;
    int labelRow;
    int listRow;
    std::uint32_t listStyle;
    std::uint32_t listId;
    std::uint32_t spinnerId;
};
struct SpinnerList {
    platform::Window list;
    platform::Window spinner;
};
// The label, the list, filled by fill before the spinner takes it, then the spinner.
SpinnerList createSpinnerList(platform::Window dialog, const RowLayout& layout, const SpinnerListRows& rows,
                              void (*fill)(platform::Window dialog, platform::Window list));
