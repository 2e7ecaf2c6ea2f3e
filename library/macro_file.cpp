#include "library/macro_file.h"

#include "library/places.h"
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "shell/memory.h"
#include "shell/wide_text.h"

#include <cstdint>

namespace {

constexpr std::size_t pathCapacity = file::PathCapacity;
constexpr std::uint32_t maxReadBytes = 0xFFFFFFFFu - 2; // the read is one call, and the buffer has 2 more

// ---- Reading

struct Token {
    const wchar_t* start;
    std::size_t length;
};

// Runs of commas are one separator, and commas before the first token are skipped: no field is empty.
bool nextToken(const wchar_t*& cursor, Token& token) {
    while (*cursor == L',') {
        ++cursor;
    }
    if (*cursor == 0) {
        return false;
    }
    token.start = cursor;
    while (*cursor != 0 && *cursor != L',') {
        ++cursor;
    }
    token.length = static_cast<std::size_t>(cursor - token.start);
    return true;
}

bool hasToken(const wchar_t* text) {
    Token token{};
    return nextToken(text, token);
}

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

// Signed decimal: blanks, a sign, then digits up to the first non-digit. A comma and the terminator are
// non-digits, so the number never runs past its token. Beyond 32 bits it stays at the limit, the same on
// every port.
std::int32_t readNumber(const wchar_t* at) {
    while (isBlank(*at)) {
        ++at;
    }
    bool negative = false;
    if (*at == L'+' || *at == L'-') {
        negative = *at == L'-';
        ++at;
    }
    constexpr std::int64_t limit = 2147483648LL;
    std::int64_t value = 0;
    while (*at >= L'0' && *at <= L'9') {
        value = value * 10 + (*at - L'0');
        if (value > limit) {
            value = limit;
        }
        ++at;
    }
    if (negative) {
        return static_cast<std::int32_t>(-value);
    }
    return static_cast<std::int32_t>(value < limit ? value : limit - 1);
}

wchar_t* copyToken(const Token& token) {
    wchar_t* copy = newText(token.length + 1);
    if (copy == nullptr) {
        return nullptr;
    }
    for (std::size_t i = 0; i < token.length; ++i) {
        copy[i] = token.start[i];
    }
    return copy;
}

// Reads the whole file into one zero-filled block as UTF-16LE text ended by a zero character: the block
// holds two zero bytes past the file, so a last odd byte becomes the low byte of a final character. What
// the read gives is used as it is. Null when memory runs out.
wchar_t* readFileText(platform::File in, std::uint64_t size) {
    std::size_t units = static_cast<std::size_t>((size + 1) / 2);
    if constexpr (sizeof(wchar_t) == 2) {
        auto* text = static_cast<wchar_t*>(platform::allocate(static_cast<std::size_t>(size) + 2));
        if (text != nullptr) {
            std::uint32_t bytesRead = 0;
            platform::readFile(in, text, static_cast<std::uint32_t>(size), &bytesRead);
        }
        return text;
    } else {
        // Wider host characters: the bytes are read into the back of the text's own block and widened
        // front to back; a character is written only where the bytes already taken were.
        wchar_t* text = newText(units + 1);
        if (text == nullptr) {
            return nullptr;
        }
        auto* block = reinterpret_cast<std::uint8_t*>(text);
        std::size_t blockBytes = (units + 1) * sizeof(wchar_t);
        std::uint8_t* bytes = block + (blockBytes - static_cast<std::size_t>(size) - 2);
        std::uint32_t bytesRead = 0;
        platform::readFile(in, bytes, static_cast<std::uint32_t>(size), &bytesRead);
        std::size_t out = 0;
        for (std::size_t i = 0; i < units; ++i) {
            auto unit = static_cast<std::uint32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            if (unit == 0) {
                break;
            }
            // A surrogate pair is one character of the host's wide text.
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
                auto low = static_cast<std::uint32_t>(bytes[2 * i + 2] | (bytes[2 * i + 3] << 8));
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
            text[out++] = static_cast<wchar_t>(unit);
        }
        text[out] = 0;
        return text;
    }
}

// ---- Writing

// Collects pieces as UTF-16LE bytes and hands them to the file in large writes; the bytes on the file are
// the same as piece by piece.
struct PieceWriter {
    platform::File file;
    bool ok = true;
    std::size_t used = 0;
    std::uint8_t bytes[2048];

