// How the ad platform writes Chinese text in its replies: every byte outside ASCII as "%" and
// two upper-case hexadecimal digits, ASCII (quotes, markup) left as it is.
#pragma once

#include <string>
#include <string_view>

namespace korvalo::sim {

inline std::string percentEncodeNonAscii(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        }
    }
    return out;
}

}  // namespace korvalo::sim
