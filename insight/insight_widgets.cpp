/*
 * Builds the shared controls of the root-analysis windows: text turned into Text, figures rounded
 * to fixed places, buttons and check-box tables carrying names for lookup and accessibility, table
 * context menus wired to the list commands, and the traffic-kind choice. Each builder parents its
 * widget to the widget passed in and returns it.
 */
#include "insight/insight_widgets.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <cmath>

#include "lists/check_list_view.h"
#include "lists/list_commands.h"
#include "lists/result_list_widgets.h"
#include "text/numbers.h"
#include "ui/qt_text.h"

namespace korvalo::insight {

using lists::CheckListView;

Text gbk(const QString& text) {
    return toText(text);
}

// A figure rounded to `decimals` places, in the lists' number form.
Text figure(double value, int decimals) {
    // Rounds half away from zero at the scaled place: figure(3.14159, 2) scales by 100 to 314.159,
    // rounds to 314 and divides back to 3.14 before numberText formats it.
    const double scale = std::pow(10.0, decimals);
    return numberText(std::round(value * scale) / scale);
}

// Object name and accessible description both get `name`, as named does when no purpose is given.
QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setAccessibleDescription(QString::fromUtf8(name));
    return b;
}

CheckListView* table(QWidget* parent, const char* name, const QString& purpose,
                     const std::vector<std::pair<QString, int>>& columns) {
    std::vector<lists::ColumnSpec> specs;
    // Each title goes through gbk before it becomes a column spec; the width is passed on
    // unchanged.
    for (const auto& [title, width] : columns) specs.push_back({gbk(title), width});
    auto* list = named(new CheckListView(specs, parent), name, purpose);
    return list;
}

// The list commands on a table's context menu, as on the other tables; returns the menu.
QMenu* tableMenu(CheckListView* list, QWidget* window) {
    // Being static, this one state serves every table menu built here, in every window, for the
    // life of the program.
    static RangeCheckState range;  // the windows' tables share one range check, like a form's
    auto* menu = new QMenu(list);
    for (const QString& item :
         {QStringLiteral("全选"), QStringLiteral("全部取消选中"), QStringLiteral("反选"),
          QStringLiteral("复制勾选"), QStringLiteral("导出到表格")}) {
        QAction* action = menu->addAction(item);
        action->setObjectName(item);
        // listCommandFor may give no command for an item; that action then stays on the menu
        // unconnected. With `window` as the context, the connection ends when the window is
        // destroyed.
        if (auto command = lists::listCommandFor(item, list, window, range))
            QObject::connect(action, &QAction::triggered, window, command);
    }
    list->setContextMenu(menu);
    return menu;
}

QComboBox* addTrafficChoice(QBoxLayout* bar, QWidget* parent, bool shown) {
    auto* label = new QLabel(QStringLiteral("流量："), parent);
    auto* box = named(new QComboBox(parent), "trafficKind", QStringLiteral("流量"));
    box->addItems({QStringLiteral("站内"), QStringLiteral("站外"), QStringLiteral("PC"),
                   QStringLiteral("无线")});
    bar->addWidget(label);
    bar->addWidget(box);
    // The label and box are always added and only hidden, so a hidden choice still reports index
    // 0; the root-analysis window casts that index straight to TrafficKind, so the item order is
    // tied to that enum.
    label->setVisible(shown);
    box->setVisible(shown);
    return box;
}

}  // namespace korvalo::insight
