#include "text/text.h"

#include <cstddef>

#include "text/text_scan.h"

namespace korvalo {

namespace {

Text textOf(std::string_view s) {
    return Text(s.data(), s.size());
}

bool isFullWidthSpaceAt(std::string_view s, std::size_t i) {
    return i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0xA1 &&
           static_cast<unsigned char>(s[i + 1]) == 0xA1;
}

template <char (*Fold)(char)>
Text foldCase(std::string_view text) {
    Text out(text.data(), text.size());
    for (std::size_t i = 0; i < out.size(); i = nextCharacter(out, i)) out[i] = Fold(out[i]);
    return out;
}

char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::size_t findAt(std::string_view text, std::string_view what, std::size_t from,
                   bool ignoreCase) {
    if (from >= text.size() || what.size() > text.size() - from) return std::string_view::npos;
    if (what.empty()) return from;
    if (!ignoreCase) {
        // Let the library find candidates fast; keep a cursor on the character boundaries so a
        // candidate that starts on a trail byte is skipped. The cursor only moves forward, so the
        // whole search stays linear.
        std::size_t boundary = from;
        while (true) {
            const std::size_t q = text.find(what, boundary);
            if (q == std::string_view::npos) return q;
            while (boundary < q) boundary = nextCharacter(text, boundary);
            if (boundary == q) return q;
        }
    }
    const char first = lowerAscii(what[0]);
    const std::size_t last = text.size() - what.size();
    for (std::size_t i = from; i <= last; i = nextCharacter(text, i)) {
        if (lowerAscii(text[i]) != first) continue;
        std::size_t k = 1;
        while (k < what.size() && lowerAscii(text[i + k]) == lowerAscii(what[k])) ++k;
        if (k == what.size()) return i;
    }
    return std::string_view::npos;
}

Text textOfBytes(std::string_view bytes) {
    const std::size_t zero = bytes.find('\0');
    return textOf(bytes.substr(0, zero));
}

int find(std::string_view text, std::string_view what, int start, bool ignoreCase) {
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
    const std::size_t at = findAt(text, what, from, ignoreCase);
    if (at == std::string_view::npos) return kNotFound;
    if (what.empty()) return 1;
    return static_cast<int>(at + 1);
}

Text left(std::string_view text, int n) {
    if (n <= 0) return {};
    return textOf(text.substr(0, static_cast<std::size_t>(n)));
}

Text right(std::string_view text, int n) {
    if (n <= 0) return {};
    const auto k = static_cast<std::size_t>(n);
    if (k >= text.size()) return textOf(text);
    return textOf(text.substr(text.size() - k));
}

Text mid(std::string_view text, int pos, int n) {
    if (pos < 1 || n <= 0 || static_cast<std::size_t>(pos) > text.size()) return {};
    return textOf(text.substr(static_cast<std::size_t>(pos) - 1, static_cast<std::size_t>(n)));
}

Text trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        if (text[begin] == ' ')
            begin += 1;
        else if (isFullWidthSpaceAt(text, begin))
            begin += 2;
        else
            break;
    }
    // The end is found walking forward, so a trailing A1 A1 that is really the trail byte of one
    // character and the lead byte of a lone last byte is never taken for a space.
    std::size_t end = begin;
    for (std::size_t i = begin; i < text.size();) {
        const std::size_t next = nextCharacter(text, i);
        if (text[i] != ' ' && !isFullWidthSpaceAt(text, i)) end = next;
        i = next;
    }
    return textOf(text.substr(begin, end - begin));
}

Text removeSpaces(std::string_view text) {
    Text out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t next = nextCharacter(text, i);
        if (text[i] != ' ' && !isFullWidthSpaceAt(text, i)) out.append(text.substr(i, next - i));
        i = next;
    }
    return out;
}

std::vector<Text> split(std::string_view text, std::string_view separator) {
    std::vector<Text> pieces;
    if (text.empty()) return pieces;
    if (separator.empty()) {
        pieces.push_back(textOf(text));
        return pieces;
    }
    std::size_t pieceStart = 0;
    while (true) {
        const std::size_t at = findAt(text, separator, pieceStart, false);
        if (at == std::string_view::npos) break;
        pieces.push_back(textOf(text.substr(pieceStart, at - pieceStart)));
        pieceStart = at + separator.size();
    }
    if (pieceStart < text.size()) pieces.push_back(textOf(text.substr(pieceStart)));
    return pieces;
}

Text replaceCounted(std::string_view text, std::string_view what, std::string_view with,
                    int& replaced, int count, bool ignoreCase) {
    replaced = 0;
    if (what.empty() || count == 0) return textOf(text);
    Text out;
    out.reserve(text.size());
    std::size_t copied = 0;
    while (count < 0 || replaced < count) {
        const std::size_t at = findAt(text, what, copied, ignoreCase);
        if (at == std::string_view::npos) break;
        out.append(text.substr(copied, at - copied));
        out.append(with);
        copied = at + what.size();
        ++replaced;
    }
    out.append(text.substr(copied));
    return out;
}

Text replace(std::string_view text, std::string_view what, std::string_view with, int count,
             bool ignoreCase) {
    int replaced = 0;
    return replaceCounted(text, what, with, replaced, count, ignoreCase);
}

Text toUpper(std::string_view text) {
    return foldCase<upperAscii>(text);
}

Text toLower(std::string_view text) {
    return foldCase<lowerAscii>(text);
}

}  // namespace korvalo
