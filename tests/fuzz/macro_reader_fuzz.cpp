// Any bytes as a macro file: the readers stay inside their buffers, end every list and leak nothing.
// Built twice: macro_text_fuzz gives the bytes to the parsers as text (fast), macro_file_fuzz writes them
// to the device and loads them with loadMacro (FUZZ_WHOLE_FILE: the file reading and its text as well).
#include "library/macro_file.h"
#include "ports/sim/storage.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

sim::Storage& deviceStorage() {
    static std::unique_ptr<sim::Storage> storage = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "keystrand-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        auto made = std::make_unique<sim::Storage>(pattern);
        sim::Storage::setCurrent(made.get());
        // The readers' blocks are counted in a heap of the storage's life.
        static sim::Heap heap;
        sim::Heap::setCurrent(&heap);
        return made;
    }();
    return *storage;
}

// Every list ends with a record whose key code is 0 before its links run out.
void checkEnded(const MacroRecord& macro) {
    for (const MacroEvent* e = macro.eventList; e != nullptr && e->keyCode != 0; e = e->next) {
        if (e->next == nullptr) {
            std::abort();
        }
    }
    for (const MacroKeyStroke* s = macro.strokeList; s != nullptr && s->keyCode != 0; s = s->next) {
        if (s->next == nullptr) {
            std::abort();
        }
    }
}

void releaseAndCheck(MacroRecord& macro, std::size_t blocksBefore) {
    checkEnded(macro);
    releaseEvents(macro);
    releaseStrokes(macro);
    if (sim::Heap::current()->stats().blocksInUse != blocksBefore) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sim::Storage& storage = deviceStorage();
    std::size_t blocksBefore = sim::Heap::current()->stats().blocksInUse;

#if defined(FUZZ_WHOLE_FILE)
    // The whole road: a file on the device, read by loadMacro.
    storage.writeAll(L"\\Application Data\\Keystrand\\Fuzz.mac",
                     std::vector<std::uint8_t>(data, data + size));
    MacroRecord loaded;
    loadMacro(nullptr, L"Fuzz.mac", false, loaded);
    releaseAndCheck(loaded, blocksBefore);
#else
    // The parsers alone on the same bytes taken as host wide text, ended by a zero character.
    std::vector<wchar_t> text(size / 2 + 1, L'\0');
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        text[i / 2] = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    }
    MacroRecord parsed;
    parseFormat1(text.data(), parsed);
    parseFormat2(text.data(), parsed);
    releaseAndCheck(parsed, blocksBefore);
#endif
    return 0;
}
