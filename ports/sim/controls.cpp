// The built-in window classes (the controls, the dialog manager, the device's own programs' windows),
// modal dialogs and message boxes.
#include "ports/sim/kernel.h"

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
    return lower(a) < lower(b);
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
    case Builtin::Notes:
        if (message == msg::KeyDown || message == msg::KeyUp) {
            bool down = message == msg::KeyDown;
            auto code = static_cast<std::uint32_t>(first);
            notesKeys.push_back(std::to_string(clock) + " " + std::to_string(code) +
                                (down ? " down" : " up"));
            if (down) {
                if (code >= 'A' && code <= 'Z') {
                    notesText += static_cast<wchar_t>(shiftDown ? code : code - 'A' + 'a');
                } else if ((code >= '0' && code <= '9') || code == ' ') {
                    notesText += static_cast<wchar_t>(code);
                } else if (code == key::Back && !notesText.empty()) {
                    notesText.pop_back();
                }
            }
            return 0;
        }
        return defaultProc(w, message, first, second);
    case Builtin::Cooperating:
        if (message == msg::Command) {
            cooperatingCommands.push_back(static_cast<std::uint32_t>(first));
            return 0;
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

std::vector<Win*> Kernel::tabStops(Win* dialog) const {
    std::vector<Win*> out;
    for (Win* c : dialog->children) {
        if ((c->style & 0x00010000u) != 0 && c->visible) {
            out.push_back(c);
        }
    }
    return out;
}

bool Kernel::dialogKey(Win* dialog, const Message& m) {
    auto code = static_cast<std::uint32_t>(m.first);
    if (code != key::Up && code != key::Down && code != key::Left && code != key::Right) {
        return false;
    }
    if (m.message == msg::KeyUp) {
        return true;
    }
    Win* current = dialog->focus;
    if (code == key::Up || code == key::Down) {
        std::vector<Win*> stops = tabStops(dialog);
        if (stops.empty()) {
            return true;
        }
        auto it = std::find(stops.begin(), stops.end(), current);
        std::size_t at = it == stops.end() ? 0 : static_cast<std::size_t>(it - stops.begin());
        std::size_t n = stops.size();
        if (it != stops.end()) {
            at = code == key::Down ? (at + 1) % n : (at + n - 1) % n;
        }
        setFocus(stops[at]);
        return true;
    }
    if (current == nullptr || current->builtin != Builtin::Listbox) {
        return false;
    }
    Win* spinner = nullptr;
    for (Win* c : dialog->children) {
        if (c->builtin == Builtin::UpDown && c->buddy == current) {
            spinner = c;
        }
    }
    if (spinner == nullptr || current->entries.empty()) {
        return true;
    }
    int n = static_cast<int>(current->entries.size());
    int at = current->selection;
    int step = code == key::Right ? 1 : -1;
    int next = at < 0 ? (step > 0 ? 0 : n - 1) : at + step;
    if (next < 0 || next >= n) {
        if ((spinner->style & style::UpDownWrap) == 0) {
            return true;
        }
        next = (next + n) % n;
    }
    if (next == at) {
        return true;
    }
    current->selection = next;
    if ((current->style & style::ListNotify) != 0 && current->parent != nullptr) {
        send(current->parent, msg::Command, (current->id & 0xFFFF) | (notify::ListSelectionChanged << 16),
             static_cast<LParam>(current->handle));
    }
    return true;
}

Result Kernel::runDialog(Program* p, Win* owner, platform::DialogProc proc, LParam param) {
    if (p == nullptr || proc == nullptr) {
        return -1;
    }
    Win* d = makeWindow(L"Dialog", L"", style::DialogTemplate, nullptr, p);
    d->builtin = Builtin::Dialog;
    d->dialogProc = proc;
    d->owner = owner;
    // 121 x 159 dialog units at the template's 8-point font: about 182 x 259 pixels until the shell
    // makes it full screen.
    d->rect = platform::Rect{0, 0, std::min(182, options.screenWidth), std::min(259, options.screenHeight)};
    zOrder.push_back(d);
    Window handle = d->h();
    auto alive = [this, handle] { return win(handle); };
    call(d, msg::InitDialog, 0, param, false);
    if (Win* dd = alive(); dd != nullptr && !dd->ended) {
        if (dd->focus == nullptr) {
            std::vector<Win*> stops = tabStops(dd);
            if (!stops.empty()) {
                setFocus(stops.front());
            }
        }
        show(dd, true);
    }
    bool quitSeen = false;
    for (;;) {
        Win* dd = alive();
        if (dd == nullptr || dd->ended) {
            break;
        }
        Message m{};
        if (!fetch(*p, m, false, [&] {
                Win* x = alive();
                return x == nullptr || x->ended;
            })) {
            break;
        }
        if (m.message == msg::Quit) {
            quitSeen = true;
            break;
        }
        if ((m.message == msg::KeyDown || m.message == msg::KeyUp)) {
            Win* target = win(m.window);
            if (target != nullptr && topOf(target) == dd && dialogKey(dd, m)) {
                continue;
            }
        }
        platform::translateMessage(&m);
        platform::dispatchMessage(&m);
    }
    (void)quitSeen;
    Result code = 0;
    if (Win* dd = alive()) {
        code = dd->endCode;
        destroy(dd);
    }
    return code;
}

int Kernel::messageBox(Window owner, const wchar_t* text, const wchar_t* caption, std::uint32_t style) {
    std::wstring body = text != nullptr ? text : L"";
    boxes.push_back(MessageBoxRecord{owner, body, caption != nullptr ? caption : L"", style, 0});
    std::size_t index = boxes.size() - 1;
    trace("message box \"" + narrow(body) + "\"");
    openBoxes.push_back(OpenBox{body, boxes.back().caption, style});
    struct Close {
        Kernel& k;
        ~Close() {
            k.openBoxes.pop_back();
            k.waitingBox = false;
        }
    } close{*this};
    Program* p = self();
    int answer = 0;
    if (p != nullptr) {
        Message m{};
        // What is due now is handled before the answer is taken, as a user needs a moment to press a key.
        while (fetch(*p, m, false, nullptr, false)) {
            platform::translateMessage(&m);
            platform::dispatchMessage(&m);
        }
        while (answers.empty()) {
            waitingBox = true;
            if (fetch(*p, m, false, [this] { return !answers.empty(); })) {
                waitingBox = false;
                platform::translateMessage(&m);
                platform::dispatchMessage(&m);
            }
        }
        waitingBox = false;
    }
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    boxes[index].answer = answer;
    trace("message box answer " + std::to_string(answer));
    return answer;
}

} // namespace sim

