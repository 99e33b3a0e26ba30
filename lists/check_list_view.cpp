/*
 * Shows a CheckListModel in a table widget and lets callers on any thread reach it. Most accessors
 * wrap their model work in onGuiThread, while the Now helpers run on the calling thread and are
 * used from inside such work. Column widths live in the store and are pushed to the header by
 * applyColumnWidths, and header resizes are written back unless that push is running. Row edits
 * that reset the model keep the selection and scroll position, and appends from a worker go in
 * time-sliced portions through calls_.
 */
#include "lists/check_list_view.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <algorithm>

namespace korvalo::lists {

CheckListView::CheckListView(std::vector<ColumnSpec> columns, QWidget* parent)
    : QTableView(parent), model_(new CheckListModel(std::move(columns), this)) {
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setWordWrap(false);
    setShowGrid(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Fixed row heights keep scrolling through 100,000 rows cheap: nothing is measured.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setContextMenuPolicy(Qt::CustomContextMenu);

    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CheckListView::headerClicked);
    // rightClicked is raised on every request with the global position; the popup follows only
    // when a context menu has been set.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QPoint global = viewport()->mapToGlobal(pos);
        emit rightClicked(global);
        if (contextMenu_) contextMenu_->popup(global);
    });
    // The model's userCheckChanged is forwarded as the view's own signal.
    connect(model_, &CheckListModel::userCheckChanged, this, &CheckListView::userCheckChanged);
    // A reset rebuilds the header's sections; the widths (and hidden columns) live in the store.
    connect(model_, &QAbstractItemModel::modelReset, this, &CheckListView::applyColumnWidths);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int size) {
                // Only a resize to a nonzero width is stored, and resizes made while
                // applyColumnWidths runs are ignored through applyingWidths_.
                if (!applyingWidths_ && size > 0) model_->setColumnWidth(column, size);
            });
    applyColumnWidths();
}

CheckListView::~CheckListView() {
    // Release any caller still waiting; its call will not run.
    calls_.close();
}

void CheckListView::applyColumnWidths() {
    applyingWidths_ = true;
    const ListStore& store = model_->store();
    for (int c = 0; c < store.columnCount(); ++c) {
        const int width = store.columnWidth(c);
        // A stored width of 0 hides the column; any other width shows it at that size.
        setColumnHidden(c, width == 0);
        if (width > 0) QTableView::setColumnWidth(c, width);
    }
    applyingWidths_ = false;
}

int CheckListView::rowCount() {
    // Accessors like this one run their work inside onGuiThread and return the lambda's result.
    return onGuiThread([&] { return model_->store().rowCount(); });
}

int CheckListView::columnCount() {
    return onGuiThread([&] { return model_->store().columnCount(); });
}

Text CheckListView::columnTitle(int column) {
    return onGuiThread([&] { return model_->store().columnTitle(column); });
}

void CheckListView::setColumnTitle(int column, const Text& title) {
    onGuiThread([&] { model_->setColumnTitle(column, title); });
}

int CheckListView::listColumnWidth(int column) {
    return onGuiThread([&] { return model_->store().columnWidth(column); });
}

void CheckListView::setListColumnWidth(int column, int width) {
    onGuiThread([&] {
        // Out-of-range columns are ignored. After storing, the header is updated at once, since
        // the model raises nothing for widths.
        if (column < 0 || column >= model_->store().columnCount()) return;
        model_->setColumnWidth(column, width);
        applyColumnWidths();
    });
}

RowId CheckListView::appendRow(const std::vector<Text>& cells) {
    return onGuiThread([&] { return model_->appendRow(cells); });
}

std::vector<RowId> CheckListView::appendRows(const std::vector<std::vector<Text>>& rows) {
    // On the window thread, the rows go in as one insertion.
    if (QThread::currentThread() == thread()) return model_->appendRows(rows);
    // From a worker the rows go in portions sized to a few milliseconds of the window
    // thread, which returns to its events between them: a job handing over tens of thousands
    // of rows never freezes the window. The worker waits for the last portion, so its later
    // calls still see every row.
    constexpr qint64 kSliceNs = 4'000'000;
    std::vector<RowId> ids;
    ids.reserve(rows.size());
    std::size_t next = 0;
    while (next < rows.size()) {
        const std::size_t before = next;
        calls_.runAndWait([&] {
            QElapsedTimer timer;
            timer.start();
            // The first portion of each call is 32 rows; later ones are sized from the measured
            // time.
            std::size_t portion = 32;
            while (next < rows.size()) {
                const std::size_t to = std::min(rows.size(), next + portion);
                const std::vector<RowId> part = model_->appendRows(rows, next, to);
                ids.insert(ids.end(), part.begin(), part.end());
                // done counts rows added since this call began, so the rate covers the whole slice
                // so far.
                const std::size_t done = to - before;
                next = to;
                const qint64 spent = timer.nsecsElapsed();
                if (spent >= kSliceNs) break;
                // The next portion fills what is left of the slice at the rate seen so far.
                const double perRow = static_cast<double>(spent) / static_cast<double>(done);
                // For example, 32 rows in 1 ms give 31,250 ns a row, so the next portion is 3 ms /
                // 31,250 ns = 96 rows. A portion is never fewer than 16 rows, and the floor of 1
                // ns a row keeps a zero reading from dividing by zero.
                portion = std::max<std::size_t>(
                    16, static_cast<std::size_t>(static_cast<double>(kSliceNs - spent) /
                                                 std::max(perRow, 1.0)));
            }
        });
        if (next == before) break;  // the list is closing: the call did not run
    }
    // Rows added before a close are returned, so there can be fewer ids than rows.
    return ids;
}

