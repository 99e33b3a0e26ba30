// Sorting a result list by the number in one column.
//
// The order is the one an insertion sort with a bisecting search builds, key by key from the
// top row: keys within 1e-7 of each other count as equal, a key equal to the current last one
// goes after it, a key equal to the first (but not the last) goes before it, and a key equal
// to one in the middle goes right behind the first equal key the bisection meets. Users have
// learnt where equal rows land, so that exact order is kept. It costs O(n log n) for keys that
// are equal or more than the tolerance apart, and O(n log^2 n) otherwise, never quadratic.
#pragma once

#include <string_view>
#include <vector>

#include "lists/list_store.h"

namespace korvalo::lists {

inline constexpr double kSortKeyTolerance = 1e-7;

// The key of a cell: the number its trimmed text begins with (0 when none).
double sortKeyOfCell(std::string_view cell);

// The ascending order of `keys`: element i of the result is the index of the key placed i-th.
std::vector<int> insertionSortOrder(const std::vector<double>& keys);

// The same order computed literally, inserting into arrays one key at a time. Quadratic; kept
// as the reference the fast order is checked and measured against.
std::vector<int> insertionSortOrderByArrays(const std::vector<double>& keys);

// Reorders the whole rows of `list` by the key of `column`, ascending or descending (the exact
// reverse of ascending, so equal keys also come out reversed). `selectedRow` is the selected
// row or -1. The selected row is tagged through its item value (set to 1 when it is 0) and the
// first row carrying that tag after the sort is returned for selecting; -1 when none.
int sortListByColumn(ListStore& list, int column, bool ascending, int selectedRow);

// A header click on a sortable column: a title holding "↓" sorts ascending and becomes
// baseTitle + "↑", anything else sorts descending and becomes baseTitle + "↓". Other
// titles stay. Returns the row to select afterwards, or -1.
int sortOnHeaderClick(ListStore& list, int column, std::string_view baseTitle, int selectedRow);

// The arrows in the list's own encoding.
extern const Text kArrowDown;
extern const Text kArrowUp;

}  // namespace korvalo::lists
