/*
 * Folds a keyword's bytes and then cuts the folded bytes into units; both functions walk the
 * string one byte or one two-byte pair at a time. foldKeyword must run first: cutUnits only
 * recognises ASCII letters and digits, so full-width forms left unfolded would be taken as
 * two-byte word characters.
 */
#include "insight/keyword_units.h"

namespace korvalo::insight {
namespace {

bool isAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

Text foldKeyword(std::string_view gbk) {
    Text out;
    out.reserve(gbk.size());
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        const auto c = static_cast<unsigned char>(gbk[i]);
        if (c < 0x80) {
            // Lower-case ASCII letters lose 32 to become upper-case, so 'a' (0x61) becomes 'A'
            // (0x41); every other ASCII byte is copied as it is.
            out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : static_cast<char>(c));
            continue;
        }
        // Bytes 0x80 and 0xFF, and a high byte with nothing after it, are copied alone instead of
        // starting a pair.
        if (c == 0x80 || c == 0xFF || i + 1 == gbk.size()) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        const auto t = static_cast<unsigned char>(gbk[i + 1]);
        if (c == 0xA3 && t >= 0xA1 && t <= 0xFE) {
            // GBK A3A1..A3FE are the full-width forms of ASCII 0x21..0x7E.
            char ascii = static_cast<char>(t - 0x80);
            // The trail byte minus 0x80 is the ASCII byte; for example, trail 0xE1 gives 0x61 'a',
            // which is then upper-cased to 'A'.
            if (ascii >= 'a' && ascii <= 'z') ascii = static_cast<char>(ascii - 32);
            out.push_back(ascii);
        } else if (c == 0xA1 && t == 0xA1) {
            out.push_back(' ');
        } else {
            out.push_back(static_cast<char>(c));
            out.push_back(static_cast<char>(t));
        }
        // Skips the trail byte, so a trail byte in the ASCII range is never upper-cased or read as
        // a character of its own.
        ++i;
    }
    return out;
}

void cutUnits(std::string_view folded, std::vector<Unit>& units) {
    units.clear();
    const std::size_t n = folded.size();
    std::size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(folded[i]);
        // A run of letters and digits. A point joins it only between two digits, so 1.5 stays one
        // unit, while A.5 and a trailing "1." end before the point.
        if (isAsciiAlnum(c)) {
            std::size_t j = i + 1;
            while (j < n) {
                const auto d = static_cast<unsigned char>(folded[j]);
                if (isAsciiAlnum(d)) {
                    ++j;
                } else if (d == '.' && isDigit(static_cast<unsigned char>(folded[j - 1])) &&
                           j + 1 < n && isDigit(static_cast<unsigned char>(folded[j + 1]))) {
                    ++j;
                } else {
                    break;
                }
            }
            units.push_back({static_cast<unsigned>(i), static_cast<unsigned>(j), true, false});
            i = j;
        } else if (c < 0x80 || c == 0x80 || c == 0xFF || i + 1 == n) {
            units.push_back({static_cast<unsigned>(i), static_cast<unsigned>(i + 1), false, true});
            ++i;
        } else {
            // Lead bytes A1..A9 are the symbol rows of GBK (punctuation, numbered marks, kana,
            // box drawing); everything else with a lead byte is a character of a word.
            const bool symbol = c >= 0xA1 && c <= 0xA9;
            // A pair is one unit spanning both bytes; a pair outside the symbol rows is a word
            // character, not a separator.
            units.push_back(
                {static_cast<unsigned>(i), static_cast<unsigned>(i + 2), false, symbol});
            i += 2;
        }
    }
}

}  // namespace korvalo::insight
