// The charset names web pages declare, read the same way on either system before the
// system's own converter is asked.
#pragma once

#include <string>
#include <string_view>

#include "text/code_page.h"

namespace korvalo::charsets {

// The name in lower-case ASCII, without blanks and quotes.
inline std::string normalName(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == ' ' || c == '\t' || c == '"' || c == '\'') continue;
        out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

// Reads `bytes` declared in the charset `name` (as normalName gives it) where no converter of
// the system's is needed: true when done, with `accepted` false for a refused name (empty, too
// long, or with a "/": a name is looked up, never interpreted). False for names the system's
// converter must read.
inline bool readWithoutConverter(const std::string& name, std::string_view bytes, Text& out,
                                 bool& accepted) {
    accepted = false;
    if (name.empty() || name.size() > 40 || name.find('/') != std::string::npos) return true;
    // Pages labelled gb2312 are GBK in practice, as in every browser: taken as they are.
    if (name == "gbk" || name == "gb2312" || name == "cp936" || name == "x-gbk" ||
        name == "windows-936" || name == "euc-cn") {
        out = Text(bytes);
    } else if (name == "utf-8" || name == "utf8") {
        out = utf8ToGbk(bytes);
    } else {
        return false;
    }
    accepted = true;
    return true;
}

}  // namespace korvalo::charsets
