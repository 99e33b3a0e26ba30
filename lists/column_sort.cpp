/*
 * Computes the row order that a bisecting insertion sort would build over the numeric keys of one
 * column, without that sort's quadratic cost, and applies it to a ListStore. insertionSortOrder
 * chooses between two engines. When the distinct keys are finite and more than the tolerance
 * apart, orderByEqualRuns works on counts alone, using two Fenwick trees. Otherwise orderByReplay
 * repeats every insertion on an implicit treap. Both engines follow findInsertPosition's placement
 * rule. sortListByColumn turns the order into a permutation of the store, and sortOnHeaderClick
 * adds the arrow toggle in the column title.
 */
#include "lists/column_sort.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "text/numbers.h"
#include "text/text.h"

namespace korvalo::lists {

const Text kArrowDown = "\xA1\xFD";  // ↓
const Text kArrowUp = "\xA1\xFC";    // ↑

namespace {

constexpr double kTol = kSortKeyTolerance;

// Insertion position (1-based, 1..n+1) of key g among n ascending keys read through keyAt.
template <class KeyAt>
int findInsertPosition(int n, double g, KeyAt&& keyAt) {
    if (n == 0) return 1;
    // A key equal to the last one, or above it, goes after the end, so a run of equal keys keeps
    // its arrival order. This test comes before the first-key test, so when all keys are equal the
    // new one still goes last.
    if (g >= keyAt(n) - kTol) return n + 1;
    if (g <= keyAt(1) + kTol) return 1;
    int lo = 1;
    int hi = n;
    // Given ascending keys, keyAt(lo) < g < keyAt(hi) beyond the tolerance holds here. Example:
    // keys 1, 3, 5, 7 and g = 5. m = 2 reads 3, so lo = 2. m = 3 reads 5, which is equal, so lo =
    // 3 and the result is 4, right behind that 5.
    while (lo < hi - 1) {
        const int m = (lo + hi) / 2;
        const double km = keyAt(m);
        if (std::fabs(g - km) <= kTol) {
            lo = m;
            break;
        }
        if (g > km)
            lo = m;
        else
            hi = m;
    }
    return lo + 1;
}

// Fenwick tree of counts over 0-based slots.
class CountTree {
  public:
    explicit CountTree(int size) : tree_(size + 1, 0) {}
    // Sets every slot's count to 1 in linear time: node i covers the i & -i slots ending at it, so
    // that number is its sum.
    void fillOnes() {
        const int n = static_cast<int>(tree_.size()) - 1;
        for (int i = 1; i <= n; ++i) tree_[i] = i & -i;
    }
    void add(int slot, int delta) {
        for (int i = slot + 1; i < static_cast<int>(tree_.size()); i += i & -i) tree_[i] += delta;
    }
    int countBelow(int slot) const {  // slots 0..slot-1
        int sum = 0;
        for (int i = slot; i > 0; i -= i & -i) sum += tree_[i];
        return sum;
    }
    // Descends by powers of two, keeping pos as the largest index whose prefix count is below k.
    // The k-th item then sits at 1-based index pos + 1, which is 0-based slot pos. Requires 1 <= k
    // <= the total count.
    int kth(int k) const {  // the slot holding the k-th (1-based) counted item
        int pos = 0;
        int step = 1;
        while (step * 2 < static_cast<int>(tree_.size())) step *= 2;
        for (; step > 0; step /= 2) {
            if (pos + step < static_cast<int>(tree_.size()) && tree_[pos + step] < k) {
                pos += step;
                k -= tree_[pos];
            }
        }
        return pos;  // 0-based slot
    }

