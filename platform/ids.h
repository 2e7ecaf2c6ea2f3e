// The system's own numbered things, named once: the commands its windows take (some of them sent by a
// port), its timers, the texts and menu bars of its resource module, its resources and controls, the
// settings' place, its fixed texts and its macro files' numbers. A port and the resource module use them as
// the system does.
#pragma once

#include <cstdint>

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

// The hot keys that the main window registers.
namespace hotkey {
// End, for the length of a recording, where the platform lets it be one: its press ends the recording.
inline constexpr int EndsRecording = 0x4B45;
} // namespace hotkey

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
inline constexpr std::uint32_t PickedProgramOutranksKeystrand = 40138;
inline constexpr std::uint32_t PlaybackStalled = 40139;
inline constexpr std::uint32_t HookPutBack = 40144;
inline constexpr std::uint32_t CharactersNotRecorded = 40145;
// The state icon's tip, by state. Those of a playback and a recording name the key that stops it (%s);
// a playback's names its macro, and while it waits for its first key, in how many seconds that comes.
inline constexpr std::uint32_t TipIdle = 40140;
inline constexpr std::uint32_t TipChoosingTarget = 40142;
inline constexpr std::uint32_t TipPlaying = 40146;
inline constexpr std::uint32_t TipPlaybackWaits = 40147;
inline constexpr std::uint32_t TipPlaybackWaitsForProgram = 40149;
inline constexpr std::uint32_t TipRecording = 40148;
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

// The cooperating program's window, told when a recording starts and ends.
namespace controlclass {
inline constexpr const wchar_t* CooperatingWindow = L"Nimbostat";
} // namespace controlclass

// The one setting's place in the current user's hive.
namespace registry {
inline constexpr const wchar_t* KeyPath = L"Software\\Wendmoor\\Keystrand";
inline constexpr const wchar_t* MacroFileValue = L"MacroFile";
} // namespace registry

namespace hook {
// The extra-information word of every key that Keystrand injects: the hook hands it back, and a key that
// carries it is ours and passes on untouched, never captured nor taken for the user's End.
inline constexpr std::uint32_t OwnInjectionMark = 0x4B534D4Bu;
} // namespace hook

namespace playback {
inline constexpr std::uint32_t BracketStart = 0;
inline constexpr std::uint32_t BracketEnd = 1;
inline constexpr std::uint32_t AutoExitDelayMs = 1000;
} // namespace playback

// Which list a loaded macro fills: key strokes (the old format) or key events.
namespace macroformat {
inline constexpr std::int32_t Strokes = 1;
inline constexpr std::int32_t Events = 2;
// Ends each field of a file, the target path too: a path cannot hold one.
inline constexpr wchar_t FieldSeparator = L',';
} // namespace macroformat

// The shared scratch buffer for texts loaded by number, in units.
inline constexpr int textBufferCapacity = 260;
