// The soft-key menu bars' layouts, read from the resources' menu bar table.
#include "ports/sim/phone/menu_bars.h"

#include "resources/text_table.h"

namespace sim {

// Gathers one bar's layout by walking the whole menu bar table: entries whose bar matches fill the
// left key, the right key or the next item, so items keep the table's order. With no match, found
// stays false and the rest keeps its defaults.
BarLayout layoutOf(std::uint32_t bar) {
    BarLayout out;
    for (std::size_t i = 0; i < resources::menuBarTableSize; ++i) {
        const resources::MenuBarEntry& e = resources::menuBarTable[i];
        if (e.bar != bar) {
            continue;
        }
        out.found = true;
        switch (e.slot) {
        case resources::MenuSlot::Left:
            out.leftCommand = e.command;
            out.leftLabel = e.label;
            break;
        case resources::MenuSlot::Right:
            out.hasRight = true;
            out.rightCommand = e.command;
            out.rightLabel = e.label;
            break;
        case resources::MenuSlot::Item: out.items.emplace_back(e.command, e.label); break;
        }
    }
    return out;
}

} // namespace sim
