// Code-page layer: GBK (code page 936) <-> UTF-8 / UTF-16LE, and any declared charset -> GBK.
// Conversions never stop early: what cannot be converted is replaced ('?' in GBK, U+FFFD in
// Unicode), so every input, valid or not, gives a result.
#pragma once

#include <string_view>

#include "text/text.h"

namespace korvalo {

Text gbkToUtf8(std::string_view gbk);
Text utf8ToGbk(std::string_view utf8);
// UTF-16LE code units followed by one zero unit; the empty text gives empty bytes.
Bytes gbkToUtf16(std::string_view gbk);
// Encodes up to the first zero unit.
Text utf16ToGbk(std::string_view utf16le);
// Decodes bytes in the named charset (utf-8, gbk, gb2312, big5, ...) into GBK text.
// An unknown charset name returns false and leaves `out` untouched.
bool charsetToGbk(std::string_view bytes, std::string_view charset, Text& out);

}  // namespace korvalo
