// Keywords of a job's edit box, one per line.
#pragma once

#include <string_view>
#include <vector>

#include "text/text.h"

namespace korvalo {

// Every piece before a CR LF is a keyword, an empty one included; the piece after the last
// CR LF counts only when it is not empty. Keywords are not trimmed. (A CR or LF can never be
// the trail byte of a GBK character, so a byte search is safe.)
std::vector<Text> keywordsOfInput(std::string_view text);

}  // namespace korvalo
