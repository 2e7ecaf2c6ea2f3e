// The texts of the language modules, the program's own resources, its manifest and its version record.
#include "tests/e2e/port_tests.h"

#include <algorithm>
#include <cstring>

namespace port_tests {
namespace {

// Texts come from the language module by number, cut to the capacity; a missing one loads as nothing.
PORT_CASE(texts) {
    wchar_t buffer[textBufferCapacity];
    CHECK(platform::loadString(instance(), text::AppTitle, buffer, textBufferCapacity) == 9);
    CHECK_TEXT(buffer, L"Keystrand");
    CHECK(platform::loadString(instance(), text::LocationWindows, buffer, textBufferCapacity) == 8);
    CHECK_TEXT(buffer, L"\\Windows");
    CHECK(platform::loadString(instance(), text::ProductLine, buffer, 5) == 4);
    CHECK(buffer[4] == 0);
    buffer[0] = L'x';
    CHECK(platform::loadString(instance(), 39999, buffer, textBufferCapacity) == 0);
    CHECK(buffer[0] == 0);
    // The language the texts follow.
    LANGID language = GetUserDefaultUILanguage();
    CHECK(platform::userDefaultLanguage() == language);
    platform::loadString(instance(), text::MenuExit, buffer, textBufferCapacity);
    CHECK_TEXT(buffer, language == 0x0804 ? L"\x9000\x51fa" : L"Exit");
}

// Under a Chinese user interface (LANG=zh_CN.UTF-8 under Wine) the texts come from the Chinese module.
PORT_CASE(texts_chinese) {
    CHECK(platform::userDefaultLanguage() == 0x0804);
    wchar_t buffer[textBufferCapacity];
    CHECK(platform::loadString(instance(), text::MenuExit, buffer, textBufferCapacity) == 2);
    CHECK_TEXT(buffer, L"\x9000\x51fa");
    CHECK(platform::loadString(instance(), text::LocationStartMenu, buffer, textBufferCapacity) == 4);
    CHECK_TEXT(buffer, L"\x5f00\x59cb\x83dc\x5355");
    // Texts the same in both languages still come through.
    platform::loadString(instance(), text::AppTitle, buffer, textBufferCapacity);
    CHECK_TEXT(buffer, L"Keystrand");
    // The soft keys' labels name their PC keys in this language too.
    HWND window = makeRecordingWindow();
    HWND bar = toHwnd(makeMenuBar(window, menubar::Main));
    wchar_t label[win32port::softKeyLabelCapacity];
    win32port::softKeyLabel(bar, false, label);
    CHECK_TEXT(label, L"F1 \x64ad\x653e");
    win32port::softKeyLabel(bar, true, label);
    CHECK_TEXT(label, L"F2 \x83dc\x5355");
    DestroyWindow(window);
}

// The program's own resources: the empty dialog template, the state icons at 16 x 16 and the picture.
PORT_CASE(resources) {
    platform::Resource found =
        platform::findResource(instance(), resource::DialogTemplate, resource::DialogResourceType);
    CHECK(found != nullptr);
    const auto* dialog = static_cast<const DLGTEMPLATE*>(platform::loadResource(instance(), found));
    CHECK(dialog != nullptr);
    if (dialog != nullptr) {
        CHECK(dialog->style == style::DialogTemplate);
        CHECK(dialog->cdit == 0 && dialog->x == 0 && dialog->y == 0 && dialog->cx == 121 &&
              dialog->cy == 159);
        // Menu, class and title are empty; the point size and face name follow.
        const auto* words = reinterpret_cast<const WORD*>(dialog + 1);
        CHECK(words[0] == 0 && words[1] == 0 && words[2] == 0);
        CHECK(words[3] == 8);
        CHECK_TEXT(reinterpret_cast<const wchar_t*>(words + 4), L"MS Shell Dlg 2");
    }
    for (std::uint32_t id = resource::IdleIcon; id <= resource::RecordingIcon; ++id) {
        platform::Icon icon = platform::loadIcon(instance(), id);
        CHECK(icon != nullptr);
        ICONINFO info{};
        BITMAP mask{};
        if (icon != nullptr && GetIconInfo(reinterpret_cast<HICON>(icon), &info)) {
            GetObjectW(info.hbmMask, sizeof mask, &mask);
            CHECK(mask.bmWidth == 16);
            DeleteObject(info.hbmMask);
            DeleteObject(info.hbmColor);
        }
        platform::destroyIcon(icon);
    }
    CHECK(platform::loadIcon(instance(), resource::AppIcon) != nullptr);
    platform::Bitmap picture = platform::loadBitmap(instance(), resource::MainBitmap);
    CHECK(picture != nullptr);
    BITMAP bitmap{};
    GetObjectW(reinterpret_cast<HBITMAP>(picture), sizeof bitmap, &bitmap);
    CHECK(bitmap.bmWidth == resource::MainBitmapWidth && bitmap.bmHeight == resource::MainBitmapHeight);
    platform::deleteBitmap(picture);
}

// ---- the manifest and the version record

// The version the build gives: the one the manifest and the version record must carry.
const char* const expectedVersion = KEYSTRAND_VERSION_TEXT;

std::string resourceText(HMODULE module, UINT id, UINT type) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
    if (found == nullptr) {
        return {};
    }
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
    return bytes != nullptr ? std::string(bytes, SizeofResource(module, found)) : std::string{};
}

std::wstring programFile() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring program(path, length);
    return program.substr(0, program.rfind(L'\\') + 1) + L"keystrand.exe";
}

