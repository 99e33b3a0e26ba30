// CheckListView: the check-box result list widget (a QTableView over a CheckListModel).
//
// Thread rule. Every public operation below may be called from any thread. Called on the GUI
// thread it runs at once; called from another thread it is handed to the GUI thread and
// waited for (GuiThreadCalls), so the calls of one thread take effect in the order made and a
// worker reads consistent counts. The flip side: a worker blocks until the GUI thread serves
// it, so the GUI thread must never wait for a worker (join it, or hold a mutex the worker
// needs before it calls the list) while that worker may call the list — that deadlocks.
// Likewise, do not destroy the view while a worker may still call it (a call waiting at
// that moment returns an empty result, but the next one would touch a dead object).
//
// Rows have stable ids (RowId). A job appends its row whole and keeps the id; later writes
// go through the *ById calls, which find the row wherever sorting moved it and do nothing
// (returning false) once the row was deleted or the list cleared.
//
// Events:
//  - headerClicked(column): a click on a column title (the view never sorts by itself);
//  - rightClicked(globalPos): a right click; a menu given to setContextMenu pops up there;
//  - userCheckChanged(row, state): the user changed a row's check box with the mouse or the
//    space key. Changes made by the program never raise it.
//
// How the advanced window uses it (see also result_list_widgets.h, which does the wiring):
//   auto* list = createResultList(ResultListKind::Batch, page);   // objectName 超级列表框6
//   list->setGeometry(4, 136, 1004, 440);
//   connectResultList(list, ResultListKind::Batch, batchRange_);
//   list->setContextMenu(batchMenu);   // the page's context menu, popped on right click
// and binds the menu items to checkAll(list), copyCheckedRows(list, window), ...; a job
// appends with `RowId id = list->appendRow({number, keyword, ...})` and later fills
// `list->setCellsById(id, 16, sevenCells)`.
#pragma once

#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QTableView>
#include <QThread>
#include <functional>
#include <type_traits>
#include <vector>

#include "lists/check_list_model.h"
#include "lists/gui_thread_calls.h"

namespace korvalo::lists {

class CheckListView : public QTableView {
    Q_OBJECT

  public:
    explicit CheckListView(std::vector<ColumnSpec> columns, QWidget* parent = nullptr);
    ~CheckListView() override;

    CheckListModel* listModel() const { return model_; }

    // --- operations callable from any thread ---
    int rowCount();
    int columnCount();
    Text columnTitle(int column);
    void setColumnTitle(int column, const Text& title);
    int listColumnWidth(int column);
    // 0 hides the column (it still exists and is exported); any other width shows it.
    void setListColumnWidth(int column, int width);

    // Appends after the last row: cells from `cells` (missing ones empty), unchecked,
    // item value 0. Returns the row's id.
    RowId appendRow(const std::vector<Text>& cells);
    std::vector<RowId> appendRows(const std::vector<std::vector<Text>>& rows);

    RowId rowId(int row);
    int rowOfId(RowId id);  // -1 when the row is gone

    Text cellText(int row, int column);
    void setCellText(int row, int column, const Text& text);
    Text cellTextById(RowId id, int column);
    bool setCellTextById(RowId id, int column, const Text& text);
    // Writes texts[0] into firstColumn, texts[1] into the next column, ... of one row.
    bool setCellsById(RowId id, int firstColumn, const std::vector<Text>& texts);

    int checkState(int row);  // 0 / 1; -1 outside the list
    void setCheckState(int row, int state);
    int itemValue(int row);
    void setItemValue(int row, int value);
    int cellImage(int row, int column);
    void setCellImage(int row, int column, int image);

    int selectedRow();  // -1 when none
    void setSelectedRow(int row);
    void scrollToRow(int row);

    void deleteRow(int row);
    bool deleteRowById(RowId id);
    int deleteRowsById(const std::vector<RowId>& ids);
    void deleteAllRows();

    // Runs `work` on the GUI thread with the store, then refreshes the view as `scope` says.
    // The selected row stays selected (followed by its id) unless it was deleted.
    void editRows(CheckListModel::EditScope scope, const std::function<void(ListStore&)>& work);
    // Runs `work` on the GUI thread with read access to the store (for snapshots, export).
    void readRows(const std::function<void(const ListStore&)>& work);

    // --- GUI-thread settings ---
    void setContextMenu(QMenu* menu) { contextMenu_ = menu; }
    QMenu* contextMenu() const { return contextMenu_; }

  signals:
    void headerClicked(int column);
    void rightClicked(const QPoint& globalPos);
    void userCheckChanged(int row, int state);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    template <class F>
    auto onGuiThread(F&& work) -> decltype(work()) {
        using Result = decltype(work());
        if (QThread::currentThread() == thread()) return work();
        if constexpr (std::is_void_v<Result>) {
            calls_.runAndWait(work);
        } else {
            Result result{};
            calls_.runAndWait([&] { result = work(); });
            return result;
        }
    }

    void applyColumnWidths();
    int selectedRowNow() const;
    void selectRowNow(int row);

    CheckListModel* model_;
    QPointer<QMenu> contextMenu_;
    bool applyingWidths_ = false;
    GuiThreadCalls calls_;  // the hand-over from other threads
};

}  // namespace korvalo::lists
