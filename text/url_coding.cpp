#include "text/url_coding.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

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
    // Replies run to megabytes with millions of escapes: one pass writing into a buffer sized
    // for the worst case (nothing decoded), escapes in a row handled without a new search. The
    // buffer is not zero-filled first: every byte kept is written.
    std::unique_ptr<char[]> buffer(new char[text.size() + 1]);
    char* const start = buffer.get();
    char* write = start;
    const char* read = text.data();
    const char* const end = read + text.size();
    while (read < end) {
        const void* found = std::memchr(read, '%', static_cast<std::size_t>(end - read));
        const char* percent = found == nullptr ? end : static_cast<const char*>(found);
        std::memcpy(write, read, static_cast<std::size_t>(percent - read));
        write += percent - read;
        read = percent;
        while (read < end && *read == '%') {
            // A position past the end counts 0.
            const int first = read + 1 < end ? escapeDigit(read[1]) : 0;
            const int second = read + 2 < end ? escapeDigit(read[2]) : 0;
            const auto byte = static_cast<unsigned char>((16 * first + second) & 0xFF);
            if (byte != 0) *write++ = static_cast<char>(byte);
            read += std::min<std::ptrdiff_t>(3, end - read);
        }
    }
    const std::string_view out(start, static_cast<std::size_t>(write - start));
    return utf8 ? utf8ToGbk(out) : Bytes(out);
}

}  // namespace korvalo