    void flush() {
        if (used == 0 || !ok) {
            used = 0;
            return;
        }
        std::uint32_t written = 0;
        auto count = static_cast<std::uint32_t>(used);
        ok = platform::writeFile(file, bytes, count, &written) && written == count;
        used = 0;
    }
    void putUnit(std::uint32_t unit) {
        if (used + 2 > sizeof bytes) {
            flush();
        }
        bytes[used++] = static_cast<std::uint8_t>(unit & 0xFF);
        bytes[used++] = static_cast<std::uint8_t>((unit >> 8) & 0xFF);
    }
    void put(const wchar_t* text) {
        for (const wchar_t* at = text != nullptr ? text : L""; *at != 0; ++at) {
            auto c = static_cast<std::uint32_t>(*at);
            if (c > 0xFFFF) {
                c -= 0x10000;
                putUnit(0xD800 + (c >> 10));
                putUnit(0xDC00 + (c & 0x3FF));
            } else {
                putUnit(c);
            }
        }
    }
    void putNumber(std::int32_t number) {
        wchar_t piece[16];
        formatText(piece, 16, L"%d,", {number});
        put(piece);
    }
};

// The temporary file sits beside the macro under the same name with its last character changed, so it
// fits wherever the name fits and never ends in ".mac".
void makeTemporaryPath(wchar_t* path) {
    std::size_t length = textLength(path);
    if (length > 0) {
        path[length - 1] = path[length - 1] == L'~' ? L'_' : L'~';
    }
}

} // namespace

MacroFile openMacroFile(const wchar_t* path, OpenMode mode) {
    MacroFile result{};
    result.outcome = OpenOutcome::Failed;
    result.file = platform::invalidFile;
    result.forWriting = mode != OpenMode::Read;
    if (path == nullptr || !formatText(result.finalPath, pathCapacity, L"%s", {path})) {
        return result;
    }
    formatText(result.writePath, pathCapacity, L"%s", {path});
    switch (mode) {
    case OpenMode::Read:
        result.file =
            platform::createFile(path, file::ReadAccess, 0, file::OpenExisting, file::NormalAttributes);
        if (result.file != platform::invalidFile) {
            platform::setFilePosition(result.file, 0, file::FromStart);
            result.outcome = OpenOutcome::Opened;
        } else if (std::uint32_t error = platform::lastError();
                   error == file::ErrorFileNotFound || error == file::ErrorPathNotFound) {
            result.outcome = OpenOutcome::Missing;
        }
        return result;
    case OpenMode::CreateNew:
        result.file =
            platform::createFile(path, file::WriteAccess, 0, file::CreateNew, file::NormalAttributes);
        if (result.file != platform::invalidFile) {
            result.outcome = OpenOutcome::Opened;
        } else if (platform::lastError() == file::ErrorFileExists) {
            result.outcome = OpenOutcome::Exists;
        }
        return result;
    case OpenMode::Replace:
        // The old macro stays whole until the new one is written in full.
        makeTemporaryPath(result.writePath);
        result.file = platform::createFile(result.writePath, file::WriteAccess, 0, file::CreateAlways,
                                           file::NormalAttributes);
        if (result.file != platform::invalidFile) {
            result.outcome = OpenOutcome::Opened;
        }
        return result;
    }
    return result;
}

void closeMacroFile(platform::File macroFile) {
    if (macroFile != platform::invalidFile) {
        platform::closeFile(macroFile);
    }
}

