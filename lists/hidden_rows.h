// Rows a switch takes out of a result list and later puts back where they stood.
//
// While rows are hidden they are not in the list at all, so everything that works on the
// list (row count, check commands, copy, export, sorting, filter) works on what is shown.
// The shown rows are numbered 1, 2, 3, ... in column 0 while rows are hidden. Putting the
// rows back places each hidden row after the shown row it followed (at the top when none
// did), keeping the order of hidden rows among themselves; when nothing else changed the
// list meanwhile, the list is then exactly as it was, numbers included; otherwise column 0 is
// numbered 1, 2, 3, ... from the top.
//
// Hidden rows come back with new row ids (a job still writing to a row must not have it
// hidden: see the switch that drives this).
#pragma once

#include <functional>
#include <unordered_map>
#include <vector>

#include "lists/list_store.h"

namespace korvalo::lists {

class HiddenRows {
  public:
    bool active() const { return active_; }
    int hiddenCount() const { return stash_.rowCount(); }

    // Takes out every shown row for which `shouldHide` is true (a first call starts hiding;
    // later calls take out more, e.g. rows a job added). Renumbers the shown rows.
    // Returns how many rows went.
    int hide(ListStore& list, const std::function<bool(const ListStore&, int row)>& shouldHide);

    // Whether a hidden row would no longer be hidden by `shouldHide`.
    bool anyHiddenRow(const std::function<bool(const ListStore&, int row)>& test) const;

    // Puts every hidden row back and stops hiding.
    void restore(ListStore& list);

    // Drops the hidden rows without putting them back (the list was cleared).
    void forget();

  private:
    struct Slot {
        RowId shown = kNoRowId;  // a shown row, or
        int hidden = -1;         // a row of stash_
    };

    std::vector<Slot> sequence_;  // every row the hider has seen, in the order they stood
    ListStore stash_;             // the hidden rows' cells, check states, values and images
    std::unordered_map<RowId, Text> originalNumbers_;  // column 0 of shown rows at the start
    bool active_ = false;
    bool exact_ = true;  // no rows came in since the start, so the numbers can go back
};

}  // namespace korvalo::lists
