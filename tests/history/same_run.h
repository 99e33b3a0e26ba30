// A run read back from a store is the run that was saved, cell for cell.
#pragma once

#include <gtest/gtest.h>

#include "history/history_store.h"

namespace korvalo::testing {

// Every info field is compared except the stored row count, which must equal the number of
// expected rows, so a save that records a wrong count fails even when the rows match.
inline void expectSameRun(const history::SavedRun& expected, const history::SavedRun& actual) {
    EXPECT_EQ(expected.info.startedAt, actual.info.startedAt);
    EXPECT_EQ(expected.info.job, actual.info.job);
    EXPECT_EQ(expected.info.dateFrom, actual.info.dateFrom);
    EXPECT_EQ(expected.info.dateTo, actual.info.dateTo);
    EXPECT_EQ(expected.info.keywords, actual.info.keywords);
    EXPECT_EQ(expected.info.mergeMode, actual.info.mergeMode);
    EXPECT_EQ(expected.info.ending, actual.info.ending);
    EXPECT_EQ(static_cast<long long>(expected.rows.size()), actual.info.rowCount);
    EXPECT_EQ(expected.columnTitles, actual.columnTitles);
    // Asserting the sizes first stops the loop from indexing past the end of actual.rows, and each
    // differing row is reported with its index.
    ASSERT_EQ(expected.rows.size(), actual.rows.size());
    for (std::size_t r = 0; r < expected.rows.size(); ++r)
        ASSERT_EQ(expected.rows[r], actual.rows[r]) << "row " << r;
}

}  // namespace korvalo::testing
