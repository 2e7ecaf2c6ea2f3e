// The platform's vocabulary, named once: the numbers of the messages, styles, keys, files, registry and
// drawing that the system and the platform exchange. The system's own numbered things (commands, timers,
// texts, resources) are in ids.h.
#pragma once

#include <cstdint>

namespace msg {
inline constexpr std::uint32_t Create = 1;
inline constexpr std::uint32_t Destroy = 2;
inline constexpr std::uint32_t Activate = 6;
inline constexpr std::uint32_t SetText = 12;
inline constexpr std::uint32_t GetText = 13;
inline constexpr std::uint32_t GetTextLength = 14;
inline constexpr std::uint32_t Paint = 15;
inline constexpr std::uint32_t Close = 16;
// Sent with a CopyDataRecord: the data is the receiver's to copy while it handles the message.
inline constexpr std::uint32_t CopyData = 74;
inline constexpr std::uint32_t Quit = 18;
inline constexpr std::uint32_t KeyDown = 256;
inline constexpr std::uint32_t KeyUp = 257;
inline constexpr std::uint32_t Char = 258;
inline constexpr std::uint32_t InitDialog = 272;
inline constexpr std::uint32_t Command = 273;
inline constexpr std::uint32_t Timer = 275;
inline constexpr std::uint32_t HotKey = 786;
// Told to a menu bar's owner when its popup opens and when it closes.
inline constexpr std::uint32_t EnterMenuLoop = 529;
inline constexpr std::uint32_t ExitMenuLoop = 530;
inline constexpr std::uint32_t ButtonSetCheck = 241;
inline constexpr std::uint32_t ButtonGetCheck = 240;
inline constexpr std::uint32_t ListAddString = 384;
inline constexpr std::uint32_t ListDeleteString = 386;
inline constexpr std::uint32_t ListResetContent = 388;
inline constexpr std::uint32_t ListSetSelection = 390;
inline constexpr std::uint32_t ListGetSelection = 392;
inline constexpr std::uint32_t ListGetText = 393;
inline constexpr std::uint32_t ListGetTextLength = 394;
inline constexpr std::uint32_t ListGetCount = 395;
inline constexpr std::uint32_t UpDownSetBuddy = 1129;
inline constexpr std::uint32_t MenuBarOverrideKey = 1427;
} // namespace msg

// Results of list-box messages.
namespace listbox {
inline constexpr std::intptr_t Error = -1;
} // namespace listbox

// Notification codes in the high 16 bits of a command's first parameter.
namespace notify {
inline constexpr std::uint32_t ButtonClicked = 0;
inline constexpr std::uint32_t ListSelectionChanged = 1;
} // namespace notify

namespace controlclass {
inline constexpr const wchar_t* Static = L"Static";
inline constexpr const wchar_t* Edit = L"Edit";
inline constexpr const wchar_t* Listbox = L"Listbox";
inline constexpr const wchar_t* Button = L"Button";
inline constexpr const wchar_t* UpDown = L"msctls_updown32";
} // namespace controlclass

namespace style {
inline constexpr std::uint32_t MainClass = 3; // redraw on width and height changes
inline constexpr std::uint32_t MainWindow = 0x10000000;
inline constexpr std::uint32_t Label = 0x50000000;
inline constexpr std::uint32_t LocationList = 0x50010101;
inline constexpr std::uint32_t ProgramList = 0x50A10103;
inline constexpr std::uint32_t MacroList = 0x50010100;
inline constexpr std::uint32_t Spinner = 0x10000267;
inline constexpr std::uint32_t NameEdit = 0x50010080;
inline constexpr std::uint32_t CheckBox = 0x50010003;
inline constexpr std::uint32_t DialogTemplate = 0x80C00240;
// Bits that ports look at.
inline constexpr std::uint32_t Child = 0x40000000;
inline constexpr std::uint32_t Visible = 0x10000000;
inline constexpr std::uint32_t ListNotify = 0x0001;
inline constexpr std::uint32_t ListSort = 0x0002;
inline constexpr std::uint32_t UpDownWrap = 0x0001;
} // namespace style

// Default position and size for a top-level window.
inline constexpr int useDefault = static_cast<int>(0x80000000u);

namespace show {
inline constexpr int Hide = 0;
inline constexpr int Normal = 5;
} // namespace show

namespace metric {
inline constexpr int ScreenWidth = 0;
inline constexpr int ScreenHeight = 1;
} // namespace metric

namespace msgbox {
inline constexpr std::uint32_t Ok = 0;
inline constexpr std::uint32_t YesNo = 4;
inline constexpr std::uint32_t Stop = 0x10;
inline constexpr std::uint32_t StopForeground = 0x10010;
inline constexpr int AnswerOk = 1;
inline constexpr int AnswerYes = 6;
inline constexpr int AnswerNo = 7;
} // namespace msgbox