RowId CheckListView::rowId(int row) {
    return onGuiThread([&] { return model_->store().rowId(row); });
}

int CheckListView::rowOfId(RowId id) {
    return onGuiThread([&] { return model_->store().rowOfId(id); });
}

Text CheckListView::cellText(int row, int column) {
    return onGuiThread([&] { return model_->store().cellText(row, column); });
}

void CheckListView::setCellText(int row, int column, const Text& text) {
    onGuiThread([&] { model_->setCellText(row, column, text); });
}

Text CheckListView::cellTextById(RowId id, int column) {
    return onGuiThread([&] {
        const ListStore& store = model_->store();
        return store.cellText(store.rowOfId(id), column);
    });
}

bool CheckListView::setCellTextById(RowId id, int column, const Text& text) {
    return onGuiThread([&] {
        const int row = model_->store().rowOfId(id);
        // An unknown id changes nothing and gives false.
        if (row < 0) return false;
        model_->setCellText(row, column, text);
        return true;
    });
}

bool CheckListView::setCellsById(RowId id, int firstColumn, const std::vector<Text>& texts) {
    return onGuiThread([&] {
        const int row = model_->store().rowOfId(id);
        if (row < 0) return false;
        model_->setCells(row, firstColumn, texts);
        return true;
    });
}

int CheckListView::checkState(int row) {
    return onGuiThread([&] { return model_->store().checkState(row); });
}

void CheckListView::setCheckState(int row, int state) {
    onGuiThread([&] { model_->setCheckState(row, state); });
}

int CheckListView::itemValue(int row) {
    return onGuiThread([&] { return model_->store().itemValue(row); });
}

void CheckListView::setItemValue(int row, int value) {
    onGuiThread([&] { model_->setItemValue(row, value); });
}

int CheckListView::cellImage(int row, int column) {
    return onGuiThread([&] { return model_->store().cellImage(row, column); });
}

void CheckListView::setCellImage(int row, int column, int image) {
    onGuiThread([&] { model_->setCellImage(row, column, image); });
}

// Runs on the calling thread and is called here only from inside onGuiThread work; -1 means
// nothing is selected.
int CheckListView::selectedRowNow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void CheckListView::selectRowNow(int row) {
    // A row outside the list clears the selection instead.
    if (row < 0 || row >= model_->store().rowCount()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = model_->index(row, 0);
    // Selects the whole row and makes it current, so keyboard moves continue from it.
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int CheckListView::selectedRow() {
    return onGuiThread([&] { return selectedRowNow(); });
}

void CheckListView::setSelectedRow(int row) {
    onGuiThread([&] { selectRowNow(row); });
}

void CheckListView::scrollToRow(int row) {
    onGuiThread([&] {
        if (row >= 0 && row < model_->store().rowCount()) scrollTo(model_->index(row, 0));
    });
}

void CheckListView::deleteRow(int row) {
    onGuiThread([&] { model_->removeRow(row); });
}

bool CheckListView::deleteRowById(RowId id) {
    // True only when exactly one row was removed.
    return deleteRowsById({id}) == 1;
}

int CheckListView::deleteRowsById(const std::vector<RowId>& ids) {
    // Deleting by id goes through editRows, so the selection and scroll position survive the
    // reset.
    int removed = 0;
    editRows(CheckListModel::EditScope::Rows,
             [&](ListStore& store) { removed = store.removeRows(ids); });
    return removed;
}

void CheckListView::deleteAllRows() {
    onGuiThread([&] { model_->clearRows(); });
}

void CheckListView::editRows(CheckListModel::EditScope scope,
                             const std::function<void(ListStore&)>& work) {
    onGuiThread([&] {
        // Edits that keep the rows in place need no selection or scroll restore.
        if (scope != CheckListModel::EditScope::Rows) {
            model_->editStore(scope, work);
            return;
        }
        // A reset drops the selection and may move the scroll bar. The selected row is remembered
        // by id and the scroll value by number, and both are restored afterwards; a selected row
        // that the edit removed stays unselected.
        const RowId selected = model_->store().rowId(selectedRowNow());
        const int scroll = verticalScrollBar()->value();
        model_->editStore(scope, work);
        verticalScrollBar()->setValue(scroll);
        if (selected != kNoRowId) {
            const int row = model_->store().rowOfId(selected);
            if (row >= 0) selectRowNow(row);
        }
    });
}

void CheckListView::readRows(const std::function<void(const ListStore&)>& work) {
    onGuiThread([&] { work(model_->store()); });
}

void CheckListView::keyPressEvent(QKeyEvent* event) {
    // The space key ticks the current row's box, whichever cell of the row is current.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        const QModelIndex current = currentIndex();
        if (current.isValid()) {
            const QModelIndex box = model_->index(current.row(), 0);
            const int state = model_->store().checkState(current.row());
            model_->setData(box, state == 1 ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        // Space is consumed even when no cell is current, so the base view never handles it.
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace korvalo::lists
