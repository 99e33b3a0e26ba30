/*
 * Wires the filter and deduplication jobs of the related keyword page. Each run copies the list's
 * keyword column into a compact snapshot, then picks the rows to drop with either the word matcher
 * or the repeat finder. Those rows are then removed by id and the rest renumbered in one edit.
 * Rows are named by RowId between snapshot and removal because the list is read and edited in two
 * separate calls. Both jobs check cancellation just before editing, so a run cancelled up to that
 * point leaves the list untouched.
 */
#include "adplatform/filter_wiring.h"

#include <charconv>
#include <chrono>

#include "adplatform/advanced_window.h"
#include "adplatform/de_duplication.h"
#include "adplatform/keyword_filter.h"
#include "lists/check_list_view.h"

namespace korvalo {
namespace {

constexpr int kKeywordColumn = 1;
constexpr int kNumberColumn = 0;

// Maps snapshot row indexes to the ids recorded at snapshot time; each index must be below
// snapshot.ids.size().
std::vector<lists::RowId> idsAt(const KeywordSnapshot& snapshot, const std::vector<int>& rows) {
    std::vector<lists::RowId> ids;
    ids.reserve(rows.size());
    for (int row : rows) ids.push_back(snapshot.ids[row]);
    return ids;
}

}  // namespace

// Each view runs from the previous end to this end. For example, keywords "ab" and "c" give bytes
// "abc", ends {2, 3} and views [0,2) and [2,3). The views stay valid only while the snapshot lives
// unchanged.
std::vector<std::string_view> KeywordSnapshot::keywords() const {
    std::vector<std::string_view> views;
    views.reserve(ends.size());
    std::uint32_t begin = 0;
    for (std::uint32_t end : ends) {
        views.emplace_back(bytes.data() + begin, end - begin);
        begin = end;
    }
    return views;
}

// Reads every row under the list's read access, appending keywords to one buffer and recording
// only their end offsets instead of keeping separate strings.
KeywordSnapshot snapshotKeywords(lists::CheckListView& list) {
    KeywordSnapshot snapshot;
    list.readRows([&](const lists::ListStore& store) {
        const int rows = store.rowCount();
        snapshot.ids.reserve(rows);
        snapshot.ends.reserve(rows);
        for (int r = 0; r < rows; ++r) {
            snapshot.ids.push_back(store.rowId(r));
            snapshot.bytes.append(store.cell(r, kKeywordColumn));
            snapshot.ends.push_back(static_cast<std::uint32_t>(snapshot.bytes.size()));
        }
    });
    return snapshot;
}

// Removes the given rows and rewrites the number column as 1..n for the rows left, inside one
// edit; an empty id list only renumbers.
RemovalResult removeRowsAndRenumber(lists::CheckListView& list,
                                    const std::vector<lists::RowId>& ids) {
    RemovalResult result;
    // Without removals only cells change, which spares the view a reset.
    const auto scope = ids.empty() ? lists::CheckListModel::EditScope::Cells
                                   : lists::CheckListModel::EditScope::Rows;
    list.editRows(scope, [&](lists::ListStore& store) {
        result.removed = store.removeRows(ids);
        result.rowsLeft = store.rowCount();
        char number[16];
        for (int r = 0; r < result.rowsLeft; ++r) {
            // to_chars writes the 1-based number with no terminator, so the view takes its length
            // from the returned end; 16 bytes hold any int.
            const auto end = std::to_chars(number, number + sizeof number, r + 1).ptr;
            store.setCellText(r, kNumberColumn, std::string_view(number, end - number));
        }
    });
    return result;
}

void runKeywordFilter(JobContext& job) {
    if (job.cancelled()) return;
    // The word list is read once per run, after the lock: a run filters with the words it
    // started with.
    const WordMatcher matcher(filterWords(job.readInputs().keywords));
    if (lists::CheckListView* list = job.list()) {
        const KeywordSnapshot snapshot = snapshotKeywords(*list);
        const std::vector<int> doomed = keywordsToFilter(snapshot.keywords(), matcher);
        if (job.cancelled()) return;
        removeRowsAndRenumber(*list, idsAt(snapshot, doomed));
    }
    job.setStatus(filterFinishedStatus());
}

void runDeduplication(JobContext& job) {
    lists::CheckListView* list = job.list();
    if (job.cancelled() || list == nullptr) return;
    const KeywordSnapshot snapshot = snapshotKeywords(*list);
    if (snapshot.ids.empty()) return;  // an empty list leaves the label as it is

    // The running count goes to the label at most every tenth of a second, not per row.
    using Clock = std::chrono::steady_clock;
    Clock::time_point shown = Clock::now();
    const auto progress = [&](int rowsNow, int removed) {
        const Clock::time_point now = Clock::now();
        // Calls within 100 ms of the last shown count are dropped; the final count is set after
        // removal whatever was last shown.
        if (now - shown < std::chrono::milliseconds(100)) return;
        shown = now;
        job.setStatus(deduplicationStatus(rowsNow, removed));
    };
    const std::vector<int> repeats = repeatedKeywords(snapshot.keywords(), progress);
    if (job.cancelled()) return;
    const RemovalResult result = removeRowsAndRenumber(*list, idsAt(snapshot, repeats));
    job.setStatus(deduplicationStatus(result.rowsLeft, result.removed));
}

void wireKeywordFilterAndDeduplication(AdvancedWindow& window) {
    window.setJob(JobKind::Filter, runKeywordFilter);
    window.setJob(JobKind::Deduplicate, runDeduplication);
}

}  // namespace korvalo
