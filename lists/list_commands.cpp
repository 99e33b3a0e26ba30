/*
 * Context-menu commands over one ListStore. The bulk commands and the range check change only
 * check states through setCheckState; the two text builders walk rows top to bottom and end each
 * line with CR LF. rangeCheckStep acts only after armRangeCheck and resets all three fields once
 * it has checked a range.
 */
#include "lists/list_commands.h"

#include <algorithm>

namespace korvalo::lists {

void checkAllRows(ListStore& list) {
    for (int r = 0; r < list.rowCount(); ++r) list.setCheckState(r, 1);
}

void uncheckAllRows(ListStore& list) {
    for (int r = 0; r < list.rowCount(); ++r) list.setCheckState(r, 0);
}

void invertCheckStates(ListStore& list) {
    for (int r = 0; r < list.rowCount(); ++r)
        list.setCheckState(r, list.checkState(r) == 0 ? 1 : 0);
}

Text checkedRowsText(const ListStore& list) {
    Text out;
    for (int r = 0; r < list.rowCount(); ++r) {
        // Only state 1 counts as checked.
        if (list.checkState(r) != 1) continue;
        out += list.cell(r, 1);
        out += "\r\n";
    }
    return out;
}

Text listToTabText(const ListStore& list) {
    const int columns = list.columnCount();
    // The exact size is counted first so the text is allocated once: 2 for the title line's CR LF,
    // each title plus its TAB, then per row one TAB per column, CR LF, and the cell bytes.
    std::size_t size = 2;
    for (int c = 0; c < columns; ++c) size += list.columnTitle(c).size() + 1;
    for (int r = 0; r < list.rowCount(); ++r) {
        size += columns + 2;
        for (int c = 0; c < columns; ++c) size += list.cell(r, c).size();
    }
    Text out;
    out.reserve(size);
    for (int c = 0; c < columns; ++c) {
        out += list.columnTitle(c);
        out += '\t';
    }
    out += "\r\n";
    for (int r = 0; r < list.rowCount(); ++r) {
        for (int c = 0; c < columns; ++c) {
            out += list.cell(r, c);
            out += '\t';
        }
        out += "\r\n";
    }
    return out;
}

void armRangeCheck(RangeCheckState& state) {
    state.armed = 1;
}

void rangeCheckStep(RangeCheckState& state, ListStore& list, int row, int newState) {
    // Unchecks and unarmed changes leave the state untouched.
    if (state.armed != 1 || newState != 1) return;
    if (state.startRow == -1) {
        state.startRow = row;
        return;
    }
    state.endRow = row;
    const int start = state.startRow;
    const int end = state.endRow;
    // Checks from the start through the end row inclusive; with the end above the start the loop
    // stops after the start row, and a negative start is clamped to 0.
    for (int r = std::max(start, 0); r < list.rowCount(); ++r) {
        list.setCheckState(r, 1);
        if (r >= end) break;
    }
    state.armed = 0;
    state.startRow = -1;
    state.endRow = -1;
}

}  // namespace korvalo::lists
