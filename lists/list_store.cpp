#include "lists/list_store.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "lists/fetch_ahead.h"

namespace korvalo::lists {

ListStore::ListStore(std::vector<ColumnSpec> columns) : columns_(std::move(columns)) {}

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

std::size_t ListStore::rowBytes(const Row& row) const {
    const std::size_t offsets = sizeof(std::uint32_t) * columns_.size();
    return columns_.empty() ? 0 : offsets + endOf(row, columnCount() - 1);
}

std::size_t ListStore::writeCells(std::string& buffer, const std::vector<std::string_view>& cells) {
    const std::size_t at = buffer.size();
    std::size_t total = 0;
    for (std::string_view cell : cells) total += cell.size();
    buffer.resize(at + sizeof(std::uint32_t) * cells.size() + total);
    char* offsets = buffer.data() + at;
    char* texts = offsets + sizeof(std::uint32_t) * cells.size();
    std::uint32_t end = 0;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        // An empty view may hold no pointer at all, which memcpy must not be given.
        if (!cells[c].empty()) std::memcpy(texts + end, cells[c].data(), cells[c].size());
        end += static_cast<std::uint32_t>(cells[c].size());
        std::memcpy(offsets + sizeof end * c, &end, sizeof end);
    }
    return at;
}

void ListStore::compact(bool keepSpare) {
    std::size_t total = 0;
    for (const Row& row : rows_) total += rowBytes(row);
    // The rows are copied into the spare buffer, which then takes the place of the old one.
    // Kept across sorts, the two buffers are reused instead of mapping fresh memory each time.
    spare_.clear();
    spare_.reserve(total);
    // Rows whose cells are fetched ahead of the copy, all of a row's cache lines at once: after
    // a sort the rows are read in an order unrelated to memory, so nothing else fetches them.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (i + kAhead < rows_.size()) {
            const Row& ahead = rows_[i + kAhead];
            const char* from = cells_.data() + ahead.at;
            const std::size_t bytes = rowBytes(ahead);
            for (std::size_t line = 0; line < bytes; line += 64) fetchAhead(from + line);
        }
        Row& row = rows_[i];
        const std::size_t at = spare_.size();
        spare_.append(cells_, row.at, rowBytes(row));
        row.at = at;
    }
    cells_.swap(spare_);
    unusedBytes_ = 0;
    if (!keepSpare || spare_.capacity() > 2 * cells_.capacity() + (1u << 20)) {
        spare_.clear();
        spare_.shrink_to_fit();
    }
}

void ListStore::dropped(std::size_t bytes) {
    unusedBytes_ += bytes;
    // Rewritten and removed rows leave holes; the buffer is packed once they make up half.
    if (unusedBytes_ > (1u << 16) && unusedBytes_ * 2 > cells_.size()) compact(false);
}

void ListStore::setColumns(std::vector<ColumnSpec> columns) {
    const int newCount = static_cast<int>(columns.size());
    std::string rebuilt;
    std::vector<std::string_view> cells(newCount);
    for (Row& row : rows_) {
        for (int c = 0; c < newCount; ++c)
            cells[c] = c < columnCount() ? cell(row, c) : std::string_view();
        row.at = writeCells(rebuilt, cells);
    }
    cells_ = std::move(rebuilt);
    unusedBytes_ = 0;
    columns_ = std::move(columns);
    for (auto& [id, images] : images_) images.resize(newCount, -1);
}

