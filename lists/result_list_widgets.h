// The advanced window's result lists and the commands its menus and buttons call.
//
// Creating a list:
//   CheckListView* list = createResultList(ResultListKind::Regional, page);
//     -> objectName / accessibleDescription "超级列表框5", the kind's columns and widths.
//   connectResultList(list, ResultListKind::Regional, regionalRange_);
//     -> header clicks sort (only the kind's figure columns), user check changes drive the
//        range check.
//   list->setContextMenu(menu);   // popped at the mouse on right click
// Menu items then call the commands below, e.g.
//   connect(copyAction, &QAction::triggered, window, [=] { copyCheckedRows(list, window); });
// and the "导出到表格" button calls exportList(list, window).
//
// The commands run on the GUI thread (they are handlers); a job writing the same list at the
// same time is safe because every list call of the job is run on the GUI thread too.
#pragma once

#include <functional>

#include "lists/check_list_view.h"
#include "lists/list_commands.h"
#include "lists/result_list_columns.h"

class QWidget;

namespace korvalo::lists {

CheckListView* createResultList(ResultListKind kind, QWidget* parent = nullptr);
void connectResultList(CheckListView* list, ResultListKind kind, RangeCheckState& range);

// Header click: sorts a figure column down ("↓") then up ("↑"); other columns do nothing.
void sortByHeaderClick(CheckListView* list, ResultListKind kind, int column);

void checkAll(CheckListView* list);
void uncheckAll(CheckListView* list);
void invertChecks(CheckListView* list);
void clearList(CheckListView* list);  // titles, arrows included, stay
// Column 1 of the checked rows to the clipboard (emptied when none), then "复制成功".
void copyCheckedRows(CheckListView* list, QWidget* messageParent);
// Arms the range check and says "您选择列表框的选项就可以了".
void armRangeCheck(CheckListView* list, RangeCheckState& range, QWidget* messageParent);

// The export dialog (desktop, default suffix xls; tab-separated .xls first, .xlsx workbook
// second), then the file written atomically and "导出成功", or a failure message naming the
// file. Returns true when a file was written.
bool exportList(CheckListView* list, QWidget* parent);

// The command behind a context-menu item of a result list, found by the item's words (清空…,
// 全选…, 全部取消选中, 反选…, 复制勾选…, 区间…, 导出到表格); empty for any other item.
std::function<void()> listCommandFor(const QString& item, CheckListView* list, QWidget* window,
                                     RangeCheckState& range);

}  // namespace korvalo::lists
