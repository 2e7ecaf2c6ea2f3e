#include "ports/win32/command_line.h"

namespace win32port {

namespace {

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

} // namespace

std::wstring_view commandTail(const wchar_t* commandLine) {
    if (commandLine == nullptr) {
        return {};
    }
    const wchar_t* p = commandLine;
    // The program's name ends at its closing quote, or at the first blank when it is not quoted.
    if (*p == L'"') {
        ++p;
        while (*p != 0 && *p != L'"') {
            ++p;
        }
        if (*p == L'"') {
            ++p;
        }
    } else {
        while (*p != 0 && !isBlank(*p)) {
            ++p;
        }
    }
    while (isBlank(*p)) {
        ++p;
    }
    std::wstring_view tail(p);
    while (!tail.empty() && isBlank(tail.back())) {
        tail.remove_suffix(1);
    }
    // A file name holds no quote: only a whole path in quotes is unquoted.
    if (tail.size() >= 2 && tail.front() == L'"' && tail.back() == L'"' &&
        tail.find(L'"', 1) == tail.size() - 1) {
        tail.remove_prefix(1);
        tail.remove_suffix(1);
    }
    return tail;
}

} // namespace win32port
