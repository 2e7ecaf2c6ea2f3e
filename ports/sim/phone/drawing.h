// Drawing: the operations drawn, the contexts and the fonts.
#pragma once

#include "platform/types.h"
#include "ports/sim/device.h"

#include <cstdint>
#include <map>
#include <vector>

namespace sim {

struct Win;

struct DrawCtx {
    Win* window = nullptr;
    bool screen = false;
    bool memory = false;
    std::uintptr_t font = 0;
    std::uint32_t colour = 0;
    std::uint32_t bitmap = 0;
};

struct FontRec {
    int height, width, weight;
};

struct Drawing {
    std::vector<DrawOp> ops;
    std::map<std::uintptr_t, DrawCtx> contexts;
    std::uintptr_t nextContext = 0xDC000;
    std::map<std::uintptr_t, FontRec> fonts;
    std::uintptr_t nextFont = 0xF0000;
    std::uint32_t lastScreenIcon = 0;
    DrawCtx* context(platform::DrawContext c);
    platform::DrawContext newContext(DrawCtx c); // with the default font
    // A window that goes leaves its paint contexts without one.
    void forgetWindow(const Win* w);
};

} // namespace sim
