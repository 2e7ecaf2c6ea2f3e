// The dialog manager: the procedure around a dialog procedure, the modal loop with its tab stops and dialog
// keys, and message boxes that wait for the driver's answer.
#include "ports/sim/phone/dialog_manager.h"

#include "platform/ids.h"
#include "platform/numbers.h"
#include "ports/sim/phone/scheduler.h"
#include "ports/sim/phone/window_manager.h"
#include "ports/sim/text.h"

#include <algorithm>

namespace sim {

using platform::LParam;
using platform::Message;
using platform::Result;
using platform::Window;
using platform::WParam;

DialogManager::DialogManager(const DeviceOptions& o, Scheduler& s, WindowManager& w,
                             std::function<void(const std::string&)> t)
    : options(o), scheduler(s), windows(w), trace(std::move(t)) {}

Result dialogManagerProc(Window window, std::uint32_t message, WParam first, LParam second) {
    WindowManager& windows = WindowManager::current();
    Win* w = windows.win(window);
    auto* dialog = dataOf<DialogData>(w);
    if (dialog == nullptr) {
        return platform::defaultWindowProc(window, message, first, second);
    }
    Result r = dialog->proc != nullptr ? dialog->proc(window, message, first, second) : 0;
    if (message == msg::InitDialog || r != 0 || windows.win(window) == nullptr) {
        return r;
    }
    if (message == msg::Close) {
        // The dialog manager turns closing into Cancel.
        windows.post(w, msg::Command, cmd::Cancel, 0);
        return 0;
    }
    return windows.defaultProc(w, message, first, second);
}

std::vector<Win*> DialogManager::tabStops(Win* dialog) const {
    std::vector<Win*> out;
    for (Win* c : dialog->children) {
        if ((c->style & 0x00010000u) != 0 && c->visible) {
            out.push_back(c);
        }
    }
    return out;
}

bool DialogManager::dialogKey(Win* dialog, const Message& m) {
    WindowManager& wm = windows;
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
        wm.setFocus(stops[at]);
        return true;
    }
    auto* list = dataOf<ListData>(current);
    if (list == nullptr) {
        return false;
    }
    Win* spinner = nullptr;
    for (Win* c : dialog->children) {
        if (auto* upDown = dataOf<UpDownData>(c); upDown != nullptr && upDown->buddy == current) {
            spinner = c;
        }
    }
    if (spinner == nullptr || list->entries.empty()) {
        return true;
    }
    int n = static_cast<int>(list->entries.size());
    int at = list->selection;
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
    list->selection = next;
    if ((current->style & style::ListNotify) != 0 && current->parent != nullptr) {
        wm.send(current->parent, msg::Command, (current->id & 0xFFFF) | (notify::ListSelectionChanged << 16),
                static_cast<LParam>(current->handle));
    }
    return true;
}

Result DialogManager::runDialog(Program* p, Win* owner, platform::DialogProc proc, LParam param) {
    if (p == nullptr || proc == nullptr) {
        return -1;
    }
    WindowManager& wm = windows;
    Win* d = wm.makeWindow(L"Dialog", L"", style::DialogTemplate, nullptr, p);
    d->proc = dialogManagerProc;
    d->data = DialogData{proc};
    d->owner = owner;
    // 121 x 159 dialog units at the template's 8-point font: about 182 x 259 pixels until the shell
    // makes it full screen.
    d->rect = platform::Rect{0, 0, std::min(182, options.screenWidth), std::min(259, options.screenHeight)};
    wm.zOrder.push_back(d);
    Window handle = d->h();
    auto alive = [&wm, handle] { return wm.win(handle); };
    wm.call(d, msg::InitDialog, 0, param, false);
    if (Win* dd = alive(); dd != nullptr && !dataOf<DialogData>(dd)->ended) {
        if (dd->focus == nullptr) {
            std::vector<Win*> stops = tabStops(dd);
            if (!stops.empty()) {
                wm.setFocus(stops.front());
            }
        }
        wm.show(dd, true);
    }
    for (;;) {
        Win* dd = alive();
        if (dd == nullptr || dataOf<DialogData>(dd)->ended) {
            break;
        }
        Message m{};
        if (!wm.fetch(*p, m, false, [&] {
                Win* x = alive();
                return x == nullptr || dataOf<DialogData>(x)->ended;
            })) {
            break;
        }
        if (m.message == msg::Quit) {
            break;
        }
        if ((m.message == msg::KeyDown || m.message == msg::KeyUp)) {
            Win* target = wm.win(m.window);
            if (target != nullptr && wm.topOf(target) == dd && dialogKey(dd, m)) {
                continue;
            }
        }
        platform::translateMessage(&m);
        platform::dispatchMessage(&m);
    }
    Result code = 0;
    if (Win* dd = alive()) {
        code = dataOf<DialogData>(dd)->endCode;
        wm.destroy(dd);
    }
    return code;
}

int DialogManager::messageBox(Window owner, const wchar_t* text, const wchar_t* caption,
                              std::uint32_t style) {
    std::wstring body = text != nullptr ? text : L"";
    boxes.push_back(MessageBoxRecord{owner, body, caption != nullptr ? caption : L"", style, 0});
    std::size_t index = boxes.size() - 1;
    trace("message box \"" + narrow(body) + "\"");
    openBoxes.push_back(OpenBox{body, boxes.back().caption, style, scheduler.self()});
    struct Close {
        DialogManager& k;
        ~Close() {
            k.openBoxes.pop_back();
            k.waitingBox = false;
        }
    } close{*this};
    WindowManager& wm = windows;
    Program* p = scheduler.self();
    int answer = 0;
    if (p != nullptr) {
        Message m{};
        // What is due now is handled before the answer is taken, as a user needs a moment to press a key.
        while (wm.fetch(*p, m, false, nullptr, false)) {
            platform::translateMessage(&m);
            platform::dispatchMessage(&m);
        }
        while (answers.empty()) {
            waitingBox = true;
            if (wm.fetch(*p, m, false, [this] { return !answers.empty(); })) {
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
