#include "shell/dialog_frame.h"

#include "platform/ids.h"
#include "platform/layout.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "shell/app_state.h"
#include "shell/notices.h"

using platform::LParam;
using platform::Result;
using platform::Window;
using platform::WParam;

Window createMenuBar(Window owner, std::uint32_t menuBarId) {
    platform::MenuBarRecord record{};
    record.size = shell::MenuBarRecordSize;
    record.owner = owner;
    record.menuBarId = menuBarId;
    record.module = appState.instance;
    if (!platform::shellCreateMenuBar(&record)) {
        return nullptr;
    }
    return record.menuBar;
}

Window initFullScreenDialog(Window dialog, std::uint32_t menuBarId) {
    platform::FullScreenDialogRecord record{shell::FullScreenMask, dialog, shell::FullScreenSizeDialog};
    if (!platform::shellInitDialog(&record)) {
        return nullptr;
    }
    Window menuBar = createMenuBar(dialog, menuBarId);
    if (!platform::isWindow(menuBar)) {
        return nullptr;
    }
    // Without this the shell would take Back as "go back" and close whatever is in front; the dialog
    // wants it as a key for its edit box and lists.
    platform::sendMessage(menuBar, msg::MenuBarOverrideKey, key::Back, shell::BackKeyOverride);
    return menuBar;
}

Result initDialogFrame(Window dialog, std::uint32_t menuBarId, Window& menuBar,
                       void (*buildControls)(Window)) {
    menuBar = initFullScreenDialog(dialog, menuBarId);
    if (menuBar == nullptr) {
        return 0;
    }
    if (buildControls != nullptr) {
        buildControls(dialog);
    }
    return 1;
}

Result runModalDialog(Window owner, platform::DialogProc procedure) {
    platform::Resource found =
        platform::findResource(appState.instance, resource::DialogTemplate, resource::DialogResourceType);
    if (found == nullptr) {
        return dialogframe::Failed;
    }
    const void* dialogTemplate = platform::loadResource(appState.instance, found);
    if (dialogTemplate == nullptr) {
        return dialogframe::Failed;
    }
    ++appState.dialogsOpen;
    Result result = platform::runDialogFromTemplate(appState.instance, dialogTemplate, owner, procedure, 0);
    --appState.dialogsOpen;
    return result;
}

std::uint32_t commandId(WParam first) {
    return static_cast<std::uint32_t>(first) & dialogframe::CommandIdMask;
}

std::uint32_t commandNotification(WParam first) {
    return static_cast<std::uint32_t>(first >> dialogframe::NotificationShift) & dialogframe::CommandIdMask;
}

Result handOffBackKey(std::uint32_t message, WParam first, LParam second) {
    platform::shellBackKeyHandoff(message, first, second);
    return notHandled;
}

bool isBackHotKey(LParam second) {
    auto code =
        static_cast<std::uint32_t>(static_cast<std::uintptr_t>(second) >> dialogframe::HotKeyCodeShift) &
        dialogframe::CommandIdMask;
    return code == key::Back;
}

void destroyMenuBar(Window& menuBar) {
    if (menuBar != nullptr) {
        platform::destroyWindow(menuBar);
        menuBar = nullptr;
    }
}

void setDialogTitle(Window dialog, std::uint32_t textId) {
    loadText(textId);
    platform::setWindowText(dialog, appState.textBuffer);
}

RowLayout rowLayout() {
    int large = appState.largeScreen ? 1 : 0;
    int width = platform::screenMetric(metric::ScreenWidth);
    // Exactly 240 pixels gets the large rows but not the wide-screen cut: the comparison is on the width.
    int usable = width > screen::LargeWidth ? width - dialogrow::WideScreenWidthCut : width;
    return RowLayout{dialogrow::SmallHeight + dialogrow::LargeHeightExtra * large,
                     dialogrow::SmallPitch + dialogrow::LargePitchExtra * large,
                     usable - dialogrow::WidthMargin};
}

Window createRowControl(Window dialog, const RowLayout& layout, int row, const wchar_t* className,
                        const wchar_t* text, std::uint32_t style, std::uint32_t id) {
    return platform::createWindow(0, className, text, style, dialogrow::Left,
                                  row * layout.rowPitch + dialogrow::TopMargin, layout.rowWidth,
                                  layout.rowHeight, dialog, id, appState.instance, nullptr);
}

SpinnerList createSpinnerList(Window dialog, const RowLayout& layout, const SpinnerListRows& rows,
                              void (*fill)(Window dialog, Window list)) {
    loadText(rows.labelText);
    createRowControl(dialog, layout, rows.labelRow, controlclass::Static, appState.textBuffer, style::Label,
                     control::Label);
    Window list = createRowControl(dialog, layout, rows.listRow, controlclass::Listbox, nullptr,
                                   rows.listStyle, rows.listId);
    fill(dialog, list);
    return SpinnerList{list, createSpinner(dialog, rows.spinnerId, list)};
}

Window createSpinner(Window dialog, std::uint32_t id, Window buddy) {
    // Its style sticks it to the buddy's right edge, so it needs no place of its own.
    Window spinner = platform::createWindow(0, controlclass::UpDown, nullptr, style::Spinner, 0, 0, 0, 0,
                                            dialog, id, appState.instance, nullptr);
    if (spinner != nullptr) {
        platform::sendMessage(spinner, msg::UpDownSetBuddy, reinterpret_cast<WParam>(buddy), 0);
    }
    return spinner;
}
