#include "text/numbers.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

#include "text/text_scan.h"

namespace korvalo {

namespace {

// The "C" locale as an object, so reading numbers never depends on the process locale.
#ifndef _WIN32
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}
#else
// Windows C libraries differ in what strtod reads (the older one has no hex forms, "inf" or
// "nan"), so the leading number is read here with from_chars, whose grammar is strtod's less
// the blanks, the "+" and the "0x" prefix that are taken first.

bool isCBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A number from_chars found out of range is too large (else too small) when its first
// significant digit stands above the units place after the exponent is applied.
bool overflows(std::string_view number, bool hex) {
    const std::size_t exponentAt = number.find_first_of(hex ? "pP" : "eE");
    long long exponent = 0;
    if (exponentAt != std::string_view::npos) {
        std::string_view e = number.substr(exponentAt + 1);
        if (!e.empty() && e.front() == '+') e.remove_prefix(1);
        if (std::from_chars(e.data(), e.data() + e.size(), exponent).ec != std::errc())
            exponent = (!e.empty() && e.front() == '-') ? -1000000 : 1000000;
    }
    const std::string_view mantissa = number.substr(0, exponentAt);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_not_of("0.");
    if (first == std::string_view::npos) return false;
    const long long place = first < point ? static_cast<long long>(point - first)
                                          : -static_cast<long long>(first - point - 1);
    return (hex ? place * 4 : place) + exponent > 0;
}

double readLeadingNumber(const std::string& text) {
    std::string_view s = text;
    while (!s.empty() && isCBlank(s.front())) s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) return 0.0;  // a second sign
    bool hex = s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    if (hex) {
        s.remove_prefix(2);
        // "0x" without a hex digit behind it reads as the 0 before the x.
        const bool digit =
            !s.empty() &&
            (std::isxdigit(static_cast<unsigned char>(s[0])) ||
             (s[0] == '.' && s.size() > 1 && std::isxdigit(static_cast<unsigned char>(s[1]))));
        if (!digit) return negative ? -0.0 : 0.0;
    }
    double value = 0.0;
    const auto [end, ec] =
        std::from_chars(s.data(), s.data() + s.size(), value,
                        hex ? std::chars_format::hex : std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        value = overflows(std::string_view(s.data(), static_cast<std::size_t>(end - s.data())), hex)
                    ? HUGE_VAL
                    : 0.0;
    } else if (ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}
#endif

// Full-width digits (A3B0-A3B9), plus (A3AB), minus (A3AD) and point (A3AE) to ASCII; every
// other character is kept. Reading stops at a zero byte, as it would in a C string.
std::string foldFullWidth(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\0') break;
        const std::size_t next = nextCharacter(text, i);
        if (next - i == 2 && static_cast<unsigned char>(text[i]) == 0xA3) {
            const auto trail = static_cast<unsigned char>(text[i + 1]);
            if (trail >= 0xB0 && trail <= 0xB9) {
                out.push_back(static_cast<char>('0' + (trail - 0xB0)));
            } else if (trail == 0xAB) {
                out.push_back('+');
            } else if (trail == 0xAD) {
                out.push_back('-');
            } else if (trail == 0xAE) {
                out.push_back('.');
            } else {
                out.append(text.substr(i, 2));
            }
        } else {
            out.append(text.substr(i, next - i));
        }
        i = next;
    }
    return out;
}

}  // namespace

double numberOfText(std::string_view text) {
    const std::string folded = foldFullWidth(text);
#ifdef _WIN32
    return readLeadingNumber(folded);
#else
    const locale_t c = cLocale();
    if (c == static_cast<locale_t>(nullptr)) return 0.0;
    return strtod_l(folded.c_str(), nullptr, c);
#endif
}

Text numberText(double value) {
    // std::to_chars with general format and a precision is defined as printf's "%.*g" in the
    // "C" locale.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
    if (result.ec != std::errc()) return {};
    return Text(buffer, result.ptr);
}

Text countText(long long count) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, count);
    return Text(buffer, result.ptr);
}

}  // namespace korvalo
