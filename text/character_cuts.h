// Where one character ends, for the code-page layer on either system: the converters are
// handed whole characters, and a refused one is skipped as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace korvalo::cuts {

inline bool isAscii(std::string_view s) {
    // Eight bytes at a time: replies run to megabytes.
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
    return true;
}

// Length of the maximal well-formed start of a UTF-8 sequence at the beginning of s (at least
// 1): a whole sequence, or the lead byte and the continuation bytes that are valid so far.
inline std::size_t utf8SequenceLength(std::string_view s) {
    const auto c = static_cast<unsigned char>(s[0]);
    std::size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0) low = 0xA0;   // overlong
        if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0) low = 0x90;   // overlong
        if (c == 0xF4) high = 0x8F;  // beyond U+10FFFF
    }
    std::size_t k = 1;
    for (; k <= need && k < s.size(); ++k) {
        const auto b = static_cast<unsigned char>(s[k]);
        if (k == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80) break;
    }
    return k;
}

// One GBK character: a lead byte with a trail byte in range is two bytes, mapped or not (the
// user-defined areas among them); anything else is one.
inline std::size_t gbkCharacterLength(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    if (lead >= 0x81 && lead <= 0xFE && s.size() >= 2) {
        const auto trail = static_cast<unsigned char>(s[1]);
        if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) return 2;
    }
    return 1;
}

}  // namespace korvalo::cuts