bool writeMacro(platform::File macroFile, const MacroRecord& macro) {
    PieceWriter writer{macroFile, true, 0, {}};
    writer.put(L"#2,");
    writer.put(macro.targetPath);
    writer.put(L",");
    for (const MacroEvent* event = macro.eventList; event != nullptr && event->keyCode != 0 && writer.ok;
         event = event->next) {
        writer.putNumber(event->offsetMs);
        writer.putNumber(static_cast<std::int32_t>(event->keyCode));
        writer.putNumber(static_cast<std::int32_t>(event->flags));
    }
    writer.flush();
    return writer.ok;
}

bool finishMacroFile(MacroFile& macroFile, bool writeSucceeded) {
    if (!macroFile.forWriting || macroFile.outcome != OpenOutcome::Opened ||
        macroFile.file == platform::invalidFile) {
        return false;
    }
    bool closed = platform::closeFile(macroFile.file);
    macroFile.file = platform::invalidFile;
    bool replacing = !textEquals(macroFile.finalPath, macroFile.writePath);
    if (writeSucceeded && closed) {
        if (!replacing || platform::replaceFile(macroFile.finalPath, macroFile.writePath)) {
            return true;
        }
    }
    // Nothing half-written stays: a new file goes, and so does a temporary one; an old macro is untouched.
    platform::deleteFile(macroFile.writePath);
    return false;
}

namespace {

LoadOutcome outcomeOfOpen(OpenOutcome open) {
    switch (open) {
    case OpenOutcome::Opened: return LoadOutcome::Loaded;
    case OpenOutcome::Missing: return LoadOutcome::Missing;
    default: return LoadOutcome::Unreadable;
    }
}

// A pair parsed whole has its list: an end record first means no key to play.
template <class Record> LoadOutcome outcomeOfParse(bool whole, const Record* head) {
    if (!whole) {
        return LoadOutcome::NoMemory;
    }
    return head->keyCode == 0 ? LoadOutcome::HoldsNoKeys : LoadOutcome::Loaded;
}

// Parses text as the format its first character says.
LoadOutcome parseMacroText(const wchar_t* text, MacroRecord& macro) {
    if (text[0] == L'#') {
        // The header's second and third characters are not looked at.
        const wchar_t* body = text;
        for (int skipped = 0; skipped < 3 && *body != 0; ++skipped) {
            ++body;
        }
        if (!hasToken(body)) {
            return LoadOutcome::HoldsNoKeys;
        }
        macro.macroFormat = macroformat::Events;
        bool whole = parseFormat2(body, macro);
        return outcomeOfParse(whole, macro.eventList);
    }
    if (!hasToken(text)) {
        return LoadOutcome::HoldsNoKeys;
    }
    macro.macroFormat = macroformat::Strokes;
    bool whole = parseFormat1(text, macro);
    return outcomeOfParse(whole, macro.strokeList);
}

} // namespace

MacroLoad loadMacro(platform::Window owner, const wchar_t* name, bool nameIsFullPath, MacroRecord& macro) {
    MacroLoad load{};
    load.outcome = LoadOutcome::NoPath;
    if (name == nullptr) {
        return load;
    }
    // A path that does not fit is refused rather than cut: a cut path could name another macro.
    bool formed = nameIsFullPath ? formatText(load.path, pathCapacity, L"%s", {name})
                                 : formMacroFilePath(owner, load.path, name) == PathOutcome::Formed;
    if (!formed) {
        load.path[0] = 0;
        return load;
    }
    // A shortcut is no macro: the start-up follows one to its macro, and one that leads to none is named
    // here as a file that could not be read.
    if (textEndsWithIgnoringCase(load.path, place::ShortcutSuffix)) {
        load.outcome = LoadOutcome::Unreadable;
        return load;
    }
    MacroFile in = openMacroFile(load.path, OpenMode::Read);
    load.outcome = outcomeOfOpen(in.outcome);
    if (in.outcome != OpenOutcome::Opened) {
        return load;
    }
    std::uint64_t size = 0;
    if (!platform::fileSize(in.file, &size) || size > maxReadBytes) {
        closeMacroFile(in.file);
        load.outcome = LoadOutcome::Unreadable;
        return load;
    }
    wchar_t* text = readFileText(in.file, size);
    closeMacroFile(in.file);
    if (text == nullptr) {
        load.outcome = LoadOutcome::NoMemory;
        return load;
    }
    load.outcome = parseMacroText(text, macro);
    platform::release(text);
    return load;
}

