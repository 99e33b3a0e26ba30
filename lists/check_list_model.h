// Qt table model over a ListStore: column 0 carries the row's check box, titles come from the
// store, cells are shown as Unicode. Lives on the GUI thread; CheckListView is the way in
// from other threads.
//
// Only the view's delegate calls setData (a mouse click on a check box or the space key), so
// userCheckChanged is raised for the user's changes alone; the program changes rows through
// the methods below, which raise no such signal.
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <vector>

#include "lists/list_store.h"

namespace korvalo::lists {

class CheckListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit CheckListModel(std::vector<ColumnSpec> columns, QObject* parent = nullptr);

    const ListStore& store() const { return store_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The user's check box changes arrive here (from the view's delegate).
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Program changes; none raises userCheckChanged.
    RowId appendRow(const std::vector<Text>& cells);
    std::vector<RowId> appendRows(const std::vector<std::vector<Text>>& rows);
    // Appends rows[from .. to-1] as one insertion.
    std::vector<RowId> appendRows(const std::vector<std::vector<Text>>& rows, std::size_t from,
                                  std::size_t to);
    void setColumnTitle(int column, std::string_view title);
    void setColumnWidth(int column, int width);
    void setCellText(int row, int column, std::string_view text);
    void setCells(int row, int firstColumn, const std::vector<Text>& texts);
    void setCheckState(int row, int state);
    void setItemValue(int row, int value);
    void setCellImage(int row, int column, int image);
    void removeRow(int row);
    int removeRows(const std::vector<RowId>& ids);
    void clearRows();

    // What an edit of the whole store may have changed, so the views refresh just enough.
    enum class EditScope { CheckStates, Cells, Rows };
    void editStore(EditScope scope, const std::function<void(ListStore&)>& edit);

  signals:
    void userCheckChanged(int row, int state);

  private:
    void cellsChanged(int firstRow, int lastRow, int firstColumn, int lastColumn);

    ListStore store_;
};

}  // namespace korvalo::lists
