// Counting and cutting texts by markers, as the record views, login and queries use them.
#pragma once

#include <string_view>

#include "text/text.h"

namespace korvalo {

// The quote marker "#引号" (GBK bytes) that stands for a double quote in markers and patterns.
extern const char* const kQuoteMarker;
// Replaces every quote marker by a double quote.
Text applyQuoteMarker(std::string_view text);

// Non-overlapping occurrences left to right; ASCII case ignored unless caseSensitive.
// An empty `what` counts 0.
int occurrenceCount(std::string_view text, std::string_view what, bool caseSensitive = false);
// The part before the first marker; empty when the marker is absent.
Text textBefore(std::string_view text, std::string_view marker);
// The bytes between the first front marker and the first end marker behind it.
Text textBetween(std::string_view text, std::string_view front, std::string_view end);
Text textBetweenIgnoringCase(std::string_view text, std::string_view front, std::string_view end);

}  // namespace korvalo
