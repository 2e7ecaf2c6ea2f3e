// The part of a process's command line after the program's name.
#pragma once

namespace win32port {

// The text after the program's name (quoted or not) and the blanks that follow it; empty when nothing
// follows. Points into the given line.
const wchar_t* commandTail(const wchar_t* commandLine);

} // namespace win32port
