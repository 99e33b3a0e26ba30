/*
 * Merges, trims and filters cookie texts made of "name=value" items, treating an item that ends in
 * "=" or "=deleted" as a cookie to drop. The two merges differ: mergeCookieLists puts new items
 * first and removes repeats, while mergeCookieText replaces items in place and keeps the base
 * order.
 */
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

Text withClosingSemicolon(std::string_view text) {
    Text t = trim(text);
    if (!t.empty() && t.back() != ';') t += ';';
    return t;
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
        // A "=deleted" new item still claims its name, so the old item of that name is not kept
        // either: old "a=1; c=5" with new "b=3; c=deleted" gives "b=3; a=1".
        if (names.insert(cookieName(item)).second) merged.push_back(item);
    }

    std::vector<Text> kept;
    kept.reserve(merged.size());
    for (Text& item : merged) {
        if (!std::string_view(item).ends_with(kDeletedSuffix)) kept.push_back(std::move(item));
    }

    // Identical repeats (new items may repeat themselves) keep only their first occurrence.
    std::vector<Text> unique;
    // The views point into pieces, which stays unchanged while the set is in use.
    std::unordered_set<std::string_view> seen;
    const std::vector<Text> pieces = split(join(kept, "; "), "; ");
    for (const Text& piece : pieces) {
        if (seen.insert(piece).second) unique.push_back(piece);
    }
    oldCookies = join(unique, "; ");
    return oldCookies;
}

bool isDroppedCookieItem(std::string_view item) {
    return item.ends_with("=") || item.ends_with("=deleted");
}

Text mergeCookieText(Text& base, Text& added) {
    // Both arguments are left in this form for the caller: "a=1" becomes "a=1;", and an empty text
    // stays empty.
    base = withClosingSemicolon(base);
    added = withClosingSemicolon(added);
    std::vector<Text> items = split(base, ";");
    for (const Text& piece : split(added, ";")) {
        if (piece.find('=') == Text::npos) continue;
        const Text name = cookieName(piece);
        bool found = false;
        for (Text& item : items) {
            // Every item of that name is replaced, not only the first, and an item without "=" is
            // never matched.
            if (item.find('=') != Text::npos && cookieName(item) == name) {
                item = piece;
                found = true;
            }
        }
        if (!found) items.push_back(piece);
    }
    Text merged;
    // Empty pieces stay: "a=1;;b=2" keeps its empty entry.
    for (const Text& item : items) {
        const Text t = trim(item);
        if (isDroppedCookieItem(t)) continue;
        merged += t;
        merged += "; ";
    }
    // Each kept item was followed by "; ", so trimming leaves the text ending in ";".
    base = trim(merged);
    return base;
}

}  // namespace korvalo
