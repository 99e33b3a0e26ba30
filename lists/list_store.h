// The rows and columns of one check-box result list, kept in plain memory.
//
// This is the data behind a list view: column titles and widths, and per row its cell texts,
// check state, item value, cell image indexes and a stable id. It is not thread-safe: the
// Qt model owns one and touches it only on the GUI thread (see check_list_view.h).
//
// Memory: the cells of every row live in one shared buffer, each row as its cells' end offsets
// followed by their texts back to back, in row order: 100,000 rows of 30 short cells cost a
// few tens of megabytes rather than one heap string per cell, and a pass over the rows (sort
// keys, export, copy) reads memory in order. A string_view from cell() stays valid until the
// next change of the store.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/text.h"

namespace korvalo::lists {

// A row's identity for its whole life: sorting, deleting other rows and clearing never change
// it, and ids are never reused, so a job can find "its" row again or learn that it is gone.
using RowId = std::uint64_t;
inline constexpr RowId kNoRowId = 0;

struct ColumnSpec {
    Text title;
    int width = 100;  // pixels; 0 hides the column, which still exists and is exported
};

class ListStore {
  public:
    explicit ListStore(std::vector<ColumnSpec> columns = {});

    int rowCount() const { return static_cast<int>(rows_.size()); }
    int columnCount() const { return static_cast<int>(columns_.size()); }

    // Replaces the columns; existing rows are cut or padded to the new count.
    void setColumns(std::vector<ColumnSpec> columns);
    Text columnTitle(int column) const;
    void setColumnTitle(int column, std::string_view title);
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);

    // Appends a row after the last: its cells from `cells` (missing ones empty, extra ones
    // dropped), check state 0, item value 0, no images. Returns the new row's id.
    RowId appendRow(const std::vector<Text>& cells);

    RowId rowId(int row) const;   // kNoRowId when out of range
    int rowOfId(RowId id) const;  // -1 when the row is gone

    // Reads give "" / -1 / 0 outside the list; writes outside it are ignored.
    std::string_view cell(int row, int column) const {
        if (!validRow(row) || !validColumn(column)) return {};
        return cell(rows_[row], column);
    }
    Text cellText(int row, int column) const { return Text(cell(row, column)); }
    void setCellText(int row, int column, std::string_view text);
    int checkState(int row) const;  // 0 or 1; -1 outside the list
    void setCheckState(int row, int state);
    int itemValue(int row) const;
    void setItemValue(int row, int value);
    int cellImage(int row, int column) const;  // -1 when the cell has none
    void setCellImage(int row, int column, int image);

    void removeRow(int row);
    // Removes every row whose id is listed, in one pass; unknown ids are skipped.
    // Returns how many rows went.
    int removeRows(const std::vector<RowId>& ids);
    void clearRows();

    // Reorders the rows: row d afterwards is the row that was at order[d] before.
    // `order` must be a permutation of 0..rowCount()-1.
    void permuteRows(const std::vector<int>& order);

  private:
    struct Row {
        RowId id = kNoRowId;
        int check = 0;
        int itemValue = 0;
        std::size_t at = 0;  // where the row's end offsets start in the cell buffer
    };

    bool validRow(int row) const { return row >= 0 && row < rowCount(); }
    bool validColumn(int column) const { return column >= 0 && column < columnCount(); }
    std::string_view cell(const Row& row, int column) const {
        const std::uint32_t begin = column == 0 ? 0 : endOf(row, column - 1);
        return std::string_view(cells_.data() + textsAt(row) + begin, endOf(row, column) - begin);
    }
    // End offset of `column` within the row's texts.
    std::uint32_t endOf(const Row& row, int column) const {
        std::uint32_t end;
        std::memcpy(&end, cells_.data() + row.at + sizeof(std::uint32_t) * column, sizeof end);
        return end;
    }
    std::size_t textsAt(const Row& row) const {
        return row.at + sizeof(std::uint32_t) * columns_.size();
    }
    std::size_t rowBytes(const Row& row) const;
    // Writes a row's cells at the end of `buffer` and returns where they start.
    static std::size_t writeCells(std::string& buffer, const std::vector<std::string_view>& cells);
    // Rewrites the buffer with the rows in their current order and nothing unused; with
    // keepSpare the old buffer stays allocated for the next time (sorting repeats).
    void compact(bool keepSpare);
    void dropped(std::size_t bytes);
    void indexDirty() { idIndexValid_ = false; }

    std::vector<ColumnSpec> columns_;
    std::vector<Row> rows_;
    std::string cells_;            // every row's end offsets and texts
    std::string spare_;            // the previous buffer, reused by the next reordering
    std::size_t unusedBytes_ = 0;  // bytes of removed or rewritten rows still in cells_
    // Cell images of the rows that have any (rare), kept beside the rows so that a row stays
    // small for sorting.
    std::unordered_map<RowId, std::vector<int>> images_;
    RowId nextId_ = 1;
    mutable std::unordered_map<RowId, int> idIndex_;
    mutable bool idIndexValid_ = true;
};

}  // namespace korvalo::lists
