// The small pieces both windows of the root-word analysis are made of: named controls, the
// tables with the list commands on their context menus, the traffic-kind choice and the
// number form of a figure.
#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "text/text.h"

class QBoxLayout;
class QComboBox;
class QMenu;
class QPushButton;
class QWidget;

namespace korvalo::lists {
class CheckListView;
}

namespace korvalo::insight {

Text gbk(const QString& text);
// A figure rounded to `decimals` places, in the lists' number form.
Text figure(double value, int decimals);

// objectName and accessibleDescription `name`; accessibleName `purpose` when given.
template <class Control>
Control* named(Control* control, const char* name, const QString& purpose = {}) {
    control->setObjectName(QString::fromUtf8(name));
    control->setAccessibleDescription(QString::fromUtf8(name));
    if (!purpose.isEmpty()) control->setAccessibleName(purpose);
    return control;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text);
// A check-box table named `name` for `purpose`; titles in UTF-8 with their widths.
lists::CheckListView* table(QWidget* parent, const char* name, const QString& purpose,
                            const std::vector<std::pair<QString, int>>& columns);
// The list commands (全选, 全部取消选中, 反选, 复制勾选, 导出到表格) on the table's context menu.
QMenu* tableMenu(lists::CheckListView* list, QWidget* window);
// "流量：" and its choice, "站内", "站外", "PC", "无线" (whose figures of a batch list count),
// added to `bar`; shown only when `shown` (a batch list).
QComboBox* addTrafficChoice(QBoxLayout* bar, QWidget* parent, bool shown);

}  // namespace korvalo::insight
