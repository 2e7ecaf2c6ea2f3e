// The controls and the device's other window classes, each a procedure of its own, registered with the
// device as a program registers its classes.
#include "ports/sim/phone/controls.h"

#include "platform/numbers.h"
#include "platform/services.h"
#include "ports/sim/phone/window_manager.h"
#include "ports/sim/text.h"

#include <algorithm>

namespace sim {

using platform::LParam;
using platform::Result;
using platform::Window;
using platform::WParam;

namespace {

// Reads a message's second parameter as text, with 0 standing for an empty one. The procedures
// below are the controls' whole behaviour: controlData makes a control's data when Create arrives
// and finds it again for every later message, the procedure changes that data or the window's
// text, and what it does not handle goes to the default procedure. registerControls at the end
// ties each procedure to its class name. A control keeps nothing outside its window, so two of the
// same class do not disturb each other.
std::wstring_view textArg(LParam second) {
    return second != 0 ? std::wstring_view(reinterpret_cast<const wchar_t*>(second)) : std::wstring_view();
}

// With no buffer it only tells the length. The buffer's size is not known here: the caller must
// have room for the length plus one, so "abc" returns 3 but writes 4 characters.
Result copyOut(const std::wstring& text, LParam buffer) {
    if (buffer == 0) {
        return static_cast<Result>(text.size());
    }
    auto* out = reinterpret_cast<wchar_t*>(buffer);
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    return static_cast<Result>(text.size());
}

// Sorted lists compare without regard to case, as the phone's lists do.
bool sortsBefore(const std::wstring& a, const std::wstring& b) {
    return folded(a) < folded(b);
}

// A control's window and its data, made when the window is created.
template <class T> T* controlData(Window window, std::uint32_t message, Win*& w) {
    w = WindowManager::current().win(window);
    // Data is made on Create and on no other message, so a window of another kind, or one not yet
    // created, has none. The callers then leave the message to the platform's default. w is handed
    // back too, as they need the window beside its data.
    if (w != nullptr && message == msg::Create) {
        w->data = T{};
    }
    return dataOf<T>(w);
}

Result staticProc(Window window, std::uint32_t message, WParam first, LParam second) {
    return platform::defaultWindowProc(window, message, first, second);
}

// Keeps the caret between 0 and the length of the text, which insert and erase rely on. With "ab"
// and the caret at 2, typing c gives "abc" and 3; a backspace then gives "ab" and 2.
Result editProc(Window window, std::uint32_t message, WParam first, LParam second) {
    WindowManager& windows = WindowManager::current();
    Win* w = nullptr;
    auto* edit = controlData<EditData>(window, message, w);
    if (edit == nullptr) {
        return platform::defaultWindowProc(window, message, first, second);
    }
    // The data is fresh and its caret must be put behind any text the window was created with.
    // Create then goes on to the default procedure through the switch.
    if (message == msg::Create) {
        edit->caret = w->text.size();
    }
    switch (message) {
    case msg::Char: {
        auto c = static_cast<wchar_t>(first);
        // 8 is backspace and removes the character before the caret, or nothing at the start.
        // Other codes below 32 are control characters and are dropped.
        if (c == 8) {
            if (edit->caret > 0) {
                w->text.erase(edit->caret - 1, 1);
                --edit->caret;
            }
        } else if (c >= 32) {
            w->text.insert(edit->caret, 1, c);
            ++edit->caret;
        }
        return 0;
    }
    case msg::KeyDown:
        if (first == key::Left && edit->caret > 0) {
            --edit->caret;
        } else if (first == key::Right && edit->caret < w->text.size()) {
            ++edit->caret;
        }
        return 0;
    case msg::SetText: {
        // The default procedure must replace the text first. The caret is measured afterwards, as
        // an old one could lie beyond a shorter text and make the next insert throw.
        Result r = windows.defaultProc(w, message, first, second);
        edit->caret = w->text.size();
        return r;
    }
    default: return windows.defaultProc(w, message, first, second);
    }
}

Result listboxProc(Window window, std::uint32_t message, WParam first, LParam second) {
    WindowManager& windows = WindowManager::current();
    Win* w = nullptr;
    auto* list = controlData<ListData>(window, message, w);
    if (list == nullptr) {
        return platform::defaultWindowProc(window, message, first, second);
    }
    auto count = static_cast<Result>(list->entries.size());
    // Goes through the signed type so that a caller's -1 arrives as -1 and is caught by the range
    // checks, not read as a huge index.
    auto index = static_cast<Result>(static_cast<std::intptr_t>(first));
    switch (message) {
    case msg::ListAddString: {
        std::wstring text(textArg(second));
        auto at = list->entries.end();
        if ((w->style & style::ListSort) != 0) {
            // upper_bound puts a new entry behind its equals: "BOB" added to "Anna", "bob" lands
            // at 2. It needs the list in order already, which holds as long as every entry came in
            // this way.
            at = std::upper_bound(list->entries.begin(), list->entries.end(), text, sortsBefore);
        }
        auto placed = list->entries.insert(at, text);
        auto position = static_cast<Result>(placed - list->entries.begin());
        // The selection follows its entry, not its number: with 1 selected, an insert at 0 or 1
        // makes it 2. No selection is -1, below every position, and so stays.
        if (list->selection >= position) {
            ++list->selection;
        }
        return position;
    }
    case msg::ListDeleteString:
        if (index < 0 || index >= count) {
            return listbox::Error;
        }
        list->entries.erase(list->entries.begin() + index);
        // Deleting the selected entry leaves none selected; deleting one above it moves the number
        // down. With three entries and 2 selected, deleting 0 leaves 1 selected and returns 2, the
        // entries left.
        if (list->selection == index) {
            list->selection = -1;
        } else if (list->selection > index) {
            --list->selection;
        }
        return count - 1;
    case msg::ListResetContent:
        list->entries.clear();
        list->selection = -1;
        return 0;
    case msg::ListSetSelection:
        // An index out of range clears the selection and returns Error. A caller that passes -1 to
        // deselect gets Error too, though the selection is cleared as asked.
        if (index < 0 || index >= count) {
            list->selection = -1;
            return listbox::Error;
        }
        list->selection = static_cast<int>(index);
        return index;
    case msg::ListGetSelection: return list->selection;
    case msg::ListGetText:
        if (index < 0 || index >= count) {
            return listbox::Error;
        }
        return copyOut(list->entries[static_cast<std::size_t>(index)], second);
    case msg::ListGetTextLength:
        if (index < 0 || index >= count) {
            return listbox::Error;
        }
        return static_cast<Result>(list->entries[static_cast<std::size_t>(index)].size());
    case msg::ListGetCount: return count;
    default: return windows.defaultProc(w, message, first, second);
    }
}

Result buttonProc(Window window, std::uint32_t message, WParam first, LParam second) {
    WindowManager& windows = WindowManager::current();
    Win* w = nullptr;
    auto* button = controlData<ButtonData>(window, message, w);
    if (button == nullptr) {
        return platform::defaultWindowProc(window, message, first, second);
    }
    switch (message) {
    case msg::ButtonSetCheck: button->checked = first != 0; return 0;
    case msg::ButtonGetCheck: return button->checked ? 1 : 0;
    case msg::KeyDown:
        if (first == key::Action) {
            // Flipped before the parent is told, so a parent that asks for the check state while
            // handling the command gets the new one.
            button->checked = !button->checked;
            if (w->parent != nullptr) {
                // The command packs the control's id into the low 16 bits and the notification
                // above them, with the button's handle as the second parameter. Nothing here
                // touches the button after the send.
                windows.send(w->parent, msg::Command, (w->id & 0xFFFF) | (notify::ButtonClicked << 16),
                             static_cast<LParam>(w->handle));
            }
        }
        return 0;
    default: return windows.defaultProc(w, message, first, second);
    }
}

Result upDownProc(Window window, std::uint32_t message, WParam first, LParam second) {
    WindowManager& windows = WindowManager::current();
    Win* w = nullptr;
    auto* upDown = controlData<UpDownData>(window, message, w);
    // Create gets this far as well: its data has been made by then, and the message itself goes to
    // the default.
    if (upDown == nullptr || message != msg::UpDownSetBuddy) {
        return platform::defaultWindowProc(window, message, first, second);
    }
    Win* buddy = windows.win(reinterpret_cast<Window>(first));
    Win* old = upDown->buddy;
    // A handle that names no window clears the buddy and leaves the spinner where it is. The reply
    // is the former buddy's handle, or 0.
    upDown->buddy = buddy;
    if (buddy != nullptr) {
        // The spinner sits at the right edge of its list.
        w->rect =
            platform::Rect{buddy->rect.right - 16, buddy->rect.top, buddy->rect.right, buddy->rect.bottom};
    }
    return static_cast<Result>(old != nullptr ? old->handle : 0);
}

// The soft-key bar: the shell reads its layout and its state when a key comes (see the keyboard).
Result menuBarProc(Window window, std::uint32_t message, WParam first, LParam second) {
    // Uses dataOf, not controlData: the bar's data is not made here, and until it is there every
    // message goes to the default.
    auto* bar = dataOf<MenuBarData>(WindowManager::current().win(window));
    if (bar == nullptr || message != msg::MenuBarOverrideKey) {
        return platform::defaultWindowProc(window, message, first, second);
    }
    if (first == key::Back) {
        // The low half of the parameter says which bits are meant, the high half their values.
        // 0x00020002 turns the override on, 0x00000002 turns it off, and 0x00020000 changes
        // nothing. Keys other than Back are accepted without effect.
        auto options = static_cast<std::uint32_t>(second & 0xFFFF);
        auto values = static_cast<std::uint32_t>((second >> 16) & 0xFFFF);
        if ((options & 2) != 0) {
            bar->backOverride = (values & 2) != 0;
        }
    }
    return 1;
}

} // namespace

void registerControls(WindowManager& windows) {
    const std::pair<const wchar_t*, platform::WindowProc> classes[] = {
        {L"static", staticProc},          {L"edit", editProc},
        {L"listbox", listboxProc},        {L"button", buttonProc},
        {L"msctls_updown32", upDownProc}, {menuBarClass, menuBarProc},
    };
    for (const auto& [name, procedure] : classes) {
        platform::WindowClass c{};
        c.procedure = procedure;
        c.className = name;
        // Stored under the folded name, so a lookup must fold its name as well. Registering again
        // overwrites the same entries.
        windows.deviceClasses[folded(name)] = c;
    }
}

} // namespace sim
