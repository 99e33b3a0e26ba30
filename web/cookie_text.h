// Cookie texts: "name=value" items joined by "; ".
#pragma once

#include <string_view>

#include "text/text.h"

namespace korvalo {

// The cookie name of an item: the part before its first "=", trimmed (no "=": all of it).
Text cookieName(std::string_view item);
// Merges: new items first, then old items whose name is not yet present (exact name
// comparison); "=deleted" items dropped; identical repeats removed. Stores into oldCookies.
Text mergeCookieLists(Text& oldCookies, std::string_view newCookies);

// Merges `added` into `base`: an item of `added` whose name (text before its first "=") equals
// the name of items in `base` replaces them in place, a new one is appended; then items with
// an empty value or the value "deleted" are dropped. Both arguments are left trimmed and
// ending in ";"; `base` receives the result, "a=1; b=2;" (or the empty text).
Text mergeCookieText(Text& base, Text& added);
// A reply drops a cookie by giving it an empty value or the value "deleted".
bool isDroppedCookieItem(std::string_view item);

}  // namespace korvalo
