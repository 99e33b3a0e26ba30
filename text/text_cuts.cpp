/*
 * Counts and cuts texts by markers, always through findAt, so every match starts on a character
 * boundary. between first turns quote markers in both markers into double quotes, then looks for
 * the end marker only behind the front marker; textBetween and textBetweenIgnoringCase differ only
 * in case folding.
 */
#include "text/text_cuts.h"

#include <cstddef>

#include "text/text_scan.h"

namespace korvalo {

// "#引号" in GBK.
const char* const kQuoteMarker = "#\xD2\xFD\xBA\xC5";

namespace {

// Example: text "a[b]c" with front "[" and end "]" gives at 1, from 2 and to 3, so the cut is "b".
// If either marker is missing, the result is the empty text, the same as an empty cut.
Text between(std::string_view text, std::string_view front, std::string_view end, bool ignoreCase) {
    const Text frontMarker = applyQuoteMarker(front);
    const Text endMarker = applyQuoteMarker(end);
    const std::size_t at = findAt(text, frontMarker, 0, ignoreCase);
    if (at == std::string_view::npos) return {};
    const std::size_t from = at + frontMarker.size();
    const std::size_t to = findAt(text, endMarker, from, ignoreCase);
    if (to == std::string_view::npos) return {};
    return Text(text.substr(from, to - from));
}

}  // namespace

Text applyQuoteMarker(std::string_view text) {
    return replace(text, kQuoteMarker, "\"");
}

int occurrenceCount(std::string_view text, std::string_view what, bool caseSensitive) {
    if (what.empty()) return 0;
    int count = 0;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = findAt(text, what, from, !caseSensitive);
        if (at == std::string_view::npos) return count;
        ++count;
        // Resuming behind the whole match keeps the count non-overlapping: "aaaa" holds "aa"
        // twice, not three times.
        from = at + what.size();
    }
}

Text textBefore(std::string_view text, std::string_view marker) {
    const std::size_t at = findAt(text, marker, 0, false);
    if (at == std::string_view::npos) return {};
    return Text(text.substr(0, at));
}

Text textBetween(std::string_view text, std::string_view front, std::string_view end) {
    return between(text, front, end, false);
}

Text textBetweenIgnoringCase(std::string_view text, std::string_view front, std::string_view end) {
    return between(text, front, end, true);
}

}  // namespace korvalo
