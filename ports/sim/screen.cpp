// The screen as text: what a user would read on the phone right now.
#include "ports/sim/screen.h"

#include "ports/sim/phone/kernel.h"
#include "resources/text_table.h"

namespace sim {

namespace {

std::string describeControl(const Kernel& k, const Win* c) {
    std::string out;
    bool focused = k.windowManager.focus() == c;
    std::string mark = focused ? "> " : "  ";
    if (dataOf<EditData>(c) != nullptr) {
        out = mark + "edit [" + narrow(c->text) + "]\n";
    } else if (const auto* button = dataOf<ButtonData>(c)) {
        out = mark + (button->checked ? "[x] " : "[ ] ") + narrow(c->text) + "\n";
    } else if (const auto* list = dataOf<ListData>(c)) {
        out = mark + "list";
        if (list->entries.empty()) {
            out += " (empty)";
        }
        out += "\n";
        for (std::size_t i = 0; i < list->entries.size(); ++i) {
            bool selected = static_cast<int>(i) == list->selection;
            out += std::string("    ") + (selected ? "* " : "  ") + narrow(list->entries[i]) + "\n";
        }
    } else if (dataOf<UpDownData>(c) == nullptr) {
        bool label = folded(c->className) == L"static";
        out = mark + (label ? "label" : narrow(c->className)) + " \"" + narrow(c->text) + "\"\n";
    }
    return out;
}

} // namespace

std::string screenText(const Kernel& k) {
    std::string out;
    Win* front = k.windowManager.foreground();
    std::string size = std::to_string(k.options.screenWidth) + "x" + std::to_string(k.options.screenHeight);
    if (front == nullptr) {
        out += "(home screen) " + size + "\n";
    } else {
        // A window without a title (the About page) is named by the first line it paints, its own title.
        std::wstring title = front->text;
        if (title.empty() && !front->paintTexts.empty()) {
            title = front->paintTexts.front();
        }
        out += joined({"== ", narrow(title), " == ", size, "\n"});
        if (front == k.builtins.notes) {
            out += "  " + narrow(k.builtins.notesText) + "\n";
        } else if (dataOf<DialogData>(front) != nullptr) {
            for (const Win* c : front->children) {
                out += describeControl(k, c);
            }
            for (const std::wstring& t : front->paintTexts) {
                out += "  " + narrow(t) + "\n";
            }
        } else {
            for (const std::wstring& t : front->paintTexts) {
                out += "  " + narrow(t) + "\n";
            }
        }
        if (Win* bar = k.windowManager.menuBarOf(front)) {
            std::wstring left, right;
            std::vector<std::wstring> items;
            for (std::size_t i = 0; i < resources::menuBarTableSize; ++i) {
                const resources::MenuBarEntry& e = resources::menuBarTable[i];
                if (e.bar != dataOf<MenuBarData>(bar)->barId) {
                    continue;
                }
                if (e.slot == resources::MenuSlot::Left) {
                    left = k.textById(e.label);
                } else if (e.slot == resources::MenuSlot::Right) {
                    right = k.textById(e.label);
                } else {
                    items.push_back(k.textById(e.label));
                }
            }
            if (dataOf<MenuBarData>(bar)->popupOpen) {
                out += "  menu:\n";
                for (std::size_t i = 0; i < items.size(); ++i) {
                    out += std::string("   ") +
                           (static_cast<int>(i) == dataOf<MenuBarData>(bar)->popupItem ? ">" : " ") +
                           std::to_string(i + 1) + " " + narrow(items[i]) + "\n";
                }
            }
            out += joined({"[", narrow(left), "] [", narrow(right), "]\n"});
        }
    }
    for (const OpenBox& box : k.dialogManager.openBoxes) {
        out += joined({"+ message box \"", narrow(box.caption), "\": ", narrow(box.text), "\n"});
    }
    return out;
}

} // namespace sim