  private:
    std::vector<int> tree_;
};

// When distinct keys are more than the tolerance apart (and finite), tolerance-equality is
// plain equality and the sequence stays sorted, so each insertion is fixed by three counts:
// keys below, keys equal, keys so far. The bisection then runs on those integers alone, and
// only where a key lands inside its run of equals needs recording; the runs are unfolded at
// the end from their insertion offsets.
bool keysWellSeparated(const std::vector<double>& distinct) {
    for (double v : distinct)
        if (!std::isfinite(v)) return false;
    // Checking neighbours in the sorted distinct list is enough: if every adjacent pair is more
    // than the tolerance apart, so is every pair.
    for (std::size_t i = 1; i < distinct.size(); ++i) {
        const double u = distinct[i - 1];
        const double v = distinct[i];
        if (!(std::fabs(v - u) > kTol) || u >= v - kTol || v <= u + kTol) return false;
    }
    return true;
}

std::vector<int> orderByEqualRuns(const std::vector<double>& keys,
                                  const std::vector<double>& distinct) {
    const int n = static_cast<int>(keys.size());
    const int d = static_cast<int>(distinct.size());
    // The rank is exact because distinct holds the very same values as keys.
    std::vector<int> rank(n);
    for (int i = 0; i < n; ++i)
        rank[i] = static_cast<int>(std::lower_bound(distinct.begin(), distinct.end(), keys[i]) -
                                   distinct.begin());

    CountTree below(d);
    std::vector<int> runSize(d, 0);
    std::vector<int> offset(n);  // where key i went inside its run, counted from the run's start
    // Replays findInsertPosition on counts. Among the i keys placed so far, a are smaller and e
    // are equal. So positions 1..a hold smaller keys, a+1..a+e hold equal ones and the rest hold
    // larger ones. Each branch below mirrors one test there.
    for (int i = 0; i < n; ++i) {
        const int r = rank[i];
        const int a = below.countBelow(r);
        const int e = runSize[r];
        int p;
        if (i == 0) {
            p = 1;
        } else if (a + e == i) {
            p = i + 1;
        } else if (a == 0) {
            p = 1;
        } else {
            int lo = 1;
            int hi = i;
            while (lo < hi - 1) {
                const int m = (lo + hi) / 2;
                // A midpoint inside the equal run is the equal key the bisection meets, so the new
                // key lands right behind it.
                if (m > a && m <= a + e) {
                    lo = m;
                    break;
                }
                if (m <= a)
                    lo = m;
                else
                    hi = m;
            }
            p = lo + 1;
        }
        // The offset inside the run is 0 for a key placed before all e equal keys, and e for one
        // placed after all of them.
        offset[i] = std::clamp(p - 1 - a, 0, e);
        below.add(r, 1);
        ++runSize[r];
    }

    // Members of each run in insertion order, then each run unfolded: going backwards, a member
    // takes the (offset+1)-th slot still free, as the later insertions pushed it along.
    std::vector<int> runStart(d + 1, 0);
    for (int r = 0; r < d; ++r) runStart[r + 1] = runStart[r] + runSize[r];
    std::vector<int> members(n);
    std::vector<int> fill(runStart.begin(), runStart.end() - 1);
    for (int i = 0; i < n; ++i) members[fill[rank[i]]++] = i;

    // Example: keys 5, 7, 5. The second 5 finds the first placed key equal to it, so it goes to
    // the front with offset 0; key 0 also had offset 0. Going backwards, member 2 takes the first
    // free slot, 0. Member 0 then takes the first slot still free, 1. The result is 2, 0, 1, which
    // is what the literal insertion gives.
    std::vector<int> order(n);
    for (int r = 0; r < d; ++r) {
        const int size = runSize[r];
        const int base = runStart[r];
        if (size == 1) {
            order[base] = members[base];
            continue;
        }
        CountTree freeSlots(size);
        freeSlots.fillOnes();
        // A member's offset counts all earlier members of its run as present. Placing members from
        // the last one back lets each offset count only the slots that later members have not
        // taken.
        for (int j = size - 1; j >= 0; --j) {
            const int member = members[base + j];
            const int slot = freeSlots.kth(offset[member] + 1);
            order[base + slot] = member;
            freeSlots.add(slot, -1);
        }
    }
    return order;
}

// General case (keys closer than the tolerance, infinities, NaN): the insertion replayed on an
// implicit treap, so reading the m-th key and inserting at a position are both logarithmic.
class PositionTree {
  public:
    // keys_ keeps a reference, so the caller's vector must outlive the tree. Node i stands for key
    // i and starts as a lone node. The fixed seed makes the shape repeatable, and the in-order
    // sequence never depends on the priorities.
    explicit PositionTree(const std::vector<double>& keys) : keys_(keys) {
        const int n = static_cast<int>(keys.size());
        left_.assign(n, -1);
        right_.assign(n, -1);
        size_.assign(n, 1);
        priority_.resize(n);
        std::mt19937 random(12345);
        for (auto& p : priority_) p = random();
    }
    int size() const { return root_ < 0 ? 0 : size_[root_]; }
    // Requires 1 <= position <= size(); findInsertPosition only asks within that range.
    double keyAt(int position) const {  // 1-based
        int node = root_;
        while (true) {
            const int leftSize = left_[node] < 0 ? 0 : size_[left_[node]];
            if (position <= leftSize) {
                node = left_[node];
            } else if (position == leftSize + 1) {
                return keys_[node];
            } else {
                position -= leftSize + 1;
                node = right_[node];
            }
        }
    }
    // item must not be in the tree yet: it is merged in as the lone node it was built as.
    void insert(int position, int item) {  // item becomes the position-th (1-based)
        int a, b;
        split(root_, position - 1, a, b);
        root_ = merge(merge(a, item), b);
    }
    std::vector<int> inOrder() const {
        std::vector<int> out;
        out.reserve(keys_.size());
        std::vector<int> stack;
        int node = root_;
        while (node >= 0 || !stack.empty()) {
            while (node >= 0) {
                stack.push_back(node);
                node = left_[node];
            }
            node = stack.back();
            stack.pop_back();
            out.push_back(node);
            node = right_[node];
        }
        return out;
    }

