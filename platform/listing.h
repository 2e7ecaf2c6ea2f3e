// The places that the file lister reads, the paths that the picker and the macro dialogs form, and the
// rows of those dialogs.
#pragma once

namespace listing {
// Search suffixes by place: every entry below the Start Menu, programs in \Windows, saved macros.
inline constexpr const wchar_t* StartMenuSuffix = L".*";
inline constexpr const wchar_t* WindowsSuffix = L".exe";
inline constexpr const wchar_t* MacroSuffix = L".mac";
inline constexpr const wchar_t* ShortcutSuffix = L".lnk";
inline constexpr const wchar_t* WindowsFolder = L"\\Windows";
inline constexpr const wchar_t* SearchPattern = L"%s\\*%s";
inline constexpr const wchar_t* JoinPattern = L"%s\\%s";
// Appended to a special folder's path.
inline constexpr const wchar_t* MacroFolderTail = L"\\Keystrand";
inline constexpr const wchar_t* MacroPathTail = L"\\Keystrand\\%s";
inline constexpr const wchar_t* ShortcutPathTail = L"\\%s.lnk";
inline constexpr const wchar_t* FolderTail = L"\\%s";
inline constexpr const wchar_t* QuestionEnd = L"?";
inline constexpr const wchar_t* CurrentFolder = L".";
inline constexpr const wchar_t* ParentFolder = L"..";
// Location list entries, in their fixed order.
inline constexpr int StartMenuIndex = 0;
inline constexpr int WindowsIndex = 1;
} // namespace listing

// Rows of the picker and the macro dialogs, from 1 at the top.
namespace rows {
inline constexpr int LocationLabel = 1;
inline constexpr int LocationList = 2;
inline constexpr int ProgramLabel = 3;
inline constexpr int ProgramList = 4;
inline constexpr int MacroLabel = 1;
inline constexpr int MacroList = 2;
inline constexpr int DeleteCheckBox = 3;
} // namespace rows
