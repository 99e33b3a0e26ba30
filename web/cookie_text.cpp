#include "web/cookie_text.h"

#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace korvalo {

namespace {

constexpr std::string_view kDeletedSuffix = "=deleted";

Text join(const std::vector<Text>& items, std::string_view separator) {
    Text out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out.append(separator);
        out.append(items[i]);
    }
    return out;
}

}  // namespace

Text cookieName(std::string_view item) {
    return trim(item.substr(0, item.find('=')));
}

Text mergeCookieLists(Text& oldCookies, std::string_view newCookies) {
    const std::vector<Text> oldItems = split(removeSpaces(oldCookies), ";");
    std::vector<Text> merged = split(removeSpaces(newCookies), ";");

    // Names are compared whole and exactly: "id" never matches inside "sid" or a value.
    std::unordered_set<Text> names;
    for (const Text& item : merged) names.insert(cookieName(item));
    for (const Text& item : oldItems) {
        if (names.insert(cookieName(item)).second) merged.push_back(item);
    }

    std::vector<Text> kept;
    kept.reserve(merged.size());
    for (Text& item : merged) {
        if (!std::string_view(item).ends_with(kDeletedSuffix)) kept.push_back(std::move(item));
    }

    // Identical repeats (new items may repeat themselves) keep only their first occurrence.
    std::vector<Text> unique;
    std::unordered_set<std::string_view> seen;
    const std::vector<Text> pieces = split(join(kept, "; "), "; ");
    for (const Text& piece : pieces) {
        if (seen.insert(piece).second) unique.push_back(piece);
    }
    oldCookies = join(unique, "; ");
    return oldCookies;
}

}  // namespace korvalo
