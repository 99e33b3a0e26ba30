/*
 * Finds repeated keywords with a hash set of views that keeps the first occurrence of each exact
 * byte string, and builds the GBK status line from the counts.
 */
#include "lists/de_duplication.h"

#include <string>
#include <unordered_set>

#include "text/code_page.h"
#include "text/numbers.h"

namespace korvalo {

std::vector<int> repeatedKeywords(const std::vector<std::string_view>& keywords,
                                  const DeduplicationProgress& progress, int progressEvery) {
    std::vector<int> repeats;
    // Views into the caller's keywords: nothing is copied.
    std::unordered_set<std::string_view> kept;
    kept.reserve(keywords.size());
    const int count = static_cast<int>(keywords.size());
    for (int i = 0; i < count; ++i) {
        if (!kept.insert(keywords[i]).second) repeats.push_back(i);
        const int examined = i + 1;
        // Progress is never reported after the last keyword. rowsNow counts the unexamined
        // keywords as kept. Example: 10000 keywords, reporting every 4096, 3 repeats so far gives
        // progress(9997, 3).
        if (progress && progressEvery > 0 && examined % progressEvery == 0 && examined < count) {
            const int removed = static_cast<int>(repeats.size());
            progress(count - removed, removed);
        }
    }
    return repeats;
}

Text deduplicationStatus(int rows, int removed) {
    // Static, so each text is converted only once.
    static const Text total = utf8ToGbk("提示:共");
    static const Text gone = utf8ToGbk("/去除");
    return total + countText(rows) + gone + countText(removed);
}

}  // namespace korvalo
