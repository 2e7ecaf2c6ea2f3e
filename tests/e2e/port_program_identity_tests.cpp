// What a program file is, whatever its name or folder.
#include "tests/e2e/port_tests.h"

namespace port_tests {
namespace {

// Keystrand is known by its version resource or as the very file, whatever its name or folder.
PORT_CASE(program_identity) {
    wchar_t own[MAX_PATH];
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::wstring folder = own;
    // Cuts at the last backslash and drops it too, so "C:\t\port_tests.exe" becomes "C:\t"; the
    // next literal brings its own separator.
    folder.resize(folder.rfind(L'\\'));
    std::wstring program = folder + L"\\keystrand.exe";
    std::wstring copies = appDataPhonePath() + L"\\PortIdentity";
    platform::createFolder(copies.c_str());
    std::wstring copy = copies + L"\\Other Name.exe";
    wchar_t copyDesktop[win32port::desktopPathCapacity];
    // CopyFileW and DeleteFileW need the desktop's spelling, while isThisProgram is given the
    // phone's.
    win32port::desktopPath(copy, copyDesktop);
    // FALSE lets the copy overwrite one left behind by an interrupted run.
    CHECK(CopyFileW(program.c_str(), copyDesktop, FALSE));
    std::wstring text = copies + L"\\notes.txt";
    // The text holds the program's name, so a check that merely searched the content for it would
    // fail the text file's row.
    CHECK(writeText(text, "keystrand.exe"));
    struct Row {
        const char* what;
        std::wstring path;
        bool isThis;
    };
    const Row rows[] = {
        {"keystrand.exe", program, true},
        {"a copy under another name", copy, true},
        {"the copy in quotes", L"\"" + copy + L"\"", true},
        {"the running file itself", own, true},
        {"a program without a version resource", L"\\Windows\\keylogger.exe", false},
        {"a program with another original name", L"\\Windows\\notepad.exe", false},
        {"a text file", text, false},
        {"a missing file", copies + L"\\missing.exe", false},
    };
    for (const Row& row : rows) {
        if (platform::isThisProgram(row.path.c_str()) != row.isThis) {
            // The two flags differ here, so the negated expectation is the answer that was
            // received.
            std::printf("  %s: %d, expected %d\n", row.what, !row.isThis, row.isThis);
            ++failures;
        }
    }
    // Both files go before their folder, because RemoveDirectoryW removes only an empty one.
    DeleteFileW(copyDesktop);
    wchar_t remove[win32port::desktopPathCapacity];
    win32port::desktopPath(text, remove);
    DeleteFileW(remove);
    win32port::desktopPath(copies, remove);
    RemoveDirectoryW(remove);
}

} // namespace
} // namespace port_tests