namespace {

// Both formats begin alike: the first token is the target, then the records follow, each filled in the
// list's last record, to which a fresh end record is appended. Gives false when memory ran out; the list
// then holds what was read before, and ends with its end record.
template <class Record>
bool startList(const wchar_t*& cursor, Record*& list, wchar_t*& target, Record*& current) {
    Token token{};
    current = newRecord<Record>();
    if (current == nullptr) {
        return false;
    }
    list = current;
    nextToken(cursor, token);
    target = copyToken(token);
    return target != nullptr;
}

// The record just filled is followed by a fresh end record; without memory for one it becomes the end
// record itself.
template <class Record> bool appendEndRecord(Record*& current) {
    Record* next = newRecord<Record>();
    if (next == nullptr) {
        *current = Record{};
        return false;
    }
    current->next = next;
    current = next;
    return true;
}

} // namespace

bool parseFormat1(const wchar_t* text, MacroRecord& macro) {
    const wchar_t* cursor = text != nullptr ? text : L"";
    MacroKeyStroke* current = nullptr;
    if (!hasToken(cursor)) {
        return true;
    }
    if (!startList(cursor, macro.strokeList, macro.strokeTargetPath, current)) {
        return false;
    }
    Token token{};
    while (nextToken(cursor, token)) {
        if (token.start[0] != L'k') {
            current->delayMs = readNumber(token.start + 1);
            continue;
        }
        current->keyCode = static_cast<std::uint8_t>(readNumber(token.start + 1) & 0xFF);
        if (!appendEndRecord(current)) {
            return false;
        }
    }
    return true;
}

bool parseFormat2(const wchar_t* text, MacroRecord& macro) {
    const wchar_t* cursor = text != nullptr ? text : L"";
    MacroEvent* current = nullptr;
    if (!hasToken(cursor)) {
        return true;
    }
    if (!startList(cursor, macro.eventList, macro.targetPath, current)) {
        return false;
    }
    Token token{};
    // Offset, key and flags; a record cut short is still appended, and ends the list.
    while (true) {
        bool haveOffset = nextToken(cursor, token);
        if (haveOffset) {
            current->offsetMs = readNumber(token.start);
        }
        bool haveKey = haveOffset && nextToken(cursor, token);
        if (haveKey) {
            current->keyCode = static_cast<std::uint32_t>(readNumber(token.start));
        }
        bool haveFlags = haveKey && nextToken(cursor, token);
        if (haveFlags) {
            current->flags = static_cast<std::uint32_t>(readNumber(token.start));
        }
        if (!appendEndRecord(current)) {
            return false;
        }
        if (!haveFlags) {
            return true;
        }
    }
}

void releaseEvents(MacroRecord& macro) {
    MacroEvent* event = macro.eventList;
    while (event != nullptr) {
        MacroEvent* next = event->next;
        platform::release(event);
        event = next;
    }
    macro.eventList = nullptr;
    platform::release(macro.targetPath);
    macro.targetPath = nullptr;
}

void releaseStrokes(MacroRecord& macro) {
    MacroKeyStroke* stroke = macro.strokeList;
    while (stroke != nullptr) {
        MacroKeyStroke* next = stroke->next;
        platform::release(stroke);
        stroke = next;
    }
    macro.strokeList = nullptr;
    platform::release(macro.strokeTargetPath);
    macro.strokeTargetPath = nullptr;
}