RowId ListStore::appendRow(const std::vector<Text>& cells) {
    // As writeCells, without a list of views per row and without zero-filling what is written
    // at once: jobs append tens of thousands of rows.
    const std::size_t columns = columns_.size();
    const std::size_t given = std::min(columns, cells.size());
    Row row;
    row.id = nextId_++;
    row.at = cells_.size();
    std::uint32_t end = 0;
    for (std::size_t c = 0; c < columns; ++c) {
        if (c < given) end += static_cast<std::uint32_t>(cells[c].size());
        char bytes[sizeof end];
        std::memcpy(bytes, &end, sizeof end);
        cells_.append(bytes, sizeof end);
    }
    for (std::size_t c = 0; c < given; ++c) cells_.append(cells[c]);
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

void ListStore::setCellText(int row, int column, std::string_view text) {
    if (!validRow(row) || !validColumn(column)) return;
    Row& r = rows_[row];
    const std::string_view old = cell(r, column);
    if (old.size() == text.size()) {
        if (!text.empty())
            std::memmove(cells_.data() + (old.data() - cells_.data()), text.data(), text.size());
        return;
    }
    // Another length: the row is written anew behind the others. A text taken from this store
    // is copied first, since growing the buffer may move it.
    Text copy;
    if (text.data() >= cells_.data() && text.data() < cells_.data() + cells_.size()) {
        copy.assign(text);
        text = copy;
    }
    const std::size_t columns = columns_.size();
    const std::size_t offsets = sizeof(std::uint32_t) * columns;
    const std::size_t oldBytes = rowBytes(r);
    const std::size_t newBytes = oldBytes - old.size() + text.size();
    const std::size_t from = r.at;
    const std::size_t at = cells_.size();
    cells_.resize(at + newBytes);
    char* base = cells_.data();
    const std::uint32_t begin = column == 0 ? 0 : endOf(r, column - 1);
    const std::uint32_t end = endOf(r, column);
    const std::uint32_t total = endOf(r, static_cast<int>(columns) - 1);
    // End offsets: unchanged before the column, shifted by the change of length from it on.
    std::memcpy(base + at, base + from, offsets);
    const auto delta =
        static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(old.size());
    for (std::size_t c = static_cast<std::size_t>(column); c < columns; ++c) {
        std::uint32_t e;
        std::memcpy(&e, base + at + sizeof e * c, sizeof e);
        e = static_cast<std::uint32_t>(e + delta);
        std::memcpy(base + at + sizeof e * c, &e, sizeof e);
    }
    char* texts = base + at + offsets;
    const char* oldTexts = base + from + offsets;
    std::memcpy(texts, oldTexts, begin);
    if (!text.empty()) std::memcpy(texts + begin, text.data(), text.size());
    std::memcpy(texts + begin + text.size(), oldTexts + end, total - end);
    r.at = at;
    dropped(oldBytes);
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
    if (!validRow(row) || !validColumn(column) || images_.empty()) return -1;
    const auto it = images_.find(rows_[row].id);
    return it == images_.end() ? -1 : it->second[column];
}

void ListStore::setCellImage(int row, int column, int image) {
    if (!validRow(row) || !validColumn(column)) return;
    auto it = images_.find(rows_[row].id);
    if (it == images_.end()) {
        if (image == -1) return;
        it = images_.emplace(rows_[row].id, std::vector<int>(columns_.size(), -1)).first;
    }
    it->second[column] = image;
}

void ListStore::removeRow(int row) {
    if (!validRow(row)) return;
    const std::size_t bytes = rowBytes(rows_[row]);
    images_.erase(rows_[row].id);
    rows_.erase(rows_.begin() + row);
    indexDirty();
    dropped(bytes);
}

int ListStore::removeRows(const std::vector<RowId>& ids) {
    if (ids.empty()) return 0;
    const std::unordered_set<RowId> doomed(ids.begin(), ids.end());
    std::size_t bytes = 0;
    const auto kept = std::remove_if(rows_.begin(), rows_.end(), [&](const Row& r) {
        if (doomed.count(r.id) == 0) return false;
        bytes += rowBytes(r);
        if (!images_.empty()) images_.erase(r.id);
        return true;
    });
    const int removed = static_cast<int>(rows_.end() - kept);
    rows_.erase(kept, rows_.end());
    if (removed != 0) {
        indexDirty();
        dropped(bytes);
    }
    return removed;
}

void ListStore::clearRows() {
    rows_.clear();
    rows_.shrink_to_fit();
    cells_.clear();
    cells_.shrink_to_fit();
    spare_.clear();
    spare_.shrink_to_fit();
    unusedBytes_ = 0;
    images_.clear();
    idIndex_.clear();
    idIndexValid_ = true;
}

void ListStore::permuteRows(const std::vector<int>& order) {
    std::vector<Row> moved;
    moved.reserve(rows_.size());
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + kAhead < order.size()) fetchAhead(&rows_[order[i + kAhead]]);
        moved.push_back(rows_[order[i]]);
    }
    rows_ = std::move(moved);
    indexDirty();
    // The cells follow the new order, so the next pass over the rows reads memory in order.
    compact(true);
}

}  // namespace korvalo::lists