namespace platform {

using sim::kernel;
using sim::Win;

namespace {
struct TemplateImage {
    std::uint32_t style;
    std::uint32_t extendedStyle;
    std::uint16_t itemCount;
    std::int16_t x, y, width, height;
};
const TemplateImage dialogTemplate108{style::DialogTemplate, 0, 0, 0, 0, 121, 159};

bool isProgramModule(Module module) {
    for (auto& p : kernel().programs) {
        if (p->module == module) {
            return true;
        }
    }
    return false;
}
} // namespace

Resource findResource(Module module, std::uint32_t id, std::uint32_t type) {
    if (!isProgramModule(module) || id != resource::DialogTemplate || type != resource::DialogResourceType) {
        return nullptr;
    }
    return reinterpret_cast<Resource>(const_cast<TemplateImage*>(&dialogTemplate108));
}

const void* loadResource(Module module, Resource resource) {
    if (!isProgramModule(module) || resource == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<const void*>(resource);
}

Result runDialogFromTemplate(Module module, const void* dialogTemplate, Window owner, DialogProc procedure,
                             LParam parameter) {
    (void)module;
    if (dialogTemplate == nullptr) {
        return -1;
    }
    sim::Kernel& k = kernel();
    return k.runDialog(k.self(), k.win(owner), procedure, parameter);
}

bool endDialog(Window dialog, Result endCode) {
    Win* w = kernel().win(dialog);
    if (w == nullptr || w->builtin != sim::Builtin::Dialog) {
        return false;
    }
    w->ended = true;
    w->endCode = endCode;
    return true;
}

int messageBox(Window owner, const wchar_t* text, const wchar_t* caption, std::uint32_t style) {
    return kernel().messageBox(owner, text, caption, style);
}

} // namespace platform
