// Numbers in texts, independent of the process locale.
#pragma once

#include <string_view>

#include "text/text.h"

namespace korvalo {

// The number a text begins with (full-width digits, signs and points folded to ASCII first),
// read as C's atof reads it in the "C" locale; 0 when the text does not begin with a number.
double numberOfText(std::string_view text);
// "%.13g" in the "C" locale.
Text numberText(double value);
// A whole count as a plain decimal integer (no exponent form however large).
Text countText(long long count);

}  // namespace korvalo
