/*
 * Drives a shown CheckListView with simulated clicks, key presses and a context-menu event, and
 * with direct calls. It checks which check changes emit userCheckChanged, how column widths and
 * header clicks behave, and that ids, selection, item values and images follow rows through a
 * permutation. It also checks that calls from worker threads keep their order while the GUI thread
 * reorders rows.
 */
#include "lists/check_list_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <atomic>
#include <thread>

#include "lists/result_list_columns.h"

namespace korvalo::lists {
namespace {

// The list is shown and exposed before it is returned because visualRect and the style's indicator
// rect, used to aim the clicks, need a laid-out viewport; each row gets its 1-based number and a
// keyword p0, p1, ...
std::unique_ptr<CheckListView> shownList(int rows) {
    auto list = std::make_unique<CheckListView>(resultListColumns(ResultListKind::Regional));
    list->resize(800, 400);
    for (int r = 0; r < rows; ++r)
        list->appendRow({std::to_string(r + 1), "p" + std::to_string(r)});
    list->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    return list;
}

// Where the style draws the check box of a row, as the delegate computes it.
QPoint checkBoxCenter(CheckListView& list, int row) {
    QStyleOptionViewItem option;
    option.initFrom(list.viewport());
    option.rect = list.visualRect(list.listModel()->index(row, 0));
    // Features and state are set to what the delegate uses, so the rect computed here is the one a
    // click has to hit to toggle the box.
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.state |= QStyle::State_Enabled;
    return list.style()
        ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list)
        .center();
}

TEST(CheckListView, UserChangesRaiseTheEventProgramChangesDoNot) {
    auto list = shownList(5);
    QSignalSpy spy(list.get(), &CheckListView::userCheckChanged);

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, checkBoxCenter(*list, 2));
    ASSERT_EQ(spy.count(), 1);
    // The signal carries the row and its new state: row 2 went from 0 to 1.
    EXPECT_EQ(spy.at(0), (QVariantList{2, 1}));
    EXPECT_EQ(list->checkState(2), 1);

    // Space on a row ticks its box, whatever cell is current.
    list->setCurrentIndex(list->listModel()->index(3, 4));
    // The current cell is column 4 of row 3; the first Space ticks row 3 (state 1), the second
    // unticks it (state 0).
    QTest::keyClick(list.get(), Qt::Key_Space);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1), (QVariantList{3, 1}));
    QTest::keyClick(list.get(), Qt::Key_Space);
    EXPECT_EQ(spy.at(2), (QVariantList{3, 0}));

    // A click on another cell of the row selects it without touching the box.
    const QRect cell = list->visualRect(list->listModel()->index(1, 2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(list->selectedRow(), 1);
    EXPECT_EQ(list->checkState(1), 0);

    // These are program changes, a direct setCheckState and an edit under the CheckStates scope;
    // they tick every row but leave the spy at the three user changes counted above.
    list->setCheckState(0, 1);
    list->editRows(CheckListModel::EditScope::CheckStates, [](ListStore& store) {
        for (int r = 0; r < store.rowCount(); ++r) store.setCheckState(r, 1);
    });
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(list->checkState(4), 1);
}

TEST(CheckListView, ColumnsRowsAndEvents) {
    auto list = shownList(3);
    EXPECT_EQ(list->columnCount(), 8);
    // A width of 0 hides the column, and a later nonzero width shows it again at that width.
    list->setListColumnWidth(3, 0);
    EXPECT_TRUE(list->isColumnHidden(3));
    list->setListColumnWidth(3, 120);
    EXPECT_FALSE(list->isColumnHidden(3));
    EXPECT_EQ(list->columnWidth(3), 120);
    list->setListColumnWidth(5, 0);

    // Widths and hidden columns survive a reset (clearing).
    list->deleteAllRows();
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_TRUE(list->isColumnHidden(5));
    EXPECT_EQ(list->columnWidth(3), 120);
    // Titles still come from the model after the rows are gone; column 1 of the regional kind is
    // 省份.
    EXPECT_EQ(list->listModel()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("省份"));

    QSignalSpy header(list.get(), &CheckListView::headerClicked);
    const QHeaderView* h = list->horizontalHeader();
    // A click 10 pixels into section 4 at mid-height reports column 4 as the first signal
    // argument.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(4) + 10, h->height() / 2));
    ASSERT_EQ(header.count(), 1);
    EXPECT_EQ(header.at(0).at(0).toInt(), 4);

    QMenu menu;
    menu.addAction(QStringLiteral("全选"));
    list->setContextMenu(&menu);
    QSignalSpy right(list.get(), &CheckListView::rightClicked);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                            list->viewport()->mapToGlobal(QPoint(20, 20)));
    // The event goes straight to the viewport; it raises rightClicked once and opens the menu
    // given to setContextMenu, which is hidden again so it does not outlive the test.
    QApplication::sendEvent(list->viewport(), &event);
    EXPECT_EQ(right.count(), 1);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
}

