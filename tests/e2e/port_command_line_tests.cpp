// The command line's tail: the macro file that the shell passes to keystrand.exe.
#include "tests/e2e/port_tests.h"

#include "ports/win32/command_line.h"

namespace port_tests {
namespace {

// The path after the program's name, as the association's "%1", drag and drop, "Open with" and a bare
// command line pass it.
PORT_CASE(command_tail) {
    struct Row {
        const wchar_t* line;
        const wchar_t* tail;
    };
    const Row rows[] = {
        {L"\"C:\\Program Files\\Keystrand\\keystrand.exe\" C:\\users\\a b\\x.mac", L"C:\\users\\a b\\x.mac"},
        {L"\"C:\\Program Files\\Keystrand\\keystrand.exe\" \"C:\\users\\a b\\x.mac\"",
         L"C:\\users\\a b\\x.mac"},
        {L"keystrand.exe C:\\x.mac", L"C:\\x.mac"},
        {L"keystrand.exe", L""},
        {L"\"keystrand.exe\"", L""},
        {L"keystrand.exe   \t  \"quoted path\"", L"quoted path"},
        {L"keystrand.exe \"quoted path\"  \t", L"quoted path"},
        {L"keystrand.exe \"\"", L""},
        {L"keystrand.exe \"\"x.mac\"\"", L"\"\"x.mac\"\""},
        {L"keystrand.exe \"a.mac\" \"b.mac\"", L"\"a.mac\" \"b.mac\""},
        {L"keystrand.exe \"half.mac", L"\"half.mac"},
        {L"keystrand.exe\tC:\\a", L"C:\\a"},
        {L"\"C:\\a b\\k.exe\"C:\\x.mac", L"C:\\x.mac"},
        {L"\"unterminated", L""},
        {L"k.exe x   ", L"x"},
        {L"", L""},
    };
    for (const Row& row : rows) {
        CHECK_TEXT(std::wstring(win32port::commandTail(row.line)), row.tail);
    }
    CHECK(win32port::commandTail(nullptr).empty());
}

} // namespace
} // namespace port_tests
