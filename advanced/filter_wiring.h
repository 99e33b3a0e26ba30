// The advanced window's "筛选" (按钮36) and "去重" (按钮35): the keyword filter and the
// de-duplication of the related keyword list, run as jobs of the window.
//
// Each click starts a worker that holds the filter lock for its whole run (the window takes
// it for these two kinds), so a filter, a de-duplication and the related keyword job's row
// writes never interleave on the list. A run takes one snapshot of column 1, decides on the
// worker, then removes its rows and renumbers column 0 in one step on the window thread, so
// the window is busy only for the copy and the removal, never for the matching.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lists/list_store.h"
#include "queries/job_context.h"

namespace korvalo {

class AdvancedWindow;

// Registers both jobs with the window and adds the named word lists. Call once after the
// window is built.
void wireKeywordFilterAndDeduplication(AdvancedWindow& window,
                                       const std::filesystem::path& dataRoot);

// Beside the word list 编辑框22: a name box with the saved lists, "保存词表" (the edit box's
// words under that name) and "载入词表" (the saved words into the edit box, nothing else).
void wireNamedWordLists(AdvancedWindow& window, const std::filesystem::path& dataRoot);

// The job bodies: the window runs them on a worker holding the filter lock.
void runKeywordFilter(JobContext& job);
void runDeduplication(JobContext& job);

// Column 1 of every row with the row's id, copied in one call on the window thread.
struct KeywordSnapshot {
    std::vector<lists::RowId> ids;
    std::string bytes;                // the keywords back to back
    std::vector<std::uint32_t> ends;  // end offset of each keyword in bytes
    std::vector<std::string_view> keywords() const;
};
KeywordSnapshot snapshotKeywords(lists::CheckListView& list);

// Removes the rows with the given ids (those still there) and writes 1, 2, 3, ... into
// column 0 of every row left, in one call on the window thread. Check states stay.
struct RemovalResult {
    int removed = 0;
    int rowsLeft = 0;
};
RemovalResult removeRowsAndRenumber(lists::CheckListView& list,
                                    const std::vector<lists::RowId>& ids);

}  // namespace korvalo
