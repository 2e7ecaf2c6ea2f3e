// The desktop shell: shortcuts, their targets, and the program that a file's type opens.
#include "tests/e2e/port_tests.h"

#include <objbase.h>
#include <shlobj.h>

namespace port_tests {
namespace {

// A shortcut is a shell link to the bare path of its quoted target.
PORT_CASE(shortcut) {
    std::wstring folder = appDataPhonePath() + L"\\PortTest";
    platform::createFolder(folder.c_str());
    std::wstring target = folder + L"\\my macro.mac";
    CHECK(writeText(target, "x"));
    std::wstring link = folder + L"\\my macro.lnk";
    CHECK(platform::createShortcut(link.c_str(), (L"\"" + target + L"\"").c_str()));

    wchar_t linkDesktop[win32port::desktopPathCapacity];
    wchar_t targetDesktop[win32port::desktopPathCapacity];
    win32port::desktopPath(link, linkDesktop);
    win32port::desktopPath(target, targetDesktop);
    IShellLinkW* shellLink = nullptr;
    IPersistFile* persist = nullptr;
    CHECK(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                     reinterpret_cast<void**>(&shellLink))));
    if (shellLink != nullptr &&
        SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
        CHECK(SUCCEEDED(persist->Load(linkDesktop, STGM_READ)));
        wchar_t path[MAX_PATH] = {};
        CHECK(SUCCEEDED(shellLink->GetPath(path, MAX_PATH, nullptr, 0)));
        CHECK(lstrcmpiW(path, targetDesktop) == 0);
        persist->Release();
    }
    if (shellLink != nullptr) {
        shellLink->Release();
    }
    // Read back through the port: the phone's spelling, without the quotes.
    wchar_t read[file::PathCapacity] = {};
    CHECK(platform::readShortcut(link.c_str(), read));
    CHECK(lstrcmpiW(read, target.c_str()) == 0);
    DeleteFileW(linkDesktop);
    DeleteFileW(targetDesktop);
    wchar_t folderDesktop[win32port::desktopPathCapacity];
    win32port::desktopPath(folder, folderDesktop);
    RemoveDirectoryW(folderDesktop);
}

// A program's shortcut reads back as the phone spells the program's path; a file that is no shell link,
// and a missing one, give nothing. The program's own path is keystrand.exe's, or here port_tests.exe's.
PORT_CASE(shortcut_target) {
    std::wstring folder = appDataPhonePath() + L"\\PortTarget";
    platform::createFolder(folder.c_str());
    std::wstring program = L"\\Windows\\notepad.exe";
    std::wstring programLink = folder + L"\\Notepad.lnk";
    CHECK(platform::createShortcut(programLink.c_str(), program.c_str()));
    wchar_t read[file::PathCapacity] = {};
    CHECK(platform::readShortcut(programLink.c_str(), read));
    CHECK(lstrcmpiW(read, program.c_str()) == 0);

    std::wstring plain = folder + L"\\plain.lnk";
    CHECK(writeText(plain, "not a link"));
    CHECK(!platform::readShortcut(plain.c_str(), read));
    CHECK(!platform::readShortcut((folder + L"\\missing.lnk").c_str(), read));

    wchar_t own[file::PathCapacity] = {};
    CHECK(platform::programPath(own));
    wchar_t desktop[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, desktop, MAX_PATH);
    wchar_t ownDesktop[win32port::desktopPathCapacity];
    CHECK(win32port::desktopPath(own, ownDesktop));
    CHECK(lstrcmpiW(ownDesktop, desktop) == 0);

    for (const std::wstring& path : {programLink, plain}) {
        wchar_t remove[win32port::desktopPathCapacity];
        win32port::desktopPath(path, remove);
        DeleteFileW(remove);
    }
    wchar_t folderDesktop[win32port::desktopPathCapacity];
    win32port::desktopPath(folder, folderDesktop);
    RemoveDirectoryW(folderDesktop);
}

// The program that a file's type opens, as the shell finds it: a type registered to keystrand.exe names a
// file that is Keystrand, whatever the document's name; programs and shortcuts open themselves.
PORT_CASE(association) {
    wchar_t own[MAX_PATH];
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::wstring program = own;
    program.resize(program.rfind(L'\\'));
    program += L"\\keystrand.exe";
    const std::wstring command = L"\"" + program + L"\" \"%1\"";
    const wchar_t* type = L".ksxporttest";
    const wchar_t* kind = L"Keystrand.PortTestDocument";
    auto setDefault = [](const std::wstring& key, const std::wstring& value) {
        return RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, value.c_str(),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    };
    CHECK(setDefault(type, kind));
    CHECK(setDefault(std::wstring(kind) + L"\\shell\\open\\command", command));
    struct Row {
        const char* what;
        const wchar_t* path;
        bool named;          // a program is named
        bool namesKeystrand; // and it is Keystrand
    };
    const Row rows[] = {
        {"a document of the registered type", L"\\My Documents\\doc.ksxporttest", true, true},
        {"in quotes and capitals", L"\"C:\\My Documents\\DOC.KSXPORTTEST\"", true, true},
        {"a text file opens with another program", L"\\Windows\\readme.txt", true, false},
        {"a type nobody registered", L"\\Windows\\file.nosuchtype", false, false},
        {"no type", L"\\Windows\\file", false, false},
        {"a program", L"\\Windows\\notepad.exe", false, false},
        {"a shortcut", L"\\Windows\\Start Menu\\Notes.lnk", false, false},
    };
    for (const Row& row : rows) {
        wchar_t found[file::PathCapacity] = {};
        bool named = platform::associatedProgram(row.path, found);
        bool keystrand = named && platform::isThisProgram(found);
        if (named != row.named || keystrand != row.namesKeystrand) {
            std::printf("  %s: named %d (\"%ls\"), Keystrand %d; expected %d, %d\n", row.what, named, found,
                        keystrand, row.named, row.namesKeystrand);
            ++failures;
        }
    }
    RegDeleteTreeW(HKEY_CLASSES_ROOT, type);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kind);
}

} // namespace
} // namespace port_tests
