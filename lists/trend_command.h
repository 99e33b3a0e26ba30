// "查看走势" on a result list's context menu: the keyword (and province) of the row the menu
// was opened on goes to whoever shows the keyword's trend.
#pragma once

#include <QString>
#include <functional>

class QAction;
class QMenu;

namespace korvalo::lists {

class CheckListView;

// The row's keyword and province (UTF-16 text; the province "" where the list has none).
using ShowTrend = std::function<void(const QString& keyword, const QString& province)>;

// Adds the item to `menu` (the list's context menu). `placeColumn` is -1 for lists without a
// province. A right click on no row uses the selected row; with neither it does nothing.
QAction* addTrendCommand(QMenu* menu, CheckListView* list, int keywordColumn, int placeColumn,
                         ShowTrend show);

}  // namespace korvalo::lists
