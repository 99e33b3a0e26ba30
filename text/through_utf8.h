// A GBK text as it comes back from a trip through UTF-8: what utf8ToGbk(gbkToUtf8(text))
// gives, without the two conversions where nothing would change.
//
// Texts cut out of a reply's UTF-8 form and turned back into GBK read this way: characters
// the converter refuses or maps elsewhere come back changed (a user-defined character as
// "?"), every other one unchanged.
#pragma once

#include <string_view>

#include "text/text.h"

namespace korvalo {

// True when utf8ToGbk(gbkToUtf8(gbk)) is `gbk` itself.
bool comesBackFromUtf8(std::string_view gbk);

// utf8ToGbk(gbkToUtf8(gbk)).
Text throughUtf8(std::string_view gbk);

}  // namespace korvalo
