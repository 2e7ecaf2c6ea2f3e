#include "ports/win32/command_line.h"

namespace win32port {

const wchar_t* commandTail(const wchar_t* commandLine) {
    if (commandLine == nullptr) {
        return L"";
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
        while (*p != 0 && *p != L' ' && *p != L'\t') {
            ++p;
        }
    }
    while (*p == L' ' || *p == L'\t') {
        ++p;
    }
    return p;
}

} // namespace win32port
