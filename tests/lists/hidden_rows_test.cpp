// Rows taken out of a list and put back: commands see only the shown rows, the shown rows are
// numbered 1..n, and putting back restores the list exactly when nothing else changed it.
#include "lists/hidden_rows.h"

#include <gtest/gtest.h>

#include "lists/list_commands.h"
#include "lists/result_list_columns.h"

namespace korvalo::lists {
namespace {

// Rows numbered 1..n with keywords k0, k1, ...
ListStore listOf(std::initializer_list<const char*> keywords) {
    ListStore store(resultListColumns(ResultListKind::Related));
    int n = 0;
    for (const char* k : keywords) store.appendRow({std::to_string(++n), k, "x" + std::string(k)});
    return store;
}

std::vector<std::string> column(const ListStore& store, int c) {
    std::vector<std::string> out;
    for (int r = 0; r < store.rowCount(); ++r) out.emplace_back(store.cell(r, c));
    return out;
}

const auto startsWithD = [](const ListStore& store, int row) {
    return store.cell(row, 1).starts_with("d");
};

TEST(HiddenRows, HideThenRestoreGivesTheSameList) {
    ListStore store = listOf({"a", "d1", "b", "d2", "d3", "c"});
    store.setCheckState(1, 1);
    store.setItemValue(3, 7);
    store.setCellImage(4, 2, 5);
    const Text before = listToTabText(store);

    HiddenRows hidden;
    EXPECT_EQ(hidden.hide(store, startsWithD), 3);
    EXPECT_EQ(column(store, 1), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(column(store, 0), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(hidden.hiddenCount(), 3);
    // What the commands see is what is shown.
    checkAllRows(store);
    EXPECT_EQ(checkedRowsText(store), "a\r\nb\r\nc\r\n");
    uncheckAllRows(store);

    hidden.restore(store);
    EXPECT_FALSE(hidden.active());
    EXPECT_EQ(listToTabText(store), before);
    EXPECT_EQ(store.checkState(1), 1);  // a hidden row keeps its check, value and images
    EXPECT_EQ(store.itemValue(3), 7);
    EXPECT_EQ(store.cellImage(4, 2), 5);
}

TEST(HiddenRows, RowsComeBackAfterTheRowTheyFollowed) {
    struct Case {
        const char* what;
        std::function<void(ListStore&)> meanwhile;
        std::vector<std::string> keywords;
        std::vector<std::string> numbers;
    };
    const Case cases[] = {
        {"each follows its row wherever a sort took it",
         [](ListStore& s) {
             s.permuteRows({2, 1, 0});
         },  // shown: c b a
         {"d0", "c", "d2", "b", "a", "d1"},
         {"1", "2", "3", "4", "5", "6"}},
        {"a row added while hiding goes after its neighbours",
         [](ListStore& s) {
             s.appendRow({"4", "e"});
         },
         {"d0", "a", "d1", "b", "c", "d2", "e"},
         {"1", "2", "3", "4", "5", "6", "7"}},
        {"the row they followed is gone: the one above it",
         [](ListStore& s) { s.removeRows({s.rowId(1)}); },  // b
         {"d0", "a", "d1", "c", "d2"},
         {"1", "2", "3", "4", "5"}},
        {"nothing changed: numbers as before",
         [](ListStore&) {},
         {"d0", "a", "d1", "b", "c", "d2"},
         {"10", "20", "30", "40", "50", "60"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListStore store = listOf({"d0", "a", "d1", "b", "c", "d2"});
        for (int r = 0; r < store.rowCount(); ++r)
            store.setCellText(r, 0, std::to_string((r + 1) * 10));  // a sorted list's numbers
        HiddenRows hidden;
        hidden.hide(store, startsWithD);
        c.meanwhile(store);
        hidden.restore(store);
        EXPECT_EQ(column(store, 1), c.keywords);
        EXPECT_EQ(column(store, 0), c.numbers);
        EXPECT_EQ(column(store, 2)[0], "xd0");  // whole rows travel
    }
}

TEST(HiddenRows, LaterPassesHideNewRowsAndForgetDropsTheHidden) {
    ListStore store = listOf({"a", "d1"});
    HiddenRows hidden;
    hidden.hide(store, startsWithD);
    store.appendRow({"2", "d2"});
    store.appendRow({"3", "b"});
    EXPECT_EQ(hidden.hide(store, startsWithD), 1);
    EXPECT_EQ(column(store, 0), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(
        hidden.anyHiddenRow([](const ListStore& s, int r) { return s.cell(r, 1) == "d2"; }));
    hidden.restore(store);
    EXPECT_EQ(column(store, 1), (std::vector<std::string>{"a", "d1", "d2", "b"}));
    EXPECT_EQ(column(store, 0), (std::vector<std::string>{"1", "2", "3", "4"}));

    // A row hidden in a later pass keeps its own number, not the one it had while shown.
    const Text whole = listToTabText(store);
    hidden.hide(store, startsWithD);
    hidden.hide(store, [](const ListStore& s, int r) { return s.cell(r, 1) == "b"; });
    EXPECT_EQ(column(store, 0), (std::vector<std::string>{"1"}));
    hidden.restore(store);
    EXPECT_EQ(listToTabText(store), whole);

    hidden.hide(store, startsWithD);
    store.clearRows();
    hidden.forget();
    hidden.restore(store);  // nothing left to bring back
    EXPECT_EQ(store.rowCount(), 0);
}

}  // namespace
}  // namespace korvalo::lists
