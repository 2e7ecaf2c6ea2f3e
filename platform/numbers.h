// Every number that the system exchanges with the platform and its resource module, named once.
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

namespace cmd {
inline constexpr std::uint32_t Ok = 1; // also "exit" on the main window's menu
inline constexpr std::uint32_t Exit = 1;
inline constexpr std::uint32_t Cancel = 2;
inline constexpr std::uint32_t Play = 40007;
inline constexpr std::uint32_t RecordingFinished = 40008;
inline constexpr std::uint32_t Record = 40010;
inline constexpr std::uint32_t DeleteMacros = 40041;
inline constexpr std::uint32_t About = 40042;
// Second parameter of Play: play the stored macro file at once, without asking.
inline constexpr std::intptr_t PlayStoredFile = 1;
// Sent by the port to the main window when the machine suspends or the session locks: a playback stops
// and releases what it holds, since overdue keys would otherwise all go out at once on waking.
inline constexpr std::uint32_t HostInterrupted = 40060;
// Posted by the keyboard hook: the user's End stopped the playback of the generation in the second
// parameter, and the main window ends it; the End that stopped it was released, and the hook may go.
inline constexpr std::uint32_t EndStoppedPlayback = 40061;
inline constexpr std::uint32_t HookMayGo = 40062;
// Posted by the port to the main window: Windows had removed the keyboard hook and it is back now (once
// per hook), and the user clicked the state icon, asking for Keystrand (and with it a way to End).
inline constexpr std::uint32_t HookPutBack = 40063;
inline constexpr std::uint32_t StateIconClicked = 40064;
// Told to the cooperating program's window.
inline constexpr std::uint32_t RecordingStarts = 1093;
inline constexpr std::uint32_t RecordingEnds = 1094;
} // namespace cmd

namespace timer {
inline constexpr std::uintptr_t Playback = 1000;
inline constexpr std::uintptr_t AutoExit = 1001; // the pause between an auto-play run's end and the close
inline constexpr std::uintptr_t StatusIcon = 40009;
inline constexpr std::uint32_t StatusIconPeriodMs = 1000;
} // namespace timer

// Texts of the localized resource module.
namespace text {
inline constexpr std::uint32_t PickerTitle = 40018;
inline constexpr std::uint32_t PickerLocationLabel = 40020;
inline constexpr std::uint32_t LocationStartMenu = 40022;
inline constexpr std::uint32_t LocationWindows = 40023;
inline constexpr std::uint32_t PickerProgramLabel = 40028;
inline constexpr std::uint32_t SaveTitle = 40034;
inline constexpr std::uint32_t SaveNameLabel = 40035;
inline constexpr std::uint32_t ChooseTitle = 40037;
inline constexpr std::uint32_t MacroListLabel = 40038;
inline constexpr std::uint32_t DeleteCheckBox = 40040;
inline constexpr std::uint32_t DeleteTitle = 40043;
inline constexpr std::uint32_t DeleteQuestion = 40045;
inline constexpr std::uint32_t AppTitle = 40046;
inline constexpr std::uint32_t OverwriteQuestion = 40047;
inline constexpr std::uint32_t NoMemoryForName = 40049;
inline constexpr std::uint32_t PlayEndedRecording = 40050;
inline constexpr std::uint32_t ProductLine = 40052;
inline constexpr std::uint32_t AboutLine1 = 40053;
inline constexpr std::uint32_t AboutLine2 = 40055;
inline constexpr std::uint32_t AboutLine3 = 40075;
// Soft-key and popup labels of the menu bars.
inline constexpr std::uint32_t SoftKeyPlay = 40100;
inline constexpr std::uint32_t SoftKeyMenu = 40101;
inline constexpr std::uint32_t MenuRecord = 40102;
inline constexpr std::uint32_t MenuDelete = 40103;
inline constexpr std::uint32_t MenuAbout = 40104;
inline constexpr std::uint32_t MenuExit = 40105;
inline constexpr std::uint32_t SoftKeyOk = 40106;
inline constexpr std::uint32_t SoftKeyCancel = 40107;
inline constexpr std::uint32_t SoftKeyDone = 40108;
// Notices that say why something was refused or could not be done.
inline constexpr std::uint32_t HookFailed = 40120;
inline constexpr std::uint32_t BadMacroName = 40121;
inline constexpr std::uint32_t SaveFailed = 40122;
inline constexpr std::uint32_t NameTooLong = 40123;
inline constexpr std::uint32_t StartMenuNameTaken = 40124;
inline constexpr std::uint32_t PickedEntryOpensKeystrand = 40125;
inline constexpr std::uint32_t PlayedTargetOpensKeystrand = 40126;
// Followed by the program's path.
inline constexpr std::uint32_t TargetDidNotStart = 40127;
inline constexpr std::uint32_t ProgramPathHasComma = 40128;
// Followed by the program's path: the picker's program did not start.
inline constexpr std::uint32_t PickedProgramDidNotStart = 40129;
inline constexpr std::uint32_t MacroHoldsNoKeys = 40130;
inline constexpr std::uint32_t TargetNotInFront = 40131;
inline constexpr std::uint32_t TargetOutranksKeystrand = 40132;
// Followed by the macro file's path.
inline constexpr std::uint32_t MacroUnreadable = 40133;
inline constexpr std::uint32_t TargetLeftFront = 40135;
inline constexpr std::uint32_t KeyRefused = 40136;
inline constexpr std::uint32_t HostInterruptedPlayback = 40137;
inline constexpr std::uint32_t HookPutBack = 40144;
} // namespace text

