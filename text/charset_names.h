// The charset names web pages declare, read the same way on either system before the
// system's own converter is asked.
#pragma once

#include <string>
#include <string_view>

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

enum class Kind {
    Refused,  // empty, too long, or with a "/": a name is looked up, never interpreted
    Gbk,      // the list's own encoding: taken as it is
    Utf8,
    Other,  // for the system's converter
};

// The kind of a name normalName gave.
inline Kind kindOf(const std::string& name) {
    if (name.empty() || name.size() > 40 || name.find('/') != std::string::npos)
        return Kind::Refused;
    // Pages labelled gb2312 are GBK in practice, as in every browser.
    if (name == "gbk" || name == "gb2312" || name == "cp936" || name == "x-gbk" ||
        name == "windows-936" || name == "euc-cn")
        return Kind::Gbk;
    if (name == "utf-8" || name == "utf8") return Kind::Utf8;
    return Kind::Other;
}

}  // namespace korvalo::charsets
