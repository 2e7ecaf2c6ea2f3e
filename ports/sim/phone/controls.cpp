// The built-in window classes: the controls, the dialog manager, the device's own programs' windows.
#include "ports/sim/phone/kernel.h"

#include <algorithm>

namespace sim {

using platform::LParam;
using platform::Message;
using platform::Result;
using platform::Window;
using platform::WParam;

namespace {

std::wstring_view textArg(LParam second) {
    return second != 0 ? std::wstring_view(reinterpret_cast<const wchar_t*>(second)) : std::wstring_view();
}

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
    return stor::folded(a) < stor::folded(b);
}

} // namespace

Result Kernel::builtinProc(Win* w, std::uint32_t message, WParam first, LParam second) {
    switch (w->builtin) {
    case Builtin::Dialog: {
        Result r = 0;
        if (w->dialogProc != nullptr) {
            r = w->dialogProc(w->h(), message, first, second);
        }
        if (message == msg::InitDialog || r != 0 || win(reinterpret_cast<Window>(w->handle)) == nullptr) {
            return r;
        }
        if (message == msg::Close) {
            // The dialog manager turns closing into Cancel.
            post(w, msg::Command, cmd::Cancel, 0);
            return 0;
        }
        return defaultProc(w, message, first, second);
    }
    case Builtin::Static:
    case Builtin::Edit:
    case Builtin::Listbox:
    case Builtin::Button:
    case Builtin::UpDown: return controlProc(w, message, first, second);
    case Builtin::MenuBar:
        if (message == msg::MenuBarOverrideKey) {
            if (first == key::Back) {
                auto options = static_cast<std::uint32_t>(second & 0xFFFF);
                auto values = static_cast<std::uint32_t>((second >> 16) & 0xFFFF);
                if ((options & 2) != 0) {
                    w->backOverride = (values & 2) != 0;
                }
            }
            return 1;
        }
        return defaultProc(w, message, first, second);
    default: return defaultProc(w, message, first, second);
    }
}

Result Kernel::controlProc(Win* w, std::uint32_t message, WParam first, LParam second) {
    switch (w->builtin) {
    case Builtin::Edit:
        if (message == msg::Char) {
            auto c = static_cast<wchar_t>(first);
            if (c == 8) {
                if (w->caret > 0) {
                    w->text.erase(w->caret - 1, 1);
                    --w->caret;
                }
            } else if (c >= 32) {
                w->text.insert(w->caret, 1, c);
                ++w->caret;
            }
            return 0;
        }
        if (message == msg::KeyDown) {
            if (first == key::Left && w->caret > 0) {
                --w->caret;
            } else if (first == key::Right && w->caret < w->text.size()) {
                ++w->caret;
            }
            return 0;
        }
        break;
    case Builtin::Listbox: {
        auto count = static_cast<Result>(w->entries.size());
        auto index = static_cast<Result>(static_cast<std::intptr_t>(first));
        switch (message) {
        case msg::ListAddString: {
            std::wstring text(textArg(second));
            auto at = w->entries.end();
            if ((w->style & style::ListSort) != 0) {
                at = std::upper_bound(w->entries.begin(), w->entries.end(), text, sortsBefore);
            }
            auto placed = w->entries.insert(at, text);
            auto position = static_cast<Result>(placed - w->entries.begin());
            if (w->selection >= position) {
                ++w->selection;
            }
            return position;
        }
        case msg::ListDeleteString:
            if (index < 0 || index >= count) {
                return listbox::Error;
            }
            w->entries.erase(w->entries.begin() + index);
            if (w->selection == index) {
                w->selection = -1;
            } else if (w->selection > index) {
                --w->selection;
            }
            return count - 1;
        case msg::ListResetContent:
            w->entries.clear();
            w->selection = -1;
            return 0;
        case msg::ListSetSelection:
            if (index < 0 || index >= count) {
                w->selection = -1;
                return listbox::Error;
            }
            w->selection = static_cast<int>(index);
            return index;
        case msg::ListGetSelection: return w->selection;
        case msg::ListGetText:
            if (index < 0 || index >= count) {
                return listbox::Error;
            }
            return copyOut(w->entries[static_cast<std::size_t>(index)], second);
        case msg::ListGetTextLength:
            if (index < 0 || index >= count) {
                return listbox::Error;
            }
            return static_cast<Result>(w->entries[static_cast<std::size_t>(index)].size());
        case msg::ListGetCount: return count;
        default: break;
        }
        break;
    }
    case Builtin::Button:
        if (message == msg::ButtonSetCheck) {
            w->checked = first != 0;
            return 0;
        }
        if (message == msg::ButtonGetCheck) {
            return w->checked ? 1 : 0;
        }
        if (message == msg::KeyDown && first == key::Action) {
            w->checked = !w->checked;
            if (w->parent != nullptr) {
                send(w->parent, msg::Command, (w->id & 0xFFFF) | (notify::ButtonClicked << 16),
                     static_cast<LParam>(w->handle));
            }
            return 0;
        }
        break;
    case Builtin::UpDown:
        if (message == msg::UpDownSetBuddy) {
            Win* buddy = win(reinterpret_cast<Window>(first));
            Win* old = w->buddy;
            w->buddy = buddy;
            if (buddy != nullptr) {
                // The spinner sits at the right edge of its list.
                w->rect = platform::Rect{buddy->rect.right - 16, buddy->rect.top, buddy->rect.right,
                                         buddy->rect.bottom};
            }
            return static_cast<Result>(old != nullptr ? old->handle : 0);
        }
        break;
    default: break;
    }
    return defaultProc(w, message, first, second);
}

} // namespace sim
