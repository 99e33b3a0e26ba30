/*
 * Cuts the text at each CR LF into keywords, keeping the empty pieces between breaks.
 */
#include "lists/keyword_lines.h"

namespace korvalo {

std::vector<Text> keywordsOfInput(std::string_view text) {
    std::vector<Text> keywords;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find("\r\n", from);
        if (at == std::string_view::npos) break;
        keywords.emplace_back(text.substr(from, at - from));
        from = at + 2;
    }
    // The final piece counts only when non-empty: "a\r\n" gives one keyword, an empty text none.
    if (from < text.size()) keywords.emplace_back(text.substr(from));
    return keywords;
}

}  // namespace korvalo
