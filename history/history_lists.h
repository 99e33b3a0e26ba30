// The check-box lists of the history window: how one is made, the list commands on its context
// menu (the advanced window's, matched by their words), the colours of a change column, and
// the helper that keeps the window painting while the database answers.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "lists/check_list_view.h"
#include "lists/list_commands.h"
#include "lists/result_list_columns.h"

class QMenu;
class QObject;
class QStyledItemDelegate;
class QWidget;

namespace korvalo::history {

// A list named `name` (objectName) for `purpose` (accessibleName); titles in UTF-8.
lists::CheckListView* historyTable(QWidget* parent, const char* name, const QString& purpose,
                                   const std::vector<std::pair<QString, int>>& columns);

// Puts `items` on the list's context menu and runs the range check on the user's check clicks.
// Returns the menu (it goes with the list).
QMenu* bindListCommands(lists::CheckListView* list, QWidget* window, RangeCheckState& range,
                        const QStringList& items);
// Check commands, copy and export: the menu of the history's own tables.
QStringList tableCommands();
// The advanced window's menu for a result list of this kind, less the job controls.
QStringList resultCommands(lists::ResultListKind kind);

// Runs `work` on a helper thread; the window keeps painting, user input waits. When `cancel` is
// given and the work takes longer than a moment, a box "正在读取历史数据…" with "取消" comes up
// over `parent`; "取消" calls `cancel` (which makes the work end soon with an error).
void runOffTheWindowThread(const std::function<void()>& work,
                           const std::function<void()>& cancel = {}, QWidget* parent = nullptr);
// How long a read runs before the box with "取消" comes up.
inline constexpr int kCancelBoxAfterMs = 700;

// Paints a number cell red when above zero and green when below.
QStyledItemDelegate* changeColours(QObject* parent);

}  // namespace korvalo::history
