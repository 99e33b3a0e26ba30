// Text: the program's string type and the primitives every subsystem cuts texts with.
//
// A Text is a sequence of GBK (code page 936) bytes that holds no zero byte. Positions count
// bytes from 1; a failed search yields kNotFound. Searches match only on character
// boundaries: a lead byte (0x80 or more) and its trail byte are stepped over together, so a
// trail byte in 0x40-0x7E never starts a match. Case folding touches ASCII letters only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvalo {

using Text = std::string;   // GBK, no zero byte
using Bytes = std::string;  // any bytes (response bodies, UTF-16 buffers); may hold zeros

inline constexpr int kNotFound = -1;

// The text that a byte sequence reads as: everything before its first zero byte.
Text textOfBytes(std::string_view bytes);

// First occurrence of `what` at or after the 1-based `start` (below 1: from the beginning).
// The start is taken to be a character boundary (as every position this returns is).
// An empty `what` yields 1 when the searched part is non-empty, else kNotFound.
int find(std::string_view text, std::string_view what, int start = 1, bool ignoreCase = false);
// Same, for two Texts: without it, an unqualified find(text, what, start) on two std::strings
// would pick std::find through argument-dependent lookup.
inline int find(const Text& text, const Text& what, int start, bool ignoreCase = false) {
    return find(std::string_view(text), std::string_view(what), start, ignoreCase);
}
// Same, for two literals (which would otherwise fit both of the above equally well).
inline int find(const char* text, const char* what, int start = 1, bool ignoreCase = false) {
    return find(std::string_view(text), std::string_view(what), start, ignoreCase);
}

Text left(std::string_view text, int n);
Text right(std::string_view text, int n);
Text mid(std::string_view text, int pos, int n);

// Removes half-width (0x20) and full-width (A1 A1) spaces at both ends; nothing else.
Text trim(std::string_view text);
// Removes every half-width and full-width space wherever it stands.
Text removeSpaces(std::string_view text);

// Pieces between separators; an empty last piece is dropped; an empty text gives none.
std::vector<Text> split(std::string_view text, std::string_view separator);
// The CR LF split the edit boxes and record files use.
inline std::vector<Text> splitLines(std::string_view text) {
    return split(text, "\r\n");
}

// Replaces up to `count` occurrences left to right (count < 0: all).
Text replace(std::string_view text, std::string_view what, std::string_view with, int count = -1,
             bool ignoreCase = false);
// Like replace, and reports how many occurrences were replaced.
Text replaceCounted(std::string_view text, std::string_view what, std::string_view with,
                    int& replaced, int count = -1, bool ignoreCase = false);

Text toUpper(std::string_view text);
Text toLower(std::string_view text);

}  // namespace korvalo
