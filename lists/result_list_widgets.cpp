/*
 * Creates the advanced window's result lists and gives each its kind's columns and names. It
 * connects header clicks to sorting and user check changes to a shared RangeCheckState, and maps
 * context-menu item text to commands. Every command goes through the view's editRows or readRows,
 * and the edit scope tells the model whether only check states or whole rows changed. Export
 * copies the store, asks for a file through ui::seams, then writes tab text or an xlsx workbook on
 * a helper thread while a local event loop keeps the window painting.
 */
#include "lists/result_list_widgets.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <thread>

#include "lists/column_sort.h"
#include "lists/export_file.h"
#include "lists/list_commands.h"
#include "ui/qt_text.h"
#include "ui/ui_seams.h"

namespace korvalo::lists {
namespace {

// exportList compares the dialog's chosen filter with kWorkbookFilter by exact text, so this
// string drives both the dialog and that test.
const QString kTabTextFilter = QStringLiteral("制表符分隔的表格 (*.xls)");
const QString kWorkbookFilter = QStringLiteral("Excel 工作簿 (*.xlsx)");

// Screen-reader names for each kind; the form name goes to objectName and accessibleDescription
// instead.
QString accessibleNameOf(ResultListKind kind) {
    switch (kind) {
        case ResultListKind::Regional:
            return QStringLiteral("地域透视结果");
        case ResultListKind::Batch:
            return QStringLiteral("关键词批量查询结果");
        case ResultListKind::Related:
            return QStringLiteral("直通车关键词获取结果");
    }
    return {};
}

// The file system's own form of a chosen name; unlike a conversion inside std::filesystem it
// never throws, whatever the name holds.
std::filesystem::path pathOf(const QString& path) {
#ifdef _WIN32
    // On Windows the UTF-16 text goes straight to the wide path constructor. Elsewhere
    // QFile::encodeName gives the local 8-bit file-name bytes.
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Runs a slow file write on a helper thread while the window keeps painting and keeps serving
// the jobs' list calls; user input waits, so no second command starts meanwhile.
bool writeOffTheWindowThread(const std::function<bool()>& write) {
    // written is set on the helper thread and read only after join, which orders the two accesses.
    bool written = false;
    QEventLoop loop;
    std::thread writer([&] {
        written = write();
        // The quit is queued to the loop's own thread. If the write ends before exec starts, the
        // posted call waits and still ends the loop once exec runs.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // ExcludeUserInputEvents keeps clicks and keys waiting, while paints and queued calls from
    // jobs still run.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The thread captures loop and written by reference, so it is joined before both go out of
    // scope.
    writer.join();
    return written;
}

}  // namespace

CheckListView* createResultList(ResultListKind kind, QWidget* parent) {
    auto* list = new CheckListView(resultListColumns(kind), parent);
    const QString name = QString::fromUtf8(resultListObjectName(kind));
    list->setObjectName(name);
    list->setAccessibleDescription(name);
    list->setAccessibleName(accessibleNameOf(kind));
    return list;
}

void connectResultList(CheckListView* list, ResultListKind kind, RangeCheckState& range) {
    // The list is the connection's context, so the connection ends when the list is destroyed.
    QObject::connect(list, &CheckListView::headerClicked, list,
                     [list, kind](int column) { sortByHeaderClick(list, kind, column); });
    // range is held by reference, so the RangeCheckState must outlive the list. Each user check
    // change runs one rangeCheckStep inside a CheckStates edit.
    QObject::connect(
        list, &CheckListView::userCheckChanged, list, [list, &range](int row, int state) {
            list->editRows(CheckListModel::EditScope::CheckStates,
                           [&](ListStore& store) { rangeCheckStep(range, store, row, state); });
        });
}

void sortByHeaderClick(CheckListView* list, ResultListKind kind, int column) {
    if (!isSortableColumn(kind, column)) return;
    // The selection is read before the sort and passed to sortOnHeaderClick. The row it returns is
    // selected afterwards, and nothing is scrolled to when that row is negative.
    const int selected = list->selectedRow();
    int rowToSelect = -1;
    list->editRows(CheckListModel::EditScope::Rows, [&](ListStore& store) {
        rowToSelect = sortOnHeaderClick(store, column, baseColumnTitle(kind, column), selected);
    });
    list->setSelectedRow(rowToSelect);
    if (rowToSelect >= 0) list->scrollToRow(rowToSelect);
}

void checkAll(CheckListView* list) {
    list->editRows(CheckListModel::EditScope::CheckStates, checkAllRows);
}

void uncheckAll(CheckListView* list) {
    list->editRows(CheckListModel::EditScope::CheckStates, uncheckAllRows);
}

void invertChecks(CheckListView* list) {
    list->editRows(CheckListModel::EditScope::CheckStates, invertCheckStates);
}

void clearList(CheckListView* list) {
    list->deleteAllRows();
}

void copyCheckedRows(CheckListView* list, QWidget* messageParent) {
    Text text;
    // The text is built under readRows; the clipboard is set only after the store is released.
    list->readRows([&](const ListStore& store) { text = checkedRowsText(store); });
    ui::seams().setClipboardText(toQString(text));
    ui::seams().message(messageParent, QStringLiteral("复制成功"));
}

void armRangeCheck(CheckListView* /*list*/, RangeCheckState& range, QWidget* messageParent) {
    // The qualified call reaches the one-argument armRangeCheck from list_commands, not this
    // function.
    lists::armRangeCheck(range);
    ui::seams().message(messageParent, QStringLiteral("您选择列表框的选项就可以了"));
}

bool exportList(CheckListView* list, QWidget* parent) {
    // The file holds the list as it was when the user asked for it: rows a running job adds
    // while the dialog is open are not part of it.
    ListStore snapshot;
    // A full copy of the store, so the file and any running job no longer share data.
    list->readRows([&](const ListStore& store) { snapshot = store; });

    ui::SaveDialogRequest request;
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // An empty desktop location is passed through unchanged; otherwise a trailing '/' is added.
    if (!desktop.isEmpty() && !desktop.endsWith(QLatin1Char('/'))) desktop += QLatin1Char('/');
    request.directory = desktop;
    request.defaultSuffix = QStringLiteral("xls");
    request.nameFilters = {kTabTextFilter, kWorkbookFilter};
    const ui::SaveDialogResult chosen = ui::seams().saveFile(parent, request);
    // An empty path returns false without any message.
    if (chosen.path.isEmpty()) return false;

    QString path = chosen.path;
    // A file counts as a workbook under the workbook filter, or when the typed name ends in .xlsx
    // whatever the filter. With the tab filter, "data" becomes "data.xls" and "a.csv" stays as tab
    // text. With the workbook filter, "data" becomes "data.xlsx" and "data.xls" becomes
    // "data.xlsx".
    const bool workbook = chosen.chosenFilter == kWorkbookFilter ||
                          path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
    if (!workbook && QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".xls");
    if (workbook && !path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
        // The dialog's default suffix is xls; a workbook chosen by type gets its own.
        if (path.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive))
            path += QLatin1Char('x');
        else
            path += QStringLiteral(".xlsx");
    }

    // The file is made from the copy taken above, off the window thread (the copy is ours).
    std::string error;
    std::size_t cutCells = 0;
    bool written = false;
    if (workbook) {
        // The lambdas capture snapshot, path, error and cutCells by reference.
        // writeOffTheWindowThread returns only after its thread is joined, so these stay valid.
        // Only the workbook branch can set cutCells; tab text leaves it 0.
        written = writeOffTheWindowThread(
            [&] { return writeListWorkbook(snapshot, pathOf(path), &error, &cutCells); });
    } else {
        written = writeOffTheWindowThread(
            [&] { return writeFileAtomically(pathOf(path), listToTabText(snapshot), &error); });
    }
    if (written) {
        // A nonzero cutCells adds the count of cells that were shortened to fit the workbook's
        // cell limit.
        ui::seams().message(parent,
                            cutCells == 0
                                ? QStringLiteral("导出成功")
                                : QStringLiteral("导出成功（%1个单元格超过表格每格最多32767个字符，"
                                                 "超出部分未导出）")
                                      .arg(static_cast<qulonglong>(cutCells)));
        return true;
    }
    // The path is shown with native separators, followed by the system's reason converted from
    // UTF-8.
    ui::seams().failure(parent, QStringLiteral("导出失败，无法写入文件：%1\n%2")
                                    .arg(QDir::toNativeSeparators(path), QString::fromUtf8(error)));
    return false;
}

std::function<void()> listCommandFor(const QString& item, CheckListView* list, QWidget* window,
                                     RangeCheckState& range) {
    // Items are matched by prefix in this order, except 全部取消选中 and 导出到表格, which must match
    // exactly. An unknown item gives an empty std::function, which callers must test before
    // calling.
    if (item.startsWith(QStringLiteral("清空"))) return [list] { clearList(list); };
    if (item.startsWith(QStringLiteral("全选"))) return [list] { checkAll(list); };
    if (item == QStringLiteral("全部取消选中")) return [list] { uncheckAll(list); };
    if (item.startsWith(QStringLiteral("反选"))) return [list] { invertChecks(list); };
    if (item.startsWith(QStringLiteral("复制勾选")))
        return [window, list] { copyCheckedRows(list, window); };
    if (item.startsWith(QStringLiteral("区间")))
        return [window, list, &range] { armRangeCheck(list, range, window); };
    if (item == QStringLiteral("导出到表格")) return [window, list] { exportList(list, window); };
    return {};
}

}  // namespace korvalo::lists
