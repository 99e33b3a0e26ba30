/*
 * Tests the list commands and the row store under them: check-state commands, the text of checked
 * rows, the tab-separated export, the range-check state machine, and the store's row ids and
 * shared cell buffer. Each test builds a ListStore, calls the free functions on it and compares
 * whole vectors of check states or cell texts. A RangeCheckState is armed by armRangeCheck and
 * then given each user check change through rangeCheckStep. The store already holds the new state
 * when the step runs, as it would when the view reports a click.
 */
#include "lists/list_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "lists/result_list_columns.h"
#include "text/code_page.h"

namespace korvalo::lists {
namespace {

// Makes a Related-kind store whose rows hold a 1-based number and "k" plus the 0-based index, so
// listOf(2) gives {"1","k0"} and {"2","k1"}.
ListStore listOf(int rows) {
    ListStore store(resultListColumns(ResultListKind::Related));
    for (int r = 0; r < rows; ++r)
        store.appendRow({std::to_string(r + 1), "k" + std::to_string(r)});
    return store;
}

// Reads every row's check state in row order, so a test can compare the whole list at once.
std::vector<int> checks(const ListStore& store) {
    std::vector<int> out;
    for (int r = 0; r < store.rowCount(); ++r) out.push_back(store.checkState(r));
    return out;
}

// Row 1 starts checked, so inverting gives {1,0,1}; checking all and unchecking all then set every
// row whatever its state before.
TEST(CheckCommands, AllNoneInvert) {
    ListStore store = listOf(3);
    store.setCheckState(1, 1);
    invertCheckStates(store);
    EXPECT_EQ(checks(store), (std::vector<int>{1, 0, 1}));
    checkAllRows(store);
    EXPECT_EQ(checks(store), (std::vector<int>{1, 1, 1}));
    uncheckAllRows(store);
    EXPECT_EQ(checks(store), (std::vector<int>{0, 0, 0}));
}

TEST(CheckedRowsText, ColumnOneOfCheckedRowsWithCrLf) {
    ListStore store(resultListColumns(ResultListKind::Regional));
    const Text beijing = utf8ToGbk("北京");
    const Text shanghai = utf8ToGbk("上海");
    store.appendRow({"1", beijing});
    store.appendRow({"2", utf8ToGbk("天津")});
    store.appendRow({"3", shanghai});
    // With no row checked the text is empty, not a lone line break.
    EXPECT_EQ(checkedRowsText(store), "");
    store.setCheckState(0, 1);
    store.setCheckState(2, 1);
    // Only column 1 of the checked rows goes out, each followed by CRLF, in row order; the
    // unchecked middle row is skipped.
    EXPECT_EQ(checkedRowsText(store), beijing + "\r\n" + shanghai + "\r\n");
    EXPECT_EQ(checkedRowsText(store), "\xB1\xB1\xBE\xA9\r\n\xC9\xCF\xBA\xA3\r\n");
}

TEST(RangeCheck, Paths) {
    // A step either arms the range or sets one row's state and reports it to rangeCheckStep.
    struct Step {
        bool arm;
        int row;
        int state;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;  // arm steps arm; others are user check changes
        std::vector<int> expected;
        // The expected value of armed once all steps have run.
        int armedAfter;
    };
    // Rows the user ticks are set here as the view would set them before the event.
    const Case cases[] = {
        {"down", {{true, 0, 0}, {false, 2, 1}, {false, 5, 1}}, {0, 0, 1, 1, 1, 1, 0}, 0},
        {"up", {{true, 0, 0}, {false, 5, 1}, {false, 2, 1}}, {0, 0, 1, 0, 0, 1, 0}, 0},
        {"unchecking waits", {{true, 0, 0}, {false, 3, 0}}, {0, 0, 0, 0, 0, 0, 0}, 1},
        {"not armed", {{false, 1, 1}, {false, 4, 1}}, {0, 1, 0, 0, 1, 0, 0}, 0},
        {"armed twice",
         {{true, 0, 0}, {true, 0, 0}, {false, 1, 1}, {false, 3, 1}},
         {0, 1, 1, 1, 0, 0, 0},
         0},
        {"same row", {{true, 0, 0}, {false, 4, 1}, {false, 4, 1}}, {0, 0, 0, 0, 1, 0, 0}, 0},
    };
    // Traced cases: "down" anchors at row 2 and fills 2..5 at row 5; "up" anchors at 5, and
    // ticking 2 fills nothing between; an unchecking step neither anchors nor disarms; arming
    // twice still anchors at the first tick; ticking the anchor row again disarms without adding
    // rows.
    for (const Case& c : cases) {
        RangeCheckState state;
        ListStore store = listOf(7);
        for (const Step& step : c.steps) {
            if (step.arm) {
                armRangeCheck(state);
                continue;
            }
            // The row is set before the step, so the step sees the user's own tick already in the
            // store.
            store.setCheckState(step.row, step.state);
            rangeCheckStep(state, store, step.row, step.state);
        }
        EXPECT_EQ(checks(store), c.expected) << c.name;
        EXPECT_EQ(state.armed.load(), c.armedAfter) << c.name;
        // A finished range also drops its anchor back to -1.
        if (c.armedAfter == 0) {
            EXPECT_EQ(state.startRow.load(), -1) << c.name;
        }
    }
}

TEST(RangeCheck, AnchorSurvivesClearingAndRangeStopsAtTheEnd) {
    RangeCheckState state;
    ListStore store = listOf(3);
    armRangeCheck(state);
    rangeCheckStep(state, store, 1, 1);
    // Clearing and refilling the rows keeps the anchor at row 1 and leaves the range armed.
    store.clearRows();
    for (int r = 0; r < 4; ++r) store.appendRow({std::to_string(r)});
    // Row 9 is never set here; the fill runs from the anchor at row 1 to the last row, 3, and then
    // disarms.
    rangeCheckStep(state, store, 9, 1);  // a row index past the end checks up to the last row
    EXPECT_EQ(checks(store), (std::vector<int>{0, 1, 1, 1}));
    EXPECT_EQ(state.armed.load(), 0);
}

// A Batch list with no rows exports only its titles, each followed by a tab, then CRLF. The
// substring check pins the first ten bytes.
TEST(ListToTabText, EmptyBatchListIsItsThirtyTitles) {
    ListStore store(resultListColumns(ResultListKind::Batch));
    Text expected;
    for (const ColumnSpec& column : resultListColumns(ResultListKind::Batch))
        expected += column.title + "\t";
    expected += "\r\n";
    EXPECT_EQ(listToTabText(store), expected);
    EXPECT_EQ(listToTabText(store).substr(0, 10), "\xB1\xE0\xBA\xC5\t\xB9\xD8\xBC\xFC\xB4");
}

// Column 1 has width 0 and is still exported. Check states do not appear in the text. A tab inside
// a cell goes out unchanged, so row 2 reads as four fields.
TEST(ListToTabText, EveryRowAndColumnHiddenOnesIncluded) {
    ListStore store(
        {{utf8ToGbk("编号"), 50}, {utf8ToGbk("关键词"), 0}, {utf8ToGbk("点击率↓"), 100}});
    store.appendRow({"1", utf8ToGbk("连衣裙"), "2.5%"});
    store.appendRow({"2", "a\tb", ""});
    store.setCheckState(0, 1);
    EXPECT_EQ(listToTabText(store), utf8ToGbk("编号\t关键词\t点击率↓\t\r\n"
                                              "1\t连衣裙\t2.5%\t\r\n"
                                              "2\ta\tb\t\t\r\n"));
}

TEST(ListStore, RowIdsFollowRowsThroughReorderingAndDeletion) {
    ListStore store = listOf(4);
    const RowId third = store.rowId(2);
    // Reversing four rows moves the row with id third from index 2 to index 1.
    store.permuteRows({3, 2, 1, 0});
    EXPECT_EQ(store.rowOfId(third), 1);
    // The unknown id 999 is ignored, so the count of removed rows is 1, and third moves up to row
    // 0.
    EXPECT_EQ(store.removeRows({store.rowId(0), 999}), 1);
    EXPECT_EQ(store.rowOfId(third), 0);
    store.setCellText(0, 1, "longer keyword");
    store.setCellText(0, 0, "");
    EXPECT_EQ(store.cellText(0, 1), "longer keyword");
    // Column 2 was never given text for this row and reads as empty.
    EXPECT_EQ(store.cellText(0, 2), "");
    store.clearRows();
    EXPECT_EQ(store.rowOfId(third), -1);
    EXPECT_NE(store.appendRow({"x"}), third);  // ids are never reused
}

// The rows share one cell buffer that rewrites, removals, reordering and column changes pack
// again: every cell must read back as a plain copy of the same edits says.
TEST(ListStore, CellsReadBackThroughRewritesAndPacking) {
    constexpr int kColumns = 4;
    // Four columns with default specs.
    ListStore store{std::vector<ColumnSpec>(kColumns)};
    std::vector<std::vector<Text>> expected;
    for (int r = 0; r < 3000; ++r) {
        std::vector<Text> row;
        for (int c = 0; c < kColumns; ++c)
            row.push_back(c == 2 ? Text() : "r" + std::to_string(r) + "c" + std::to_string(c));
        store.appendRow(row);
        expected.push_back(row);
    }
    const auto same = [&] {
        ASSERT_EQ(store.rowCount(), static_cast<int>(expected.size()));
        for (int r = 0; r < store.rowCount(); ++r)
            for (int c = 0; c < store.columnCount(); ++c)
                ASSERT_EQ(store.cell(r, c), expected[r][c]) << r << "/" << c;
    };
    // Longer and shorter texts (enough to make the store pack its buffer), same-length ones,
    // and a cell copied from another row of the same store.
    for (int round = 0; round < 4; ++round) {
        for (int r = 0; r < store.rowCount(); ++r) {
            // The lengths run from 0 to 39 (row 3 in round 1 gets 4 x's), and each round rewrites
            // a different column.
            const Text text = std::string(static_cast<std::size_t>((r + round) % 40), 'x');
            store.setCellText(r, round % kColumns, text);
            expected[r][round % kColumns] = text;
        }
    }
    // The text written comes from the same store, so this checks a write whose source text is held
    // by the store.
    store.setCellText(5, 0, store.cell(7, 1));
    expected[5][0] = expected[7][1];
    // A cell rewritten with its own text, one byte shorter.
    store.setCellText(9, 3, store.cell(9, 3).substr(1));
    expected[9][3] = expected[9][3].substr(1);
    same();

    std::vector<RowId> doomed;
    // The ids of every third row from row 0 are taken before the removal, because removing rows
    // shifts the indices.
    for (int r = 0; r < store.rowCount(); r += 3) doomed.push_back(store.rowId(r));
    store.removeRows(doomed);
    // Erasing from the back keeps the indices still to be erased valid.
    for (int r = static_cast<int>(expected.size()) - 1; r >= 0; --r)
        if (r % 3 == 0) expected.erase(expected.begin() + r);
    same();

    std::vector<int> order(expected.size());
    // Row i of the result takes old row order[i], so this order reverses the list.
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(order.size() - 1 - i);
    store.permuteRows(order);
    std::reverse(expected.begin(), expected.end());
    same();
    // Reordered again, grown, edited and thinned between reorderings.
    const auto shuffle = [&](unsigned seed) {
        std::vector<int> o(expected.size());
        for (std::size_t i = 0; i < o.size(); ++i) o[i] = static_cast<int>(i);
        std::shuffle(o.begin(), o.end(), std::mt19937(seed));
        store.permuteRows(o);
        std::vector<std::vector<Text>> moved;
        // New row i holds old row o[i], the same reading that permuteRows uses.
        for (int i : o) moved.push_back(expected[i]);
        expected = std::move(moved);
    };
    shuffle(1);
    same();
    store.appendRow({"p", "q", "r", "s"});
    expected.push_back({"p", "q", "r", "s"});
    shuffle(2);
    same();
    store.setCellText(17, 1, "a longer text than before");
    expected[17][1] = "a longer text than before";
    same();
    shuffle(3);
    // Both ids are read before the removal. In expected, 40 is erased before 4, so the erasure at
    // 4 does not shift index 40.
    store.removeRows({store.rowId(4), store.rowId(40)});
    expected.erase(expected.begin() + 40);
    expected.erase(expected.begin() + 4);
    same();

    // Shrinking to two columns drops cells 2 and 3. Growing back to three gives an empty third
    // column, not the old texts.
    store.setColumns(std::vector<ColumnSpec>(2));
    for (auto& row : expected) row.resize(2);
    same();
    store.setColumns(std::vector<ColumnSpec>(3));
    for (auto& row : expected) row.resize(3);
    same();
    // A row with more cells than columns keeps only the first three.
    store.appendRow({"a", "b", "c", "dropped"});
    expected.push_back({"a", "b", "c"});
    same();
}

}  // namespace
}  // namespace korvalo::lists
