#include "text/url_coding.h"

#include <cstddef>

#include "text/code_page.h"

namespace korvalo {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isSafe(unsigned char c) {
    return c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z');
}

// Value of one escape character: a hexadecimal digit (either case) counts 0-15, anything else
// counts -2.
int escapeDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -2;
}

}  // namespace

Text urlEncode(std::string_view text, bool safeCharacters, bool utf8) {
    if (text.empty()) return {};
    const Text source = utf8 ? gbkToUtf8(text) : Text(text);
    Text out;
    out.reserve(source.size() * 3);
    for (char ch : source) {
        const auto c = static_cast<unsigned char>(ch);
        if (safeCharacters && isSafe(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHexDigits[c >> 4]);
            out.push_back(kHexDigits[c & 0x0F]);
        }
    }
    return out;
}

Text percentDecode(std::string_view text, bool utf8) {
    Bytes out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Copy the run up to the next "%" in one go.
        std::size_t percent = text.find('%', i);
        if (percent == std::string_view::npos) percent = text.size();
        out.append(text.substr(i, percent - i));
        if (percent == text.size()) break;
        // A position past the end counts 0.
        const int first = percent + 1 < text.size() ? escapeDigit(text[percent + 1]) : 0;
        const int second = percent + 2 < text.size() ? escapeDigit(text[percent + 2]) : 0;
        const auto byte = static_cast<unsigned char>((16 * first + second) & 0xFF);
        if (byte != 0) out.push_back(static_cast<char>(byte));
        i = percent + 3;
    }
    return utf8 ? utf8ToGbk(out) : out;
}

}  // namespace korvalo
