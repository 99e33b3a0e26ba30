/*
 * Builds the history window's check-box lists and what goes with them. historyTable makes a named
 * list from UTF-8 titles and widths. bindListCommands wires menu words to the commands that
 * lists::listCommandFor finds and runs every user check click through the shared range state.
 * tableCommands and resultCommands supply those words. runOffTheWindowThread runs a database read
 * on a thread while a local event loop keeps the window painting. changeColours gives a change
 * column red and green text.
 */
#include "history/history_lists.h"

#include <QEventLoop>
#include <QMenu>
#include <QProgressDialog>
#include <QStyledItemDelegate>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

#include "lists/list_commands.h"
#include "lists/result_list_widgets.h"
#include "ui/qt_text.h"

namespace korvalo::history {

using lists::CheckListView;
using lists::ResultListKind;

CheckListView* historyTable(QWidget* parent, const char* name, const QString& purpose,
                            const std::vector<std::pair<QString, int>>& columns) {
    std::vector<lists::ColumnSpec> specs;
    for (const auto& [title, width] : columns) specs.push_back({toText(title), width});
    auto* list = new CheckListView(specs, parent);
    list->setObjectName(QString::fromUtf8(name));
    list->setAccessibleName(purpose);
    return list;
}

// The context menu and the user's check clicks of a list, with the commands the advanced
// window's lists offer (matched by the item's words, as there).
QMenu* bindListCommands(CheckListView* list, QWidget* window, RangeCheckState& range,
                        const QStringList& items) {
    // Parented to the list, so the menu is deleted with it.
    auto* menu = new QMenu(list);  // goes with the list
    for (const QString& item : items) {
        QAction* action = menu->addAction(item);
        action->setObjectName(item);
        // An item with no matching command gets an empty function; its action stays on the menu
        // but is never connected.
        const std::function<void()> command = lists::listCommandFor(item, list, window, range);
        // The window is the connection's context, so the command stops running once the window is
        // gone.
        if (command) QObject::connect(action, &QAction::triggered, window, command);
    }
    list->setContextMenu(menu);
    // `range` is captured by reference, so it must outlive the list.
    QObject::connect(
        list, &CheckListView::userCheckChanged, list, [list, &range](int row, int state) {
            list->editRows(
                lists::CheckListModel::EditScope::CheckStates,
                [&](lists::ListStore& store) { lists::rangeCheckStep(range, store, row, state); });
        });
    return menu;
}

QStringList tableCommands() {
    return {QStringLiteral("全选"),     QStringLiteral("全部取消选中"),
            QStringLiteral("反选"),     QStringLiteral("区间勾选"),
            QStringLiteral("复制勾选"), QStringLiteral("导出到表格")};
}

// The items of the advanced window's menu for a list of this kind, less the job controls.
QStringList resultCommands(ResultListKind kind) {
    switch (kind) {
        case ResultListKind::Regional:
            return {QStringLiteral("复制勾选数据"), QStringLiteral("全选数据"),
                    QStringLiteral("全部取消选中"), QStringLiteral("区间勾选")};
        case ResultListKind::Batch:
            return {QStringLiteral("清空"), QStringLiteral("全选"), QStringLiteral("反选"),
                    QStringLiteral("复制勾选"), QStringLiteral("区间勾选数据")};
        case ResultListKind::Related:
            return {QStringLiteral("清空关键词"), QStringLiteral("全选关键词"),
                    QStringLiteral("区间选择关键词"), QStringLiteral("反选关键词"),
                    QStringLiteral("复制勾选关键词")};
    }
    return {};
}

// Runs a database read on a helper thread; the window keeps painting, user input waits.
void runOffTheWindowThread(const std::function<void()>& work, const std::function<void()>& cancel,
                           QWidget* parent) {
    // The worker captures these locals by reference; the join at the end keeps them alive until it
    // has finished.
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
        // Queued, so the quit is carried out on the loop's own thread once that loop is running.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    std::unique_ptr<QProgressDialog> box;
    QTimer slow;
    // Without `cancel` no box appears and user input stays excluded until the work ends.
    if (cancel) {
        slow.setSingleShot(true);
        // Fires once after kCancelBoxAfterMs; if the work has already finished it does nothing.
        QObject::connect(&slow, &QTimer::timeout, &loop, [&] {
            if (done.load()) return;
            // From here on the box takes the user's input (it is modal) and "取消" can be clicked.
            box = std::make_unique<QProgressDialog>(QStringLiteral("正在读取历史数据…"),
                                                    QStringLiteral("取消"), 0, 0, parent);
            box->setObjectName(QStringLiteral("historyReadProgress"));
            box->setWindowTitle(QStringLiteral("历史数据"));
            box->setWindowModality(Qt::ApplicationModal);
            box->setMinimumDuration(0);
            QObject::connect(box.get(), &QProgressDialog::canceled, &loop, [&] {
                box->setLabelText(QStringLiteral("正在取消…"));
                cancel();
            });
            box->show();
            // Leaves the input-excluding loop with code 1 so the next loop can take the box's
            // clicks.
            loop.exit(1);
        });
        slow.start(kCancelBoxAfterMs);
    }
    // The first loop ends with 0 on the worker's quit, or with 1 when the box came up; in that
    // case a second loop that accepts input runs until the worker's quit. Leaving the function
    // destroys the box.
    if (loop.exec(QEventLoop::ExcludeUserInputEvents) == 1 && !done.load()) loop.exec();
    // Waits even after "取消", until `work` returns.
    worker.join();
}

namespace {

// Up in red, down in green, as sellers read market figures.
class ChangeColours : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    // Strips every "%" and parses the rest; text that is not a number, and zero, keep the default
    // colour. Example: "3.5%" is 3.5 and shows red, "-2" shows green.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString text = index.data().toString();
        bool number = false;
        // A copy, because remove() changes the string it is called on.
        const double value = QString(text).remove(QLatin1Char('%')).toDouble(&number);
        if (!number || value == 0) return;
        option->palette.setColor(QPalette::Text,
                                 value > 0 ? QColor(0xd0, 0x1c, 0x1c) : QColor(0x10, 0x8a, 0x2e));
    }
};

}  // namespace

// The delegate belongs to `parent`.
QStyledItemDelegate* changeColours(QObject* parent) {
    return new ChangeColours(parent);
}

}  // namespace korvalo::history
