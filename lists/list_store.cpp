#include "lists/list_store.h"

#include <algorithm>
#include <unordered_set>

namespace korvalo::lists {

ListStore::ListStore(std::vector<ColumnSpec> columns) : columns_(std::move(columns)) {}

void ListStore::setColumns(std::vector<ColumnSpec> columns) {
    columns_ = std::move(columns);
    for (Row& row : rows_) resizeCells(row);
}

Text ListStore::columnTitle(int column) const {
    return validColumn(column) ? columns_[column].title : Text();
}

void ListStore::setColumnTitle(int column, std::string_view title) {
    if (validColumn(column)) columns_[column].title = Text(title);
}

int ListStore::columnWidth(int column) const {
    return validColumn(column) ? columns_[column].width : 0;
}

void ListStore::setColumnWidth(int column, int width) {
    if (validColumn(column)) columns_[column].width = std::max(0, width);
}

void ListStore::fillRow(Row& row, const std::vector<Text>& cells, int columnCount) {
    row.ends.resize(columnCount);
    std::size_t total = 0;
    for (int c = 0; c < columnCount && c < static_cast<int>(cells.size()); ++c)
        total += cells[c].size();
    row.bytes.clear();
    row.bytes.reserve(total);
    for (int c = 0; c < columnCount; ++c) {
        if (c < static_cast<int>(cells.size())) row.bytes += cells[c];
        row.ends[c] = static_cast<std::uint32_t>(row.bytes.size());
    }
}

void ListStore::resizeCells(Row& row) const {
    const int count = columnCount();
    const int old = static_cast<int>(row.ends.size());
    if (count < old) {
        row.bytes.resize(count == 0 ? 0 : row.ends[count - 1]);
        row.ends.resize(count);
    } else if (count > old) {
        row.ends.resize(count, static_cast<std::uint32_t>(row.bytes.size()));
    }
    if (!row.images.empty()) row.images.resize(count, -1);
}

RowId ListStore::appendRow(const std::vector<Text>& cells) {
    Row row;
    row.id = nextId_++;
    fillRow(row, cells, columnCount());
    rows_.push_back(std::move(row));
    if (idIndexValid_) idIndex_[rows_.back().id] = rowCount() - 1;
    return rows_.back().id;
}

RowId ListStore::rowId(int row) const {
    return validRow(row) ? rows_[row].id : kNoRowId;
}

int ListStore::rowOfId(RowId id) const {
    if (!idIndexValid_) {
        idIndex_.clear();
        idIndex_.reserve(rows_.size());
        for (int r = 0; r < rowCount(); ++r) idIndex_[rows_[r].id] = r;
        idIndexValid_ = true;
    }
    auto it = idIndex_.find(id);
    return it == idIndex_.end() ? -1 : it->second;
}

std::string_view ListStore::cell(int row, int column) const {
    if (!validRow(row) || !validColumn(column)) return {};
    const Row& r = rows_[row];
    const std::uint32_t begin = column == 0 ? 0 : r.ends[column - 1];
    return std::string_view(r.bytes).substr(begin, r.ends[column] - begin);
}

void ListStore::setCellText(int row, int column, std::string_view text) {
    if (!validRow(row) || !validColumn(column)) return;
    Row& r = rows_[row];
    const std::uint32_t begin = column == 0 ? 0 : r.ends[column - 1];
    const std::uint32_t oldLength = r.ends[column] - begin;
    r.bytes.replace(begin, oldLength, text);
    const std::int64_t delta = static_cast<std::int64_t>(text.size()) - oldLength;
    for (int c = column; c < columnCount(); ++c)
        r.ends[c] = static_cast<std::uint32_t>(r.ends[c] + delta);
}

int ListStore::checkState(int row) const {
    return validRow(row) ? rows_[row].check : -1;
}

void ListStore::setCheckState(int row, int state) {
    if (validRow(row)) rows_[row].check = state != 0 ? 1 : 0;
}

int ListStore::itemValue(int row) const {
    return validRow(row) ? rows_[row].itemValue : 0;
}

void ListStore::setItemValue(int row, int value) {
    if (validRow(row)) rows_[row].itemValue = value;
}

int ListStore::cellImage(int row, int column) const {
    if (!validRow(row) || !validColumn(column) || rows_[row].images.empty()) return -1;
    return rows_[row].images[column];
}

void ListStore::setCellImage(int row, int column, int image) {
    if (!validRow(row) || !validColumn(column)) return;
    Row& r = rows_[row];
    if (r.images.empty()) {
        if (image == -1) return;
        r.images.assign(columnCount(), -1);
    }
    r.images[column] = image;
}

void ListStore::removeRow(int row) {
    if (!validRow(row)) return;
    rows_.erase(rows_.begin() + row);
    indexDirty();
}

int ListStore::removeRows(const std::vector<RowId>& ids) {
    if (ids.empty()) return 0;
    const std::unordered_set<RowId> doomed(ids.begin(), ids.end());
    const auto kept = std::remove_if(rows_.begin(), rows_.end(),
                                     [&](const Row& r) { return doomed.count(r.id) != 0; });
    const int removed = static_cast<int>(rows_.end() - kept);
    rows_.erase(kept, rows_.end());
    if (removed != 0) indexDirty();
    return removed;
}

void ListStore::clearRows() {
    rows_.clear();
    rows_.shrink_to_fit();
    idIndex_.clear();
    idIndexValid_ = true;
}

void ListStore::permuteRows(const std::vector<int>& order) {
    std::vector<Row> moved;
    moved.reserve(rows_.size());
    for (int from : order) moved.push_back(std::move(rows_[from]));
    rows_ = std::move(moved);
    indexDirty();
}

}  // namespace korvalo::lists
