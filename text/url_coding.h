// URL encoding of query values and percent-decoding of replies.
#pragma once

#include <string_view>

#include "text/text.h"

namespace korvalo {

// Normal mode escapes every byte; safe-character mode keeps "-", ".", digits and letters.
// UTF-8 mode converts the GBK text to UTF-8 first.
Text urlEncode(std::string_view text, bool safeCharacters = false, bool utf8 = false);
// "%" takes the next two characters whatever they are (non-hex counts -2, past the end 0);
// a decoded zero byte appends nothing; "+" stays "+". UTF-8 mode converts the result to GBK.
Text percentDecode(std::string_view text, bool utf8 = false);

}  // namespace korvalo
