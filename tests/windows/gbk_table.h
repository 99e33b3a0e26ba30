// Code page 936 tables as the linked code-page layer converts them, one text line per input,
// so that the Linux (iconv) and the Windows (Win32) layers can be compared line by line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvalo::testing {

// Every one-byte sequence (01-FF) and every lead byte 81-FE with every second byte 01-FF, each
// as "<gbk hex>\t<UTF-16 units hex>\t<gbk hex of those units converted back>".
std::string gbkTableText();
// Every UTF-16 unit 0001-FFFF alone (lone surrogates included), as
// "<unit hex>\t<gbk hex>".
std::string unicodeTableText();

struct TableLine {
    std::string input;
    std::vector<std::string> fields;  // the fields after the input
};
std::vector<TableLine> parseTable(std::string_view text);

}  // namespace korvalo::testing
