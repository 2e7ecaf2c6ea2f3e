// What the save dialog forms from a typed macro name, and what it refuses in one.
#pragma once

namespace macroname {
// Below the blank: control characters.
inline constexpr wchar_t FirstPrintable = L' ';
// Characters that would make the name a different path, or that file names cannot hold.
inline constexpr const wchar_t* ForbiddenCharacters = L"\\/:*?\"<>|";
// Appended to the macro folder's path.
inline constexpr const wchar_t* FileTail = L"\\%s.mac";
// A shortcut's target: the macro path in double quotes.
inline constexpr const wchar_t* QuotedTarget = L"\"%s\"";
} // namespace macroname

// Rows of the save dialog, from 1 at the top.
namespace rows {
inline constexpr int NameLabel = 1;
inline constexpr int NameEdit = 2;
} // namespace rows
