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

}  // namespace korvalo
