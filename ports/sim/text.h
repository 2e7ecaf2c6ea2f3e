// The simulated phone's text codecs: host wide text to and from UTF-8 (the trace, host file names, the
// registry's state file, scripts) and UTF-16 code units (what the phone stores).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// A character that UTF-8 cannot carry (a lone surrogate, beyond U+10FFFF) becomes U+FFFD.
std::string toUtf8(std::wstring_view text);
// A byte that does not begin a whole, well-formed sequence becomes U+FFFD, and decoding goes on after it.
std::wstring fromUtf8(std::string_view text);
// UTF-16 code units to host wide text (a valid surrogate pair becomes one character) and back.
std::wstring fromUtf16(const std::uint16_t* units, std::size_t count);
std::vector<std::uint16_t> toUtf16(std::wstring_view text);
// Text for the trace.
std::string narrow(std::wstring_view text);
// Text joined from its parts: GCC 12 at -O3 warns falsely on "text" + std::string&& (-Wrestrict).
std::string joined(std::initializer_list<std::string_view> parts);

// The phone's one case folding, for paths, class names and every other name it compares: ASCII and Latin-1
// letters.
wchar_t foldCase(wchar_t c);
std::wstring folded(std::wstring_view text);
bool equalNoCase(std::wstring_view a, std::wstring_view b);

} // namespace sim
