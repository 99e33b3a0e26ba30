// The context-menu commands of a result list that need no window: bulk check states, the
// text copied from checked rows, the export text, and the range check.
#pragma once

#include <atomic>

#include "lists/list_store.h"

namespace korvalo {

// One list's range-check state (armed flag and its two anchors; -1 = none chosen yet), owned by
// the window that shows the list.
struct RangeCheckState {
    std::atomic<int> armed{0};
    std::atomic<int> startRow{-1};
    std::atomic<int> endRow{-1};
};

}  // namespace korvalo

namespace korvalo::lists {

void checkAllRows(ListStore& list);
void uncheckAllRows(ListStore& list);
void invertCheckStates(ListStore& list);

// Column 1 of every checked row, top to bottom, each followed by CR LF ("" when none).
Text checkedRowsText(const ListStore& list);

// The export text: the current titles, then every row, each field followed by a TAB and each
// line by CR LF. Hidden columns and unchecked rows are included; nothing is quoted.
Text listToTabText(const ListStore& list);

// Arms the range check: the next two rows the user checks bound a range to check. The anchors
// are left as they are.
void armRangeCheck(RangeCheckState& state);

// One user change of a row's check box (never a change made by the program). Armed, a first
// checked row becomes the start; a second one checks every row from the start down to it
// (only the start when it lies above) and disarms.
void rangeCheckStep(RangeCheckState& state, ListStore& list, int row, int newState);

}  // namespace korvalo::lists