  private:
    int sizeOf(int node) const { return node < 0 ? 0 : size_[node]; }
    void update(int node) { size_[node] = 1 + sizeOf(left_[node]) + sizeOf(right_[node]); }
    // Rewrites the child links in place while recursing; sizes are corrected by update on the way
    // back.
    void split(int node, int count, int& a, int& b) {  // first `count` items into a
        if (node < 0) {
            a = b = -1;
            return;
        }
        if (sizeOf(left_[node]) < count) {
            split(right_[node], count - sizeOf(left_[node]) - 1, right_[node], b);
            a = node;
        } else {
            split(left_[node], count, a, left_[node]);
            b = node;
        }
        update(node);
    }
    // All of a's items come before b's. Keeping the higher priority on top keeps the expected
    // depth logarithmic.
    int merge(int a, int b) {
        if (a < 0) return b;
        if (b < 0) return a;
        if (priority_[a] > priority_[b]) {
            right_[a] = merge(right_[a], b);
            update(a);
            return a;
        }
        left_[b] = merge(a, left_[b]);
        update(b);
        return b;
    }

    const std::vector<double>& keys_;
    std::vector<int> left_, right_, size_;
    std::vector<std::uint32_t> priority_;
    int root_ = -1;
};

std::vector<int> orderByReplay(const std::vector<double>& keys) {
    PositionTree tree(keys);
    // Each insertion costs a logarithmic bisection made of logarithmic keyAt reads.
    for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
        const int p = findInsertPosition(tree.size(), keys[i],
                                         [&](int position) { return tree.keyAt(position); });
        tree.insert(p, i);
    }
    return tree.inOrder();
}

}  // namespace

double sortKeyOfCell(std::string_view cell) {
    return numberOfText(trim(cell));
}

std::vector<int> insertionSortOrder(const std::vector<double>& keys) {
    std::vector<double> distinct(keys);
    std::sort(distinct.begin(), distinct.end());
    // unique drops only exactly equal values. Values closer than the tolerance stay distinct and
    // make keysWellSeparated return false.
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (keysWellSeparated(distinct)) return orderByEqualRuns(keys, distinct);
    return orderByReplay(keys);
}

std::vector<int> insertionSortOrderByArrays(const std::vector<double>& keys) {
    std::vector<double> sorted;
    std::vector<int> order;
    for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
        const int p = findInsertPosition(static_cast<int>(sorted.size()), keys[i],
                                         [&](int position) { return sorted[position - 1]; });
        // Quadratic overall, because every vector insert shifts the tail.
        sorted.insert(sorted.begin() + (p - 1), keys[i]);
        order.insert(order.begin() + (p - 1), i);
    }
    return order;
}

int sortListByColumn(ListStore& list, int column, bool ascending, int selectedRow) {
    int tag = 0;
    // The item value tags the selected row so it can be found again after permuteRows. A row whose
    // value is 0 gets 1 so that it has a tag at all. The first row carrying the tag after the sort
    // is returned, which may be another row sharing that value.
    if (selectedRow >= 0 && selectedRow < list.rowCount()) {
        if (list.itemValue(selectedRow) == 0) list.setItemValue(selectedRow, 1);
        tag = list.itemValue(selectedRow);
    }
    std::vector<double> keys(list.rowCount());
    for (int r = 0; r < list.rowCount(); ++r) keys[r] = sortKeyOfCell(list.cell(r, column));
    std::vector<int> order = insertionSortOrder(keys);
    // Descending is the exact reverse of ascending, so equal keys also come out in swapped order.
    if (!ascending) std::reverse(order.begin(), order.end());
    list.permuteRows(order);
    if (tag == 0) return -1;
    for (int r = 0; r < list.rowCount(); ++r)
        if (list.itemValue(r) == tag) return r;
    return -1;
}

int sortOnHeaderClick(ListStore& list, int column, std::string_view baseTitle, int selectedRow) {
    // The title is read before it is overwritten below. A title holding the down arrow sorts
    // ascending and gets the up arrow. A title with no arrow, as on a first click, sorts
    // descending.
    const bool ascending = find(list.columnTitle(column), kArrowDown) != kNotFound;
    const int rowToSelect = sortListByColumn(list, column, ascending, selectedRow);
    list.setColumnTitle(column, Text(baseTitle) + (ascending ? kArrowUp : kArrowDown));
    return rowToSelect;
}

}  // namespace korvalo::lists
