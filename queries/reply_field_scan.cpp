#include "queries/reply_field_scan.h"

#include <cstring>

namespace korvalo {

namespace {

constexpr std::string_view kKeyEnd = "\":\"";
constexpr std::string_view kLazyAny = ".*?";

bool isStemByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringAsciiCase(const char* text, std::string_view stem) {
    // Replies spell their keys as asked: the plain comparison settles nearly every one.
    if (std::memcmp(text, stem.data(), stem.size()) == 0) return true;
    for (std::size_t i = 0; i < stem.size(); ++i)
        if (lowerAscii(text[i]) != lowerAscii(stem[i])) return false;
    return true;
}

bool isLeadByte(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}

// Whether a character starts at `at`, the text read as GBK from its start the way the
// conversion to UTF-8 reads it: a lead byte (0x81-0xFE) with a trail byte (0x40-0xFE but 0x7F)
// is one character, any other byte one alone. A byte below 0x40 is never a trail. Otherwise
// the bytes right before `at` that could be lead bytes decide: every byte in their range is
// also a trail, so from the last byte outside it they pair off, and `at` starts a character
// when they are even in number.
bool startsCharacter(std::string_view text, std::size_t at) {
    if (static_cast<unsigned char>(text[at]) < 0x40) return true;
    std::size_t leads = 0;
    while (leads < at && isLeadByte(static_cast<unsigned char>(text[at - leads - 1]))) ++leads;
    return leads % 2 == 0;
}

// The end of the first closing text at or after `from` with no line feed before it, or npos.
// Neither a closing byte nor a line feed is ever a trail byte, so bytes are compared as they
// stand.
std::size_t closingEnd(std::string_view text, std::size_t from, std::string_view closing) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char first = closing[0];
    const std::size_t rest = closing.size() - 1;
    for (const char* p = begin + from;; ++p) {
        while (p < end && *p != first && *p != '\n') ++p;
        if (p == end || *p == '\n') return std::string_view::npos;
        if (rest == 0 || (static_cast<std::size_t>(end - p) > rest &&
                          std::memcmp(p + 1, closing.data() + 1, rest) == 0))
            return static_cast<std::size_t>(p - begin) + closing.size();
    }
}

}  // namespace

bool scanKeyOf(std::string_view pattern, std::string_view keyText, std::string_view closing,
               ScanKey& key) {
    if (keyText.size() <= kKeyEnd.size() || closing.empty()) return false;
    if (keyText.substr(keyText.size() - kKeyEnd.size()) != kKeyEnd) return false;
    const std::string_view stem = keyText.substr(0, keyText.size() - kKeyEnd.size());
    for (char c : stem)
        if (!isStemByte(c)) return false;
    for (char c : closing)
        if (static_cast<unsigned char>(c) >= 0x40) return false;
    // Regex-special bytes below 0x40 ("$", "(", ")", "*", "+", ".", "?") are not taken as text.
    for (char c : closing)
        if (std::strchr("$()*+.?", c) != nullptr) return false;
    if (pattern.size() != keyText.size() + kLazyAny.size() + closing.size() ||
        pattern.substr(0, keyText.size()) != keyText ||
        pattern.substr(keyText.size(), kLazyAny.size()) != kLazyAny ||
        pattern.substr(keyText.size() + kLazyAny.size()) != closing)
        return false;
    key = {stem, closing};
    return true;
}

std::vector<std::vector<FieldSpan>> scanFields(std::string_view gbk,
                                               const std::vector<ScanKey>& keys) {
    const std::size_t count = keys.size();
    std::vector<std::vector<FieldSpan>> spans(count);
    // A key's next match may start no earlier than where its last one ended.
    std::vector<std::size_t> nextStart(keys.size(), 0);
    // Each key's last stem letter, which most colons already rule out.
    std::vector<char> lastLetter(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) lastLetter[k] = lowerAscii(keys[k].stem.back());
    // Every key holds ":" once, in its "\":\"", and the colon is never a trail byte: the scan
    // stops at each colon only.
    const char* const base = gbk.data();
    std::size_t from = 0;
    while (from < gbk.size()) {
        const void* hit = std::memchr(base + from, ':', gbk.size() - from);
        if (hit == nullptr) break;
        const std::size_t colon = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
        from = colon + 1;
        if (colon < 2 || colon + 1 >= gbk.size() || base[colon - 1] != '"' ||
            base[colon + 1] != '"')
            continue;
        const std::size_t stemEnd = colon - 1;
        const char last = lowerAscii(base[stemEnd - 1]);
        for (std::size_t k = 0; k < count; ++k) {
            if (lastLetter[k] != last) continue;
            const std::string_view stem = keys[k].stem;
            if (stemEnd < stem.size()) continue;
            const std::size_t at = stemEnd - stem.size();
            if (at < nextStart[k] || !sameIgnoringAsciiCase(base + at, stem) ||
                !startsCharacter(gbk, at))
                continue;
            const std::size_t end = closingEnd(gbk, colon + 2, keys[k].closing);
            if (end == std::string_view::npos) continue;
            spans[k].push_back({at, end - at});
            nextStart[k] = end;
        }
    }
    return spans;
}

}  // namespace korvalo
