// Wide-text helpers that never write past the buffer they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

std::size_t textLength(const wchar_t* text);
bool textEquals(const wchar_t* left, const wchar_t* right);
// Equal but for the case of the letters A to Z, as the file system compares names.
bool textEqualsIgnoringCase(const wchar_t* left, const wchar_t* right);
bool textEndsWithIgnoringCase(const wchar_t* text, const wchar_t* suffix);
// Appends as much of text as fits in buffer (capacity units with the terminator): for texts only shown.
void appendTextCut(wchar_t* buffer, std::size_t capacity, const wchar_t* text);

// One argument of formatText: a text for %s or a number for %d.
struct FormatArgument {
    const wchar_t* text;
    std::int32_t number;
    FormatArgument(const wchar_t* value) : text(value ? value : L""), number(0) {}
    FormatArgument(std::int32_t value) : text(nullptr), number(value) {}
};

// Formats a printf-like pattern that holds %s and %d into buffer (capacity units with the terminator).
// Gives false, with buffer emptied, when the result would not fit.
bool formatText(wchar_t* buffer, std::size_t capacity, const wchar_t* pattern,
                std::initializer_list<FormatArgument> arguments);

// A copy in newly allocated text (length + 1 units), or null when memory runs out.
wchar_t* duplicateText(const wchar_t* text);