// The application title when the resource module has none.
inline constexpr const wchar_t* fallbackAppTitle = L"Keystrand";
// Not loaded by number: the product's own fixed texts.
inline constexpr const wchar_t* hookFailedText = L"Cann't hook keyboard!";
inline constexpr const wchar_t* versionSuffix = L" 1.3";
inline constexpr const wchar_t* contactAddress = L"support@keystrand.example";
inline constexpr const wchar_t* webAddress = L"www.keystrand.example";
inline constexpr const wchar_t* webAddressChinese = L"www.keystrand.example/zh-cn";

namespace menubar {
inline constexpr std::uint32_t Main = 101;
inline constexpr std::uint32_t Picker = 109;
inline constexpr std::uint32_t Save = 111;
inline constexpr std::uint32_t Choose = 112;
inline constexpr std::uint32_t Done = 114; // About and delete dialogs
} // namespace menubar

namespace resource {
inline constexpr std::uint32_t AppIcon = 103;
inline constexpr std::uint32_t IdleIcon = 104;
inline constexpr std::uint32_t PlayingIcon = 105;
inline constexpr std::uint32_t ChoosingTargetIcon = 106;
inline constexpr std::uint32_t RecordingIcon = 107;
inline constexpr std::uint32_t DialogTemplate = 108;
inline constexpr std::uint32_t MainBitmap = 117;
inline constexpr std::uint32_t DialogResourceType = 5;
inline constexpr int MainBitmapWidth = 140;
inline constexpr int MainBitmapHeight = 126;
inline constexpr int StateIconCount = 5;
} // namespace resource

namespace control {
inline constexpr std::uint32_t Label = 40001;
inline constexpr std::uint32_t LocationList = 40021;
inline constexpr std::uint32_t NameEdit = 40021;
inline constexpr std::uint32_t LocationSpinner = 40024;
inline constexpr std::uint32_t ProgramSpinner = 40025;
inline constexpr std::uint32_t MacroSpinner = 40026;
inline constexpr std::uint32_t ProgramList = 40029;
inline constexpr std::uint32_t MacroList = 40039;
inline constexpr std::uint32_t DeleteCheckBox = 40044;
} // namespace control

namespace controlclass {
inline constexpr const wchar_t* Static = L"Static";
inline constexpr const wchar_t* Edit = L"Edit";
inline constexpr const wchar_t* Listbox = L"Listbox";
inline constexpr const wchar_t* Button = L"Button";
inline constexpr const wchar_t* UpDown = L"msctls_updown32";
inline constexpr const wchar_t* CooperatingWindow = L"Nimbostat";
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
// The extra-information word of every key that Keystrand injects: the hook hands it back, and a key that
// carries it is ours and passes on untouched, never captured nor taken for the user's End.
inline constexpr std::uint32_t OwnInjectionMark = 0x4B534D4Bu;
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
inline constexpr const wchar_t* KeyPath = L"Software\\Wendmoor\\Keystrand";
inline constexpr const wchar_t* MacroFileValue = L"MacroFile";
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

namespace playback {
inline constexpr std::uint32_t BracketStart = 0;
inline constexpr std::uint32_t BracketEnd = 1;
inline constexpr std::uint32_t AutoExitDelayMs = 1000;
// How long a playback waits for its program's window to come to the front before it gives up, and how
// often it looks meanwhile.
inline constexpr std::uint32_t FrontWaitLimitMs = 15000;
inline constexpr std::uint32_t FrontPollMs = 50;
} // namespace playback

// Which list a loaded macro fills: key strokes (the old format) or key events.
namespace macroformat {
inline constexpr std::int32_t Strokes = 1;
inline constexpr std::int32_t Events = 2;
// Ends each field of a file, the target path too: a path cannot hold one.
inline constexpr wchar_t FieldSeparator = L',';
} // namespace macroformat

namespace language {
inline constexpr std::uint16_t ChineseTaiwan = 0x0404;
inline constexpr std::uint16_t ChinesePrc = 0x0804;
inline constexpr std::uint16_t ChineseHongKong = 0x0C04;
inline constexpr std::uint16_t ChineseSingapore = 0x1004;
inline constexpr std::uint16_t ChineseMacao = 0x1404;
} // namespace language

inline constexpr int textBufferCapacity = 260;
