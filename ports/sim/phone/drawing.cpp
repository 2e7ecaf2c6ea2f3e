// Drawing: contexts by handle, each with the font, colour and bitmap selected into it.
#include "ports/sim/phone/kernel.h"

namespace sim {

DrawCtx* Drawing::context(platform::DrawContext c) {
    auto it = contexts.find(reinterpret_cast<std::uintptr_t>(c));
    return it != contexts.end() ? &it->second : nullptr;
}

platform::DrawContext Drawing::newContext(DrawCtx c) {
    std::uintptr_t handle = nextContext;
    nextContext += 0x10;
    c.font = defaultFont;
    contexts[handle] = c;
    return reinterpret_cast<platform::DrawContext>(handle);
}

void Drawing::forgetWindow(const Win* w) {
    for (auto& [handle, c] : contexts) {
        if (c.window == w) {
            c.window = nullptr;
        }
    }
}

} // namespace sim
