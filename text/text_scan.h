// Character-boundary scanning shared by the text routines of this folder.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvalo {

// Index of the character after the one that starts at i: a byte of 0x80 or more is a lead byte
// and takes its trail byte with it. Never beyond the end (a lone lead byte at the end is one
// character).
inline std::size_t nextCharacter(std::string_view s, std::size_t i) {
    const std::size_t step = static_cast<unsigned char>(s[i]) >= 0x80 ? 2 : 1;
    return i + step < s.size() ? i + step : s.size();
}

inline char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// 0-based index of the first occurrence of `what` that starts on a character boundary at or
// after `from`, which must itself be a boundary; npos when none. An empty `what` is found at
// `from` when `from` is inside the text.
std::size_t findAt(std::string_view text, std::string_view what, std::size_t from, bool ignoreCase);

}  // namespace korvalo
