#include "shell/wide_text.h"

#include "shell/memory.h"

std::size_t textLength(const wchar_t* text) {
    std::size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

bool textEquals(const wchar_t* left, const wchar_t* right) {
    while (*left != 0 && *left == *right) {
        ++left;
        ++right;
    }
    return *left == *right;
}

namespace {

wchar_t lowerCase(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

} // namespace

bool textEqualsIgnoringCase(const wchar_t* left, const wchar_t* right) {
    while (*left != 0 && lowerCase(*left) == lowerCase(*right)) {
        ++left;
        ++right;
    }
    return lowerCase(*left) == lowerCase(*right);
}

bool textEndsWithIgnoringCase(const wchar_t* text, const wchar_t* suffix) {
    std::size_t length = textLength(text);
    std::size_t suffixLength = textLength(suffix);
    return length >= suffixLength && textEqualsIgnoringCase(text + length - suffixLength, suffix);
}

void appendTextCut(wchar_t* buffer, std::size_t capacity, const wchar_t* text) {
    std::size_t length = textLength(buffer);
    while (*text != 0 && length + 1 < capacity) {
        buffer[length++] = *text++;
    }
    buffer[length] = 0;
}

namespace {

struct Writer {
    wchar_t* buffer;
    std::size_t capacity;
    std::size_t length = 0;
    bool fits = true;

    void put(wchar_t character) {
        if (length + 1 >= capacity) {
            fits = false;
            return;
        }
        buffer[length++] = character;
    }
};

void putNumber(Writer& writer, std::int32_t number) {
    wchar_t digits[12];
    int count = 0;
    // Work on the negative side so that the most negative number needs no special case.
    std::int64_t value = number;
    bool negative = value < 0;
    if (!negative) {
        value = -value;
    }
    do {
        digits[count++] = static_cast<wchar_t>(L'0' - value % 10);
        value /= 10;
    } while (value != 0);
    if (negative) {
        writer.put(L'-');
    }
    while (count > 0) {
        writer.put(digits[--count]);
    }
}

} // namespace

bool formatText(wchar_t* buffer, std::size_t capacity, const wchar_t* pattern,
                std::initializer_list<FormatArgument> arguments) {
    if (capacity == 0) {
        return false;
    }
    Writer writer{buffer, capacity};
    const FormatArgument* argument = arguments.begin();
    for (const wchar_t* at = pattern; *at != 0 && writer.fits; ++at) {
        if (*at == L'%' && (at[1] == L's' || at[1] == L'd') && argument != arguments.end()) {
            if (at[1] == L's') {
                for (const wchar_t* from = argument->text ? argument->text : L""; *from != 0; ++from) {
                    writer.put(*from);
                }
            } else {
                putNumber(writer, argument->number);
            }
            ++argument;
            ++at;
        } else {
            writer.put(*at);
        }
    }
    if (!writer.fits) {
        buffer[0] = 0;
        return false;
    }
    buffer[writer.length] = 0;
    return true;
}

wchar_t* duplicateText(const wchar_t* text) {
    std::size_t length = textLength(text);
    wchar_t* copy = newText(length + 1);
    if (copy == nullptr) {
        return nullptr;
    }
    for (std::size_t i = 0; i < length; ++i) {
        copy[i] = text[i];
    }
    return copy;
}
