#include "lists/column_sort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "lists/result_list_columns.h"
#include "text/code_page.h"

namespace korvalo::lists {
namespace {

TEST(InsertionSortOrder, EqualKeysLandWhereTheBisectionPutsThem) {
    struct Case {
        std::vector<double> keys;
        std::vector<int> order;
    };
    const Case cases[] = {
        {{}, {}},
        {{7, 7, 7}, {0, 1, 2}},                    // all equal: top-down order kept
        {{5, 9, 5}, {2, 0, 1}},                    // equal to the first, not the last: goes before
        {{1, 5, 5, 5, 9, 5}, {0, 1, 2, 5, 3, 4}},  // middle run: right behind the key probed
        {{3, 1, 2}, {1, 2, 0}},
        {{2, 2.00000005, 1}, {2, 0, 1}},  // within 1e-7 counts as equal
    };
    for (const Case& c : cases) {
        EXPECT_EQ(insertionSortOrder(c.keys), c.order);
        EXPECT_EQ(insertionSortOrderByArrays(c.keys), c.order);
    }
}

// The fast order must equal the literal insertion for every kind of input: runs of equal
// keys (the common case), keys closer than the tolerance, and infinities or NaN.
TEST(InsertionSortOrder, MatchesLiteralInsertionOnRandomKeys) {
    std::mt19937 random(7);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int round = 0; round < 600; ++round) {
        const int n = static_cast<int>(random() % 400);
        const int flavour = round % 4;
        std::vector<double> keys(n);
        for (double& k : keys) {
            const int pick = static_cast<int>(random() % 6);
            switch (flavour) {
                case 0:
                    k = pick;
                    break;  // few values
                case 1:
                    k = static_cast<int>(random() % 1000) / 10.0;
                    break;  // spread
                case 2:
                    k = 1.0 + pick * 0.4e-7;
                    break;  // within tolerance
                default:
                    k = pick == 0 ? inf : pick == 1 ? nan : pick == 2 ? -inf : pick;
                    break;
            }
        }
        ASSERT_EQ(insertionSortOrder(keys), insertionSortOrderByArrays(keys)) << "round " << round;
    }
}

ListStore regionalStore(const std::vector<std::pair<Text, Text>>& provinceAndRate) {
    ListStore store(resultListColumns(ResultListKind::Regional));
    int n = 1;
    for (const auto& [province, rate] : provinceAndRate)
        store.appendRow({std::to_string(n++), province, "10", "20", rate, "1.0%", "3.5", "k"});
    return store;
}

std::vector<Text> column(const ListStore& store, int c) {
    std::vector<Text> out;
    for (int r = 0; r < store.rowCount(); ++r) out.push_back(store.cellText(r, c));
    return out;
}

TEST(SortListByColumn, MovesWholeRowsAndReadsTheLeadingNumber) {
    ListStore store = regionalStore(
        {{"a", "1.5%"}, {"b", ""}, {"c", " 3.0% "}, {"d", "-"}, {"e", "\xA3\xB2%"}});  // e: ２
    store.setCheckState(2, 1);
    store.setItemValue(4, 9);
    store.setCellImage(2, 7, 4);
    EXPECT_EQ(sortListByColumn(store, 4, false, -1), -1);
    EXPECT_EQ(column(store, 1), (std::vector<Text>{"c", "e", "a", "b", "d"}));
    EXPECT_EQ(store.checkState(0), 1);
    EXPECT_EQ(store.cellImage(0, 7), 4);
    EXPECT_EQ(store.itemValue(1), 9);
    EXPECT_EQ(column(store, 0), (std::vector<Text>{"3", "5", "1", "2", "4"}));  // not renumbered
    sortListByColumn(store, 4, true, -1);
    // Re-read from c e a b d: b and d (both 0) each land before the equal first key.
    EXPECT_EQ(column(store, 1), (std::vector<Text>{"d", "b", "a", "e", "c"}));
}

TEST(SortListByColumn, KeepsTheSelectionByItsTag) {
    ListStore store = regionalStore({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    EXPECT_EQ(sortListByColumn(store, 4, false, 2), 0);  // c selected, moves to the top
    EXPECT_EQ(store.itemValue(0), 1);
    // b selected: tagged 1 and first among the rows carrying 1 (c still does).
    EXPECT_EQ(sortListByColumn(store, 4, true, 1), 1);
    EXPECT_EQ(store.cellText(1, 1), "b");
    // b selected again, but c, carrying the same tag, now comes first and is the one selected.
    EXPECT_EQ(sortListByColumn(store, 4, false, 1), 0);
    EXPECT_EQ(store.cellText(0, 1), "c");
}

TEST(SortOnHeaderClick, ArrowTogglesAndOtherTitlesStay) {
    ListStore store(resultListColumns(ResultListKind::Regional));
    const Text rate = utf8ToGbk("点击率");
    const Text price = utf8ToGbk("市场均价");
    sortOnHeaderClick(store, 6, price, -1);
    EXPECT_EQ(store.columnTitle(6), price + kArrowDown);
    sortOnHeaderClick(store, 4, rate, -1);
    EXPECT_EQ(store.columnTitle(4), utf8ToGbk("点击率↓"));
    sortOnHeaderClick(store, 4, rate, -1);
    EXPECT_EQ(store.columnTitle(4), utf8ToGbk("点击率↑"));
    sortOnHeaderClick(store, 4, rate, -1);
    EXPECT_EQ(store.columnTitle(4), utf8ToGbk("点击率↓"));
    EXPECT_EQ(store.columnTitle(6), utf8ToGbk("市场均价↓"));
    EXPECT_EQ(store.rowCount(), 0);
}

TEST(ResultListColumns, SortableColumnsAndTitles) {
    EXPECT_EQ(resultListColumns(ResultListKind::Batch).size(), 30u);
    EXPECT_EQ(baseColumnTitle(ResultListKind::Batch, 9), utf8ToGbk("展现占比（站外）"));
    EXPECT_EQ(baseColumnTitle(ResultListKind::Batch, 16), utf8ToGbk("展现占比（PC）"));
    EXPECT_EQ(baseColumnTitle(ResultListKind::Batch, 29), utf8ToGbk("竞争度（无线）"));
    EXPECT_FALSE(isSortableColumn(ResultListKind::Regional, 1));
    EXPECT_TRUE(isSortableColumn(ResultListKind::Regional, 6));
    EXPECT_FALSE(isSortableColumn(ResultListKind::Regional, 7));
    EXPECT_TRUE(isSortableColumn(ResultListKind::Batch, 29));
    EXPECT_FALSE(isSortableColumn(ResultListKind::Related, 3));
}

}  // namespace
}  // namespace korvalo::lists