// keystrand.exe carries its manifest, which Windows reads at its start: the controls of version 6 come
// in, and the version in it and in the version record is the build's.
PORT_CASE(manifest) {
    std::wstring program = programFile();
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    CHECK(module != nullptr);
    std::string manifest = module != nullptr ? resourceText(module, 1, 24) : std::string{};
    FreeLibrary(module);
    std::string dotted = expectedVersion;
    for (int parts = 1 + static_cast<int>(std::count(dotted.begin(), dotted.end(), '.')); parts < 4;
         ++parts) {
        dotted += ".0";
    }
    struct Row {
        const char* what;
        std::string text;
    };
    const Row rows[] = {
        {"Windows 10 and 11", "supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\""},
        {"the controls of version 6", "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""},
        {"no elevation", "requestedExecutionLevel level=\"asInvoker\""},
        {"scaled whole, text sharp",
         "<gdiScaling xmlns=\"http://schemas.microsoft.com/SMI/2017/WindowsSettings\">true"},
        {"the build's version", "name=\"Wendmoor.Keystrand\" version=\"" + dotted + "\""},
    };
    for (const Row& row : rows) {
        if (manifest.find(row.text) == std::string::npos) {
            std::printf("  the manifest lacks %s: %s\n", row.what, row.text.c_str());
            ++failures;
        }
    }
    // Read as Windows reads it when the program starts.
    ACTCTXW context{};
    context.cbSize = sizeof(context);
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = program.c_str();
    context.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE activation = CreateActCtxW(&context);
    CHECK(activation != INVALID_HANDLE_VALUE);
    if (activation != INVALID_HANDLE_VALUE) {
        ReleaseActCtx(activation);
    }
    // This program carries the same resources: the controls it got are those of the side-by-side assembly
    // of version 6, not the system folder's (Wine's copy says 5.81 whichever it is, so its folder tells).
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(GetModuleHandleW(L"comctl32.dll"), path, MAX_PATH);
    std::wstring folder = path;
    CharLowerW(folder.data());
    if (folder.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0.") == std::wstring::npos) {
        std::printf("  common controls from %s\n", narrow(path).c_str());
        ++failures;
    }

    // The version record's numbers and texts.
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    std::vector<char> record(size);
    CHECK(size > 0 && GetFileVersionInfoW(program.c_str(), 0, size, record.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    CHECK(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) &&
          fixed != nullptr);
    if (fixed != nullptr) {
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, "%d.%d.%d.%d", HIWORD(fixed->dwFileVersionMS),
                      LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                      LOWORD(fixed->dwFileVersionLS));
        if (dotted != numbers) {
            std::printf("  file version %s, expected %s\n", numbers, dotted.c_str());
            ++failures;
        }
    }
    wchar_t* text = nullptr;
    UINT textLength = 0;
    for (const wchar_t* block :
         {L"\\StringFileInfo\\040904B0\\FileVersion", L"\\StringFileInfo\\080404B0\\ProductVersion"}) {
        CHECK(VerQueryValueW(record.data(), block, reinterpret_cast<void**>(&text), &textLength));
        std::wstring wide(expectedVersion, expectedVersion + std::strlen(expectedVersion));
        CHECK_TEXT(text != nullptr ? text : L"", wide);
    }
}

} // namespace
} // namespace port_tests
