#include "text/numbers.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cstddef>
#include <system_error>

#include "text/text_scan.h"

namespace korvalo {

namespace {

// The "C" locale as an object, so reading numbers never depends on the process locale.
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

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
    const locale_t c = cLocale();
    if (c == static_cast<locale_t>(nullptr)) return 0.0;
    return strtod_l(folded.c_str(), nullptr, c);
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
