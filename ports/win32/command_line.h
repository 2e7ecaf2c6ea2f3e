// The macro path on a process's command line.
#pragma once

#include <string_view>

namespace win32port {

// The text after the program's name (quoted or not), without the blanks around it; a path in quotes (an
// association's "%1", drag and drop, "Open with") loses one pair of enclosing quotes. Empty when nothing
// follows. Points into the given line.
std::wstring_view commandTail(const wchar_t* commandLine);

} // namespace win32port
