#include "text/through_utf8.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "text/character_cuts.h"
#include "text/code_page.h"

namespace korvalo {

namespace {

// What the trip does to each character, learnt as the characters turn up: the conversions
// are stateless per character, so a character fares the same alone as anywhere in a text.
// A two-byte character is keyed by its two bytes (0x8140 and up), a byte the converter reads
// alone (0x80, 0xFF, a lead byte without its trail) by itself.
enum : std::uint8_t { kNotAsked = 0, kUnchanged = 1, kChanged = 2 };

std::uint8_t tripOf(std::string_view character) {
    static std::array<std::atomic<std::uint8_t>, 65536> memo{};
    std::size_t key = static_cast<unsigned char>(character[0]);
    if (character.size() == 2) key = (key << 8) | static_cast<unsigned char>(character[1]);
    std::uint8_t trip = memo[key].load(std::memory_order_relaxed);
    if (trip == kNotAsked) {
        trip = utf8ToGbk(gbkToUtf8(character)) == character ? kUnchanged : kChanged;
        memo[key].store(trip, std::memory_order_relaxed);
    }
    return trip;
}

}  // namespace

bool comesBackFromUtf8(std::string_view gbk) {
    std::size_t i = 0;
    while (i < gbk.size()) {
        // ASCII comes back as it is; values are mostly ASCII, eight bytes at a time.
        if (i + 8 <= gbk.size()) {
            std::uint64_t word;
            std::memcpy(&word, gbk.data() + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(gbk[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = cuts::gbkCharacterLength(gbk.substr(i));
        if (tripOf(gbk.substr(i, length)) != kUnchanged) return false;
        i += length;
    }
    return true;
}

Text throughUtf8(std::string_view gbk) {
    if (comesBackFromUtf8(gbk)) return Text(gbk);
    return utf8ToGbk(gbkToUtf8(gbk));
}

}  // namespace korvalo
