// Dialogs and message boxes: the dialog template, modal dialogs, message boxes.
#include "ports/sim/phone/kernel.h"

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
    for (auto& p : kernel().scheduler.programs) {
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
    return k.dialogManager.runDialog(k.scheduler.self(), k.windowManager.win(owner), procedure, parameter);
}

bool endDialog(Window dialog, Result endCode) {
    Win* w = kernel().windowManager.win(dialog);
    auto* d = sim::dataOf<sim::DialogData>(w);
    if (d == nullptr) {
        return false;
    }
    d->ended = true;
    d->endCode = endCode;
    return true;
}

int messageBox(Window owner, const wchar_t* text, const wchar_t* caption, std::uint32_t style) {
    return kernel().dialogManager.messageBox(owner, text, caption, style);
}

} // namespace platform
