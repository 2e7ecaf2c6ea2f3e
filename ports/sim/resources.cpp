// Resources and language: texts by language (the overrides a test gives first), icons, the picture.
#include "ports/sim/phone/kernel.h"
#include "resources/text_table.h"

#include <algorithm>

namespace sim {

bool phoneHasTexts(std::uint16_t language) {
    // Every English: its primary language is the low ten bits of the id.
    constexpr std::uint16_t primaryEnglish = 0x09;
    return language::isChinese(language) || (language & 0x3FF) == primaryEnglish;
}

bool Kernel::chinese() const {
    return language::isChinese(options.language);
}

std::wstring Kernel::textById(std::uint32_t id) const {
    for (const auto& [overridden, text] : options.textOverrides) {
        if (overridden == id) {
            return text;
        }
    }
    for (std::size_t i = 0; i < resources::textTableSize; ++i) {
        if (resources::textTable[i].id == id) {
            const wchar_t* t = chinese() ? resources::textTable[i].chinese : resources::textTable[i].english;
            return t != nullptr ? t : L"";
        }
    }
    return {};
}

} // namespace sim

namespace platform {

using sim::kernel;

int loadString(Module module, std::uint32_t id, wchar_t* buffer, int capacity) {
    (void)module;
    if (buffer == nullptr || capacity <= 0) {
        return 0;
    }
    std::wstring text = kernel().textById(id);
    auto n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity - 1));
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return static_cast<int>(n);
}

Icon loadIcon(Module module, std::uint32_t id) {
    (void)module;
    if (id < resource::AppIcon || id > resource::RecordingIcon) {
        return nullptr;
    }
    return reinterpret_cast<Icon>(sim::iconBase + id);
}

Bitmap loadBitmap(Module module, std::uint32_t id) {
    (void)module;
    if (id != resource::MainBitmap) {
        return nullptr;
    }
    return reinterpret_cast<Bitmap>(sim::bitmapBase + id);
}

void destroyIcon(Icon icon) {
    (void)icon;
}

std::uint32_t userDefaultLanguage() {
    return kernel().options.language;
}

} // namespace platform
