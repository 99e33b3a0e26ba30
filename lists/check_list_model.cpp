/*
 * Exposes a ListStore to Qt views as a flat table and wraps each program edit of the store in the
 * matching insert, remove, reset or dataChanged signals. setData also raises userCheckChanged.
 * Column 0 holds the check box. Widths, item values and images are kept in the store without any
 * signal, and data shows none of them.
 */
#include "lists/check_list_model.h"

#include <algorithm>

#include "ui/qt_text.h"

namespace korvalo::lists {

CheckListModel::CheckListModel(std::vector<ColumnSpec> columns, QObject* parent)
    : QAbstractTableModel(parent), store_(std::move(columns)) {}

int CheckListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a child level, and this flat table has none.
    return parent.isValid() ? 0 : store_.rowCount();
}

int CheckListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : store_.columnCount();
}

QVariant CheckListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: {
            const std::string_view cell = store_.cell(index.row(), index.column());
            // An empty cell shows as an empty string but gives no tooltip at all.
            if (cell.empty()) return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
            return toQString(Text(cell));
        }
        case Qt::CheckStateRole:
            if (index.column() != 0) return {};
            // Only 1 counts as checked; any other stored state shows as unchecked.
            return store_.checkState(index.row()) == 1 ? Qt::Checked : Qt::Unchecked;
        default:
            return {};
    }
}

QVariant CheckListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return toQString(store_.columnTitle(section));
}

Qt::ItemFlags CheckListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // No cell is editable; only column 0 gets a check box.
    if (index.column() == 0) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool CheckListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
    // Anything but Qt::Checked, partial included, is stored as 0.
    const int state = value.toInt() == Qt::Checked ? 1 : 0;
    store_.setCheckState(index.row(), state);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit userCheckChanged(index.row(), state);
    return true;
}

void CheckListModel::cellsChanged(int firstRow, int lastRow, int firstColumn, int lastColumn) {
    // Inverted ranges mean nothing changed. setCells with an empty list passes last = firstColumn
    // - 1 and so raises nothing.
    if (firstRow > lastRow || firstColumn > lastColumn) return;
    emit dataChanged(index(firstRow, firstColumn), index(lastRow, lastColumn));
}

RowId CheckListModel::appendRow(const std::vector<Text>& cells) {
    const int row = store_.rowCount();
    // The new row's index is the row count before appending.
    beginInsertRows({}, row, row);
    const RowId id = store_.appendRow(cells);
    endInsertRows();
    return id;
}

std::vector<RowId> CheckListModel::appendRows(const std::vector<std::vector<Text>>& rows) {
    return appendRows(rows, 0, rows.size());
}

std::vector<RowId> CheckListModel::appendRows(const std::vector<std::vector<Text>>& rows,
                                              std::size_t from, std::size_t to) {
    std::vector<RowId> ids;
    // The range is clamped to the vector. With 10 rows, from 8 and to 20 insert rows 8 and 9 as
    // one insertion of two rows; an empty range raises no signal.
    to = std::min(to, rows.size());
    if (from >= to) return ids;
    ids.reserve(to - from);
    const int first = store_.rowCount();
    beginInsertRows({}, first, first + static_cast<int>(to - from) - 1);
    for (std::size_t i = from; i < to; ++i) ids.push_back(store_.appendRow(rows[i]));
    endInsertRows();
    return ids;
}

void CheckListModel::setColumnTitle(int column, std::string_view title) {
    if (column < 0 || column >= store_.columnCount()) return;
    store_.setColumnTitle(column, title);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void CheckListModel::setColumnWidth(int column, int width) {
    // No signal is raised because widths are not part of the model's data; the view applies them
    // itself.
    store_.setColumnWidth(column, width);
}

void CheckListModel::setCellText(int row, int column, std::string_view text) {
    if (row < 0 || row >= store_.rowCount() || column < 0 || column >= store_.columnCount()) return;
    store_.setCellText(row, column, text);
    cellsChanged(row, row, column, column);
}

void CheckListModel::setCells(int row, int firstColumn, const std::vector<Text>& texts) {
    if (row < 0 || row >= store_.rowCount() || firstColumn < 0) return;
    int last = firstColumn - 1;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const int column = firstColumn + static_cast<int>(i);
        // Texts beyond the last column are dropped.
        if (column >= store_.columnCount()) break;
        store_.setCellText(row, column, texts[i]);
        last = column;
    }
    cellsChanged(row, row, firstColumn, last);
}

void CheckListModel::setCheckState(int row, int state) {
    if (row < 0 || row >= store_.rowCount()) return;
    store_.setCheckState(row, state);
    emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
}

void CheckListModel::setItemValue(int row, int value) {
    store_.setItemValue(row, value);
}

void CheckListModel::setCellImage(int row, int column, int image) {
    store_.setCellImage(row, column, image);
}

void CheckListModel::removeRow(int row) {
    if (row < 0 || row >= store_.rowCount()) return;
    beginRemoveRows({}, row, row);
    store_.removeRow(row);
    endRemoveRows();
}

int CheckListModel::removeRows(const std::vector<RowId>& ids) {
    int removed = 0;
    // Removing by id can drop rows anywhere, so it goes through a full reset.
    editStore(EditScope::Rows, [&](ListStore& store) { removed = store.removeRows(ids); });
    return removed;
}

void CheckListModel::clearRows() {
    beginResetModel();
    store_.clearRows();
    endResetModel();
}

void CheckListModel::editStore(EditScope scope, const std::function<void(ListStore&)>& edit) {
    if (scope == EditScope::Rows) {
        beginResetModel();
        edit(store_);
        endResetModel();
        return;
    }
    edit(store_);
    // On an empty store no signal follows, not even the header one.
    if (store_.rowCount() == 0) return;
    // Check-state edits refresh column 0 only, and cell edits refresh every cell. Both also
    // refresh all column titles.
    if (scope == EditScope::CheckStates)
        emit dataChanged(index(0, 0), index(store_.rowCount() - 1, 0), {Qt::CheckStateRole});
    else
        cellsChanged(0, store_.rowCount() - 1, 0, store_.columnCount() - 1);
    emit headerDataChanged(Qt::Horizontal, 0, store_.columnCount() - 1);
}

}  // namespace korvalo::lists
