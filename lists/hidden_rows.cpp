/*
 * Implements `HiddenRows`. `hide` copies chosen rows into `stash_`, removes them from the list and
 * records in `sequence_` where each stood; `restore` copies the stash back and permutes it into
 * place. `sequence_` holds one `Slot` per row seen: either a shown row id or an index into
 * `stash_`. `hide` first merges newly seen rows into it, then turns the slots of the rows it
 * removes into stash indexes. `originalNumbers_` and `exact_` let `restore` put the first column's
 * original text back when the list is unchanged.
 */
#include "lists/hidden_rows.h"

#include <charconv>
#include <string_view>
#include <unordered_set>

namespace korvalo::lists {
namespace {

constexpr int kNumberColumn = 0;

// Sixteen bytes hold the decimal text of any `int`; the view points into `buffer`, so it is valid
// only until the same buffer is reused.
std::string_view numberText(int n, char (&buffer)[16]) {
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
    return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

// Column 0 becomes 1, 2, 3, ... from the top, whatever it held.
void renumber(ListStore& list) {
    char buffer[16];
    for (int r = 0; r < list.rowCount(); ++r)
        list.setCellText(r, kNumberColumn, numberText(r + 1, buffer));
}

// Appends a copy of row `row` of `from` (cells, check state, item value, images) to `to`.
void copyRow(const ListStore& from, int row, ListStore& to) {
    std::vector<Text> cells;
    cells.reserve(static_cast<std::size_t>(from.columnCount()));
    for (int c = 0; c < from.columnCount(); ++c) cells.emplace_back(from.cell(row, c));
    to.appendRow(cells);
    const int copy = to.rowCount() - 1;
    to.setCheckState(copy, from.checkState(row));
    to.setItemValue(copy, from.itemValue(row));
    // Only cells whose image is not -1 get one set on the copy.
    for (int c = 0; c < from.columnCount(); ++c)
        if (const int image = from.cellImage(row, c); image != -1) to.setCellImage(copy, c, image);
}

}  // namespace

int HiddenRows::hide(ListStore& list,
                     const std::function<bool(const ListStore&, int row)>& shouldHide) {
    const bool first = !active_;
    // First call: `stash_` takes the list's column titles and widths, and column 0 of every
    // current row is remembered by row id.
    if (first) {
        std::vector<ColumnSpec> columns;
        for (int c = 0; c < list.columnCount(); ++c)
            columns.push_back({list.columnTitle(c), list.columnWidth(c)});
        stash_ = ListStore(std::move(columns));
        sequence_.clear();
        originalNumbers_.clear();
        active_ = true;
        exact_ = true;
        for (int r = 0; r < list.rowCount(); ++r)
            originalNumbers_.emplace(list.rowId(r), list.cellText(r, kNumberColumn));
    }

    // Rows the hider has not seen yet go into the sequence just before the next row it knows
    // (after the hidden rows that follow the one above them): rows a job appends stay last.
    std::unordered_map<RowId, std::size_t> slotOf;
    // Maps each shown row id to its slot; slots of hidden rows have no id and are skipped.
    for (std::size_t i = 0; i < sequence_.size(); ++i)
        if (sequence_[i].hidden < 0) slotOf.emplace(sequence_[i].shown, i);
    std::unordered_map<std::size_t, std::vector<RowId>> newBefore;  // slot (size(): the end)
    std::vector<RowId> pending;
    // Example: `sequence_` is [A, h0, B] and the list is A X B Y. X is pending when B is met, so
    // it lands in slot 2; Y is left over and goes to the end. The merged sequence is A, h0, X, B,
    // Y.
    for (int r = 0; r < list.rowCount(); ++r) {
        const RowId id = list.rowId(r);
        if (const auto it = slotOf.find(id); it != slotOf.end()) {
            if (!pending.empty()) newBefore[it->second] = std::move(pending);
            pending.clear();
        } else {
            pending.push_back(id);
        }
    }
    const bool anyNew = !pending.empty() || !newBefore.empty();
    if (!pending.empty()) newBefore[sequence_.size()] = std::move(pending);
    if (anyNew) {
        // Rows arriving after the first call mean the list no longer matches its start, so the
        // remembered numbers cannot simply go back.
        if (!first) exact_ = false;
        std::vector<Slot> merged;
        merged.reserve(sequence_.size() + static_cast<std::size_t>(list.rowCount()));
        const auto addNew = [&](std::size_t key) {
            if (const auto it = newBefore.find(key); it != newBefore.end())
                for (RowId id : it->second) merged.push_back({id, -1});
        };
        for (std::size_t i = 0; i < sequence_.size(); ++i) {
            addNew(i);
            merged.push_back(sequence_[i]);
        }
        addNew(sequence_.size());
        sequence_ = std::move(merged);
    }

    // Rows go to the stash in list order; `hiddenAs` gives each removed row id its stash index
    // (the stash's row count before the copy).
    std::unordered_map<RowId, int> hiddenAs;
    std::vector<RowId> doomed;
    for (int r = 0; r < list.rowCount(); ++r) {
        if (!shouldHide(list, r)) continue;
        hiddenAs.emplace(list.rowId(r), stash_.rowCount());
        doomed.push_back(list.rowId(r));
        copyRow(list, r, stash_);
        // A row shown for a while carries the hider's number; it keeps its own.
        if (const auto it = originalNumbers_.find(list.rowId(r)); it != originalNumbers_.end())
            stash_.setCellText(stash_.rowCount() - 1, kNumberColumn, it->second);
    }
    if (!doomed.empty()) {
        // A removed row's slot now points into the stash and no longer names a row id.
        for (Slot& slot : sequence_) {
            if (slot.hidden >= 0) continue;
            if (const auto it = hiddenAs.find(slot.shown); it != hiddenAs.end()) {
                slot.hidden = it->second;
                slot.shown = kNoRowId;
            }
        }
        list.removeRows(doomed);
    }
    // The first call renumbers even when nothing was hidden; later calls only when rows went.
    if (first || !doomed.empty()) renumber(list);
    return static_cast<int>(doomed.size());
}

bool HiddenRows::anyHiddenRow(const std::function<bool(const ListStore&, int row)>& test) const {
    for (int r = 0; r < stash_.rowCount(); ++r)
        if (test(stash_, r)) return true;
    return false;
}

void HiddenRows::restore(ListStore& list) {
    if (!active_) return;

    // Nothing came, went, moved or was renumbered since the start: the numbers go back too.
    bool exact = exact_;
    // Exact only if the shown slots match the list row for row, in order, and each row still reads
    // 1, 2, 3, ... in column 0.
    int shownSlot = 0;
    char buffer[16];
    for (const Slot& slot : sequence_) {
        if (!exact) break;
        if (slot.hidden >= 0) continue;
        exact = shownSlot < list.rowCount() && list.rowId(shownSlot) == slot.shown &&
                list.cell(shownSlot, kNumberColumn) == numberText(shownSlot + 1, buffer);
        ++shownSlot;
    }
    // Extra rows in the list beyond the known shown slots also spoil exactness.
    exact = exact && shownSlot == list.rowCount();

    // Each hidden row follows the nearest shown row above it that is still in the list.
    std::vector<int> top;
    std::unordered_map<RowId, std::vector<int>> after;
    // Example: sequence [h0, A, h1, B, h2] with B gone from the list gives top = {0} and after[A]
    // = {1, 2}.
    RowId anchor = kNoRowId;
    for (const Slot& slot : sequence_) {
        if (slot.hidden < 0) {
            if (list.rowOfId(slot.shown) >= 0) anchor = slot.shown;
        } else {
            (anchor == kNoRowId ? top : after[anchor]).push_back(slot.hidden);
        }
    }

    const int shownRows = list.rowCount();
    // Stash row h is appended at index `shownRows + h`, which is why `order` adds that offset.
    for (int h = 0; h < stash_.rowCount(); ++h) copyRow(stash_, h, list);
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(list.rowCount()));
    for (int h : top) order.push_back(shownRows + h);
    for (int r = 0; r < shownRows; ++r) {
        order.push_back(r);
        if (const auto it = after.find(list.rowId(r)); it != after.end())
            for (int h : it->second) order.push_back(shownRows + h);
    }
    // `order` lists the current row indexes in the sequence wanted: top hidden rows first, then
    // each shown row followed by its hidden rows.
    list.permuteRows(order);

    // Restored rows have new ids and so are not in `originalNumbers_`; they keep the column-0 text
    // stored in the stash at hide time.
    if (exact) {
        for (int r = 0; r < list.rowCount(); ++r)
            if (const auto it = originalNumbers_.find(list.rowId(r)); it != originalNumbers_.end())
                list.setCellText(r, kNumberColumn, it->second);
    } else {
        renumber(list);
    }
    // Leaves the hider inactive with an empty stash and sequence.
    forget();
}

void HiddenRows::forget() {
    active_ = false;
    exact_ = true;
    sequence_.clear();
    stash_.clearRows();
    originalNumbers_.clear();
}

}  // namespace korvalo::lists
