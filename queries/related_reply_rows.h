// The rows a related-keyword reply gives: one per related word, in reply order.
#pragma once

#include <vector>

#include "text/text.h"

namespace korvalo {

// Every related word of a decoded reply as a row without its number (columns 1-7): the word
// without bold marks, impressions, clicks, click rate and conversion rate (hundredths as
// number text), average price and competition as sent. No word gives no rows.
std::vector<std::vector<Text>> relatedRowsOf(const Text& decodedReply);

}  // namespace korvalo
