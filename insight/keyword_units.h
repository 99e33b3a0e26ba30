// How a keyword is cut into the units the segmentation works on.
//
// A keyword is first folded so that one word has one spelling: full-width letters, digits and
// the full-width space become their ASCII forms, and Latin letters are upper-cased (t恤, Ｔ恤
// and T恤 are one root). The folded text is then cut into units:
//  - a run of Latin letters and digits (a point between two digits included: 1.5) is one unit,
//    so 2024, XL and IPHONE15 always stay whole;
//  - every other Chinese character is a unit of its own;
//  - blanks, punctuation and symbols (ASCII or full-width) separate words and are no unit.
#pragma once

#include <string_view>
#include <vector>

#include "text/text.h"

namespace korvalo::insight {

// Full-width letters, digits and space to ASCII, letters upper-cased; other bytes as they are.
Text foldKeyword(std::string_view gbk);

struct Unit {
    unsigned begin = 0;  // byte offset in the folded text
    unsigned end = 0;
    bool latin = false;      // a run of letters and digits
    bool separator = false;  // a blank or symbol: ends a block, never part of a word
};

// The units of a folded text, separators included (so that callers see the blocks).
void cutUnits(std::string_view folded, std::vector<Unit>& units);

}  // namespace korvalo::insight
