// Finding a reply's fields by a plain scan of its GBK text, for fields whose pattern is a fixed
// key, a lazy ".*?" and a fixed closing text (stem":".*?" and the like).
//
// The matches are exactly those the regex engine finds when it runs such a pattern over the
// reply's UTF-8 form ignoring case (see web/regex_object.h): leftmost first, none overlapping,
// the value never crossing a line feed, each starting on a character boundary. The engine
// would first need the whole reply converted to UTF-8 and a pass per field; the scan takes one
// pass for all fields over the text as it is.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace korvalo {

// stem + "\":\"" + the value + closing.
struct ScanKey {
    std::string_view stem;     // ASCII letters, digits and "_", at least one; case ignored
    std::string_view closing;  // bytes below 0x40, at least one (e.g. a double quote)
};

// Whether a pattern with this key text and closing is one scanFields reads as the engine does:
// the pattern is keyText + ".*?" + closing, keyText is stem + "\":\"" as ScanKey asks.
bool scanKeyOf(std::string_view pattern, std::string_view keyText, std::string_view closing,
               ScanKey& key);

// Where one match lies in the text.
struct FieldSpan {
    std::size_t at = 0;
    std::size_t size = 0;
};

// Every match of every key in `gbk`, in text order, one list per key.
std::vector<std::vector<FieldSpan>> scanFields(std::string_view gbk,
                                               const std::vector<ScanKey>& keys);

}  // namespace korvalo
