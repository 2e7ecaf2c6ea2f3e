// The content of a new device (programs, the Start Menu, macros, the settings key) and the device's text
// shortcuts.
#include "platform/services.h"
#include "ports/sim/phone/storage_impl.h"

#include <fstream>
#include <system_error>

namespace sim {
namespace stor {
namespace {

std::vector<std::uint8_t> asciiBytes(std::string_view text) {
    return {text.begin(), text.end()};
}

struct KeyTap {
    int offsetMs;
    int keyCode;
};

// A format-2 macro of Notes that types the keys given, each pressed and released 80 ms later.
std::vector<std::uint8_t> notesMacro(std::initializer_list<KeyTap> taps) {
    std::wstring text = L"#2,\\Windows\\notes.exe,";
    for (const KeyTap& tap : taps) {
        text += std::to_wstring(tap.offsetMs) + L"," + std::to_wstring(tap.keyCode) + L",0,";
        text += std::to_wstring(tap.offsetMs + 80) + L"," + std::to_wstring(tap.keyCode) + L",2,";
    }
    return Storage::utf16Bytes(text);
}

} // namespace

std::vector<std::uint8_t> shortcutBytes(std::wstring_view target) {
    std::wstring text = std::to_wstring(toUtf16(target).size()) + L"#" + std::wstring(target);
    return Storage::utf16Bytes(text);
}

} // namespace stor

using namespace stor;

std::optional<std::wstring> Storage::readShortcut(std::wstring_view devicePath) const {
    std::optional<std::vector<std::uint8_t>> bytes = readAll(devicePath);
    if (!bytes || bytes->size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint16_t> units(bytes->size() / 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<std::uint16_t>((*bytes)[2 * i] | ((*bytes)[2 * i + 1] << 8));
    }
    std::size_t length = 0;
    std::size_t at = 0;
    while (at < units.size() && units[at] >= u'0' && units[at] <= u'9' && at < 9) {
        length = length * 10 + (units[at] - u'0');
        ++at;
    }
    if (at == 0 || at >= units.size() || units[at] != u'#' || units.size() - at - 1 != length) {
        return std::nullopt;
    }
    return fromUtf16(units.data() + at + 1, length);
}

void Storage::installDefaultContent() {
    auto folder = [this](std::wstring_view path) {
        std::lock_guard guard(impl_->lock);
        std::wstring prefix;
        Resolved whole = resolvePath(impl_->root, path);
        for (const std::wstring& part : whole.parts) {
            prefix += L'\\';
            prefix += part;
            Resolved step = resolvePath(impl_->root, prefix);
            std::error_code ec;
            if (!step.exists) {
                std::filesystem::create_directory(step.host, ec);
            }
        }
    };
    auto program = [this](std::wstring_view path, std::string_view name) {
        writeAll(path, asciiBytes("sim-program:" + std::string(name)));
    };
    auto shortcut = [this](std::wstring_view path, std::wstring_view target) {
        writeAll(path, shortcutBytes(target));
    };

    folder(L"\\Windows");
    program(L"\\Windows\\notes.exe", "notes");
    program(L"\\Windows\\calc.exe", "calc");
    program(L"\\Windows\\clock.exe", "clock");
    program(L"\\Windows\\tasks.exe", "tasks");
    program(L"\\Windows\\calendar.exe", "calendar");
    writeAll(L"\\Windows\\readme.txt", asciiBytes("Welcome to your phone."));
    program(L"\\Windows\\Fonts\\fontview.exe", "fontview"); // in a sub-folder: not a program of \Windows
    folder(L"\\Windows\\setup.exe");                        // a folder, whatever its name says
    program(L"\\Program Files\\Keystrand\\keystrand.exe", "keystrand");
    program(L"\\Program Files\\Games\\solitaire.exe", "solitaire");
    program(L"\\Program Files\\Games\\hearts.exe", "hearts");

    shortcut(L"\\Windows\\Start Menu\\Notes.lnk", L"\\Windows\\notes.exe");
    shortcut(L"\\Windows\\Start Menu\\Calculator.lnk", L"\\Windows\\calc.exe");
    shortcut(L"\\Windows\\Start Menu\\Tasks.lnk", L"\\Windows\\tasks.exe");
    shortcut(L"\\Windows\\Start Menu\\Calendar.lnk", L"\\Windows\\calendar.exe");
    shortcut(L"\\Windows\\Start Menu\\Keystrand.lnk", L"\\Program Files\\Keystrand\\keystrand.exe");
    shortcut(L"\\Windows\\Start Menu\\Games\\Solitaire.lnk", L"\\Program Files\\Games\\solitaire.exe");
    shortcut(L"\\Windows\\Start Menu\\Games\\Cards\\Hearts.lnk", L"\\Program Files\\Games\\hearts.exe");
    shortcut(L"\\Windows\\Start Menu\\Accessories\\Clock.lnk", L"\\Windows\\clock.exe");
    // Hidden besides a folder: listed as an entry of its own, never entered.
    shortcut(L"\\Windows\\Start Menu\\Tools\\Setup.lnk", L"\\Windows\\setup.exe");
    setExtraAttributes(L"\\Windows\\Start Menu\\Tools", 2);

    folder(L"\\Application Data\\Keystrand");
    // H, I: "hi"; O, K: "ok"; each key pressed and released.
    writeAll(L"\\Application Data\\Keystrand\\Greeting.mac", notesMacro({{400, 72}, {700, 73}}));
    writeAll(L"\\Application Data\\Keystrand\\Reply.mac", notesMacro({{500, 79}, {800, 75}}));
    shortcut(L"\\Windows\\Start Menu\\Greeting.lnk", L"\"\\Application Data\\Keystrand\\Greeting.mac\"");
    shortcut(L"\\Windows\\Start Menu\\Reply.lnk", L"\"\\Application Data\\Keystrand\\Reply.mac\"");

    createKey(L"HKCU\\Software\\Wendmoor\\Keystrand");
    associate(L".mac", L"\\Program Files\\Keystrand\\keystrand.exe");
}

bool Storage::associate(std::wstring_view extension, std::wstring_view programPath) {
    std::wstring command = L"\"" + std::wstring(programPath) + L"\" %1";
    return setValue(L"HKCR\\" + std::wstring(extension) + L"\\Shell\\Open\\Command", L"", 1,
                    utf16Bytes(command + L'\0'));
}

} // namespace sim
