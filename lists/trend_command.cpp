/*
 * Adds a 查看走势 action. The list's rightClicked signal records the row under the mouse, and the
 * action's trigger uses up that row. The trigger then reads the keyword cell, and the province
 * cell when there is one, trims them and passes them to the ShowTrend callback.
 */
#include "lists/trend_command.h"

#include <QMenu>
#include <memory>

#include "lists/check_list_view.h"
#include "ui/qt_text.h"

namespace korvalo::lists {

QAction* addTrendCommand(QMenu* menu, CheckListView* list, int keywordColumn, int placeColumn,
                         ShowTrend show) {
    QAction* action = menu->addAction(QStringLiteral("查看走势"));
    action->setObjectName(QStringLiteral("查看走势"));
    action->setToolTip(QStringLiteral("在历史数据中查看这个关键词的走势"));
    // The row under the right click; the menu pops up right after.
    auto row = std::make_shared<int>(-1);
    QObject::connect(list, &CheckListView::rightClicked, action, [list, row](const QPoint& at) {
        *row = list->indexAt(list->viewport()->mapFromGlobal(at)).row();
    });
    QObject::connect(action, &QAction::triggered, list,
                     [list, row, keywordColumn, placeColumn, show = std::move(show)] {
                         int r = *row;
                         *row = -1;
                         // An off-row or stale value, for example after rows were cleared, falls
                         // back to the current selection.
                         if (r < 0 || r >= list->rowCount()) r = list->selectedRow();
                         if (r < 0) return;
                         QString keyword, place;
                         list->readRows([&](const ListStore& store) {
                             // The row is checked again inside readRows, against the store the
                             // cells are read from.
                             if (r >= store.rowCount()) return;
                             keyword = toQString(Text(store.cell(r, keywordColumn))).trimmed();
                             if (placeColumn >= 0)
                                 place = toQString(Text(store.cell(r, placeColumn))).trimmed();
                         });
                         // A keyword that is empty after trimming shows nothing.
                         if (!keyword.isEmpty()) show(keyword, place);
                     });
    return action;
}

}  // namespace korvalo::lists