namespace shell {
inline constexpr std::uint32_t MenuBarRecordSize = 36;
inline constexpr std::uint32_t FullScreenMask = 1;       // the flags field is valid
inline constexpr std::uint32_t FullScreenSizeDialog = 4; // size the dialog to the full screen
inline constexpr std::uint32_t ActivateInfoSize = 12;
inline constexpr std::uint32_t ExecuteRecordSize = 60;
// In an execute record's mask: keep the started program's process in the record's process field.
inline constexpr std::uint32_t KeepProcess = 0x40;
inline constexpr const wchar_t* OpenVerb = L"open";
inline constexpr int StartMenuFolder = 11;
inline constexpr int AppDataFolder = 26;
inline constexpr std::intptr_t BackKeyOverride = 0x30003; // no default handling, notify the owner: both on
} // namespace shell

namespace key {
inline constexpr std::uint32_t Back = 27;
inline constexpr std::uint32_t Action = 13;
inline constexpr std::uint32_t SoftLeft = 112;
inline constexpr std::uint32_t SoftRight = 113;
inline constexpr std::uint32_t Talk = 114;
inline constexpr std::uint32_t End = 115;
inline constexpr std::uint32_t Left = 37;
inline constexpr std::uint32_t Up = 38;
inline constexpr std::uint32_t Right = 39;
inline constexpr std::uint32_t Down = 40;
inline constexpr std::uint32_t Home = 91;
inline constexpr std::uint32_t Star = 119;
inline constexpr std::uint32_t Pound = 120;
inline constexpr std::uint32_t Shift = 16;
// Not a key: a character that a touch keyboard or an input method typed, carried in the scan code.
inline constexpr std::uint32_t Packet = 0xE7;
inline constexpr std::uint32_t PressFlags = 0;
inline constexpr std::uint32_t ReleaseFlags = 2;
inline constexpr int CodeCount = 256; // key codes are 0-255
} // namespace key

namespace hook {
inline constexpr int LowLevelKeyboard = 20;
inline constexpr int Action = 0; // the hook code of a key that the hook may look at
inline constexpr const wchar_t* LibraryName = L"coredll.dll";
inline constexpr const char* SetEntryName = "SetWindowsHookExW";
inline constexpr const char* NextEntryName = "CallNextHookEx";
inline constexpr const char* UnhookEntryName = "UnhookWindowsHookEx";
inline constexpr std::uint32_t InputKeyboard = 1;
inline constexpr int InputRecordSize = 28;
} // namespace hook

namespace file {
inline constexpr std::uint32_t ReadAccess = 0x80000000u;
inline constexpr std::uint32_t WriteAccess = 0x40000000u;
inline constexpr std::uint32_t CreateNew = 1;
inline constexpr std::uint32_t CreateAlways = 2;
inline constexpr std::uint32_t OpenExisting = 3;
inline constexpr std::uint32_t NormalAttributes = 0x80;
inline constexpr std::uint32_t DirectoryAttribute = 16;
inline constexpr std::uint32_t ErrorFileNotFound = 2;
inline constexpr std::uint32_t ErrorPathNotFound = 3;
inline constexpr std::uint32_t ErrorFileExists = 80;
inline constexpr std::uint32_t FromStart = 0;
inline constexpr int PathCapacity = 260;
} // namespace file

namespace registry {
inline constexpr std::uint32_t CurrentUser = 0x80000001u;
inline constexpr std::uint32_t StringType = 1;
} // namespace registry

namespace draw {
inline constexpr std::uint32_t Red = 0x000000FF;
inline constexpr std::uint32_t Blue = 0x00FF0000;
inline constexpr std::uint32_t Centre = 0x1;
inline constexpr std::uint32_t SingleLine = 0x20;
inline constexpr std::uint32_t SourceCopy = 0x00CC0020;
inline constexpr std::uint32_t IconNormal = 0x3;
inline constexpr int WhiteBrush = 0;
} // namespace draw

namespace language {
inline constexpr std::uint16_t ChineseTaiwan = 0x0404;
inline constexpr std::uint16_t ChinesePrc = 0x0804;
inline constexpr std::uint16_t ChineseHongKong = 0x0C04;
inline constexpr std::uint16_t ChineseSingapore = 0x1004;
inline constexpr std::uint16_t ChineseMacao = 0x1404;

// The user interface shows Chinese for every Chinese language of the platform (the low word of a language
// id; the sub-language in its high bits).
constexpr bool isChinese(std::uint16_t languageId) {
    switch (languageId) {
    case ChineseTaiwan:
    case ChinesePrc:
    case ChineseHongKong:
    case ChineseSingapore:
    case ChineseMacao: return true;
    default: return false;
    }
}
} // namespace language