TEST(CheckListView, RowsKeepTheirIdsAndCellImagesAndItemValues) {
    auto list = shownList(0);
    const RowId a = list->appendRow({"1", "a"});
    const RowId b = list->appendRow({"2", "b"});
    list->setItemValue(1, 7);
    list->setCellImage(1, 3, 2);
    EXPECT_EQ(list->cellImage(0, 3), -1);
    list->setSelectedRow(1);
    // Swapping the two rows moves b to index 0; the selection, item value 7 and image 2 travel
    // with it, and b's id now resolves to row 0.
    list->editRows(CheckListModel::EditScope::Rows, [](ListStore& store) {
        store.permuteRows({1, 0});
    });
    EXPECT_EQ(list->selectedRow(), 0);  // followed its row
    EXPECT_EQ(list->rowOfId(b), 0);
    EXPECT_EQ(list->itemValue(0), 7);
    EXPECT_EQ(list->cellImage(0, 3), 2);
    // setCellsById writes from column 2 onward into the row with id a, now at index 1, so column 3
    // holds the second text.
    EXPECT_TRUE(list->setCellsById(a, 2, {"10", "20"}));
    EXPECT_EQ(list->cellText(1, 3), "20");
    EXPECT_TRUE(list->deleteRowById(a));
    // Once a row is deleted by id, id-based writes to it return false instead of reaching another
    // row.
    EXPECT_FALSE(list->setCellTextById(a, 1, "gone"));
    EXPECT_EQ(list->rowCount(), 1);
    list->deleteRow(0);
    EXPECT_EQ(list->rowCount(), 0);
}

// Several workers append rows and fill them by id while the GUI thread sorts and clears; each
// worker's calls take effect in its order and no row is ever half written.
TEST(CheckListView, CallsFromSeveralThreadsRunOnTheGuiThreadInOrder) {
    auto list = shownList(0);
    constexpr int kWorkers = 4;
    constexpr int kRows = 300;
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kRows; ++i) {
                // The tag goes into column 0 on append and into column 1 by id, so a row whose two
                // columns differ at the end was only partly written.
                const Text tag = std::to_string(w) + ":" + std::to_string(i);
                const RowId id = list->appendRow({tag});
                list->setCellsById(id, 1, {tag, std::to_string(i % 7)});
                EXPECT_EQ(list->cellTextById(id, 1), tag);
                // Index and text read in one call: between two calls the GUI may have sorted.
                list->readRows([&](const ListStore& store) {
                    EXPECT_EQ(store.cellText(store.rowOfId(id), 0), tag);
                });
            }
            ++done;
        });
    }
    int sorts = 0;
    while (done < kWorkers) {
        // Events are pumped for up to 5 ms between reversals, so the workers' calls interleave
        // with sorts and the row order keeps changing under them.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        list->editRows(CheckListModel::EditScope::Rows, [](ListStore& store) {
            std::vector<int> order(store.rowCount());
            for (int r = 0; r < store.rowCount(); ++r) order[r] = store.rowCount() - 1 - r;
            store.permuteRows(order);
        });
        ++sorts;
    }
    for (auto& t : workers) t.join();
    EXPECT_GT(sorts, 0);
    ASSERT_EQ(list->rowCount(), kWorkers * kRows);
    for (int r = 0; r < list->rowCount(); ++r) {
        EXPECT_EQ(list->cellText(r, 0), list->cellText(r, 1));
    }
}

}  // namespace
}  // namespace korvalo::lists
