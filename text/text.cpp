#include "text/text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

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

// Whether q is a character boundary, given that `known` (at most q) is one. A byte below 0x80
// always ends a character (it is ASCII or a trail byte), so only the run of high bytes right
// before q matters: they pair up as lead and trail from the last such byte (or from `known`).
bool isBoundary(std::string_view text, std::size_t known, std::size_t q) {
    std::size_t run = 0;
    while (q > known && static_cast<unsigned char>(text[q - 1]) >= 0x80) {
        --q;
        ++run;
    }
    return run % 2 == 0;
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether `what` stands at text[at...], ASCII letters compared without case. A lead byte and
// its trail byte are compared exactly: a trail byte is never folded.
bool equalIgnoringCaseAt(std::string_view text, std::size_t at, std::string_view what) {
    for (std::size_t k = 0; k < what.size();) {
        const char w = what[k];
        if (static_cast<unsigned char>(w) >= 0x80) {
            if (text[at + k] != w) return false;
            if (k + 1 < what.size() && text[at + k + 1] != what[k + 1]) return false;
            k += 2;
        } else {
            if (lowerAscii(text[at + k]) != lowerAscii(w)) return false;
            k += 1;
        }
    }
    return true;
}

// The next position holding one byte, in either case when it is an ASCII letter, found with
// memchr over windows that grow from the start: the search for one case never runs far past
// a hit of the other, so repeated searches through a text stay linear.
class FirstByteScan {
  public:
    FirstByteScan(std::string_view text, char c)
        : text_(text),
          lower_(lowerAscii(c)),
          upper_(isAsciiLetter(c) ? static_cast<char>(lowerAscii(c) - 'a' + 'A') : c) {}

    // At or after `from`, at most `last`; npos when none.
    std::size_t next(std::size_t from, std::size_t last) const {
        std::size_t window = 64;
        while (from <= last) {
            const std::size_t end = std::min(last, from + window - 1);
            const std::size_t a = scan(lower_, from, end);
            const std::size_t b = upper_ == lower_
                                      ? std::string_view::npos
                                      : scan(upper_, from, a == std::string_view::npos ? end : a);
            if (a != std::string_view::npos || b != std::string_view::npos) return std::min(a, b);
            from = end + 1;
            window *= 2;
        }
        return std::string_view::npos;
    }

  private:
    std::size_t scan(char c, std::size_t from, std::size_t end) const {
        const void* hit = std::memchr(text_.data() + from, c, end - from + 1);
        return hit == nullptr
                   ? std::string_view::npos
                   : static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
    }

    std::string_view text_;
    char lower_;
    char upper_;
};

}  // namespace

std::size_t findAt(std::string_view text, std::string_view what, std::size_t from,
                   bool ignoreCase) {
    if (from >= text.size() || what.size() > text.size() - from) return std::string_view::npos;
    if (what.empty()) return from;
    // Candidates come from the library's byte scans; each is then checked for a character
    // boundary by looking back from the last known boundary only, so the search stays linear.
    std::size_t known = from;
    if (!ignoreCase) {
        while (true) {
            const std::size_t q = text.find(what, known);
            if (q == std::string_view::npos) return q;
            if (isBoundary(text, known, q)) return q;
            known = q + 1;  // q is a trail byte, so the byte after it starts a character
        }
    }
    const std::size_t last = text.size() - what.size();
    FirstByteScan scan(text, what[0]);
    for (std::size_t q = scan.next(from, last); q != std::string_view::npos;
         q = scan.next(q + 1, last)) {
        if (!equalIgnoringCaseAt(text, q, what)) continue;
        if (isBoundary(text, known, q)) return q;
        known = q + 1;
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
