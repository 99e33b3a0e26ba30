/*
 * Drives `HiddenRows` from a check box and the keyword marks. `setOn` either runs `update` or
 * restores every hidden row. Marks changes, inserted rows and list resets call `schedule`, which
 * starts the single-shot `pending_` timer that runs `update`. `update` waits while `listBusy_`
 * reports true, restores all rows when some hidden row is no longer deleted, then hides the
 * deleted rows, all inside one `editRows` call. `editing_` is set around its own edits so the
 * reset handler ignores them.
 */
#include "lists/hide_deleted_switch.h"

#include <QAbstractButton>

#include "lists/check_list_view.h"
#include "lists/keyword_mark_source.h"

namespace korvalo::lists {
namespace {

// Delay before trying again while the list reports a busy job.
constexpr int kBusyRetryMs = 300;

}  // namespace

HideDeletedSwitch::HideDeletedSwitch(CheckListView* list, QAbstractButton* toggle,
                                     int keywordColumn, KeywordMarkSource* marks,
                                     std::function<bool()> listBusy)
    : QObject(list),
      list_(list),
      toggle_(toggle),
      keywordColumn_(keywordColumn),
      marks_(marks),
      listBusy_(std::move(listBusy)),
      caption_(toggle->text()) {
    pending_.setSingleShot(true);
    connect(&pending_, &QTimer::timeout, this, &HideDeletedSwitch::update);
    connect(toggle, &QAbstractButton::toggled, this, &HideDeletedSwitch::setOn);
    if (marks)
        connect(marks, &KeywordMarkSource::marksChanged, this, [this] {
            if (on_) schedule();
        });
    CheckListModel* model = list->listModel();
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (on_) schedule();
    });
    // "清空" (and a new regional run) empties the list: what was hidden goes with it.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // Only a reset that leaves the list empty while rows are hidden counts as clearing; the
        // stash is then dropped, not put back.
        if (!editing_ && hidden_.active() && list_->listModel()->store().rowCount() == 0) {
            hidden_.forget();
            showCount();
            if (on_) schedule();
        }
    });
    if (toggle->isChecked()) setOn(true);
}

bool HideDeletedSwitch::isDeleted(const ListStore& store, int row) const {
    // Without a mark source no row counts as deleted, so nothing is hidden.
    if (!marks_) return false;
    const KeywordState* state = marks_->stateOf(store.cell(row, keywordColumn_));
    return state && state->status == KeywordStatus::Deleted;
}

void HideDeletedSwitch::schedule(int ms) {
    // A running timer is not restarted by further delayed requests, so bursts of signals give one
    // update; a zero delay always restarts it to run on the next event-loop turn.
    if (!pending_.isActive() || ms == 0) pending_.start(ms);
}

void HideDeletedSwitch::setOn(bool on) {
    on_ = on;
    if (on) {
        update();
        return;
    }
    pending_.stop();
    if (!hidden_.active()) return;
    editing_ = true;
    list_->editRows(CheckListModel::EditScope::Rows,
                    [this](ListStore& store) { hidden_.restore(store); });
    editing_ = false;
    showCount();
}

void HideDeletedSwitch::showCount() {
    if (!toggle_) return;
    const int hidden = on_ ? hidden_.hiddenCount() : 0;
    toggle_->setText(hidden > 0 ? caption_ + QStringLiteral("（已隐藏%1个）").arg(hidden)
                                : caption_);
}

void HideDeletedSwitch::update() {
    if (!on_) return;
    if (listBusy_ && listBusy_()) {
        schedule(kBusyRetryMs);
        return;
    }
    const auto deleted = [this](const ListStore& store, int row) { return isDeleted(store, row); };
    const auto notDeleted = [this](const ListStore& store, int row) {
        return !isDeleted(store, row);
    };
    // Rows come back only when the book no longer holds one of them as deleted.
    const bool bringBack = hidden_.active() && hidden_.anyHiddenRow(notDeleted);
    // The first update always hides, which also numbers the list. Bringing rows back is done as
    // restore-everything-then-hide, so rows still deleted return to the stash with their places
    // recorded afresh.
    bool anyToHide = !hidden_.active() || bringBack;
    if (!anyToHide) {
        // When nothing is to change, `editRows` is skipped entirely and only the caption is
        // refreshed.
        const ListStore& store = list_->listModel()->store();
        for (int r = 0; r < store.rowCount() && !anyToHide; ++r) anyToHide = deleted(store, r);
    }
    if (!anyToHide) {
        showCount();
        return;
    }
    editing_ = true;
    list_->editRows(CheckListModel::EditScope::Rows, [&](ListStore& store) {
        if (bringBack) hidden_.restore(store);
        hidden_.hide(store, deleted);
    });
    editing_ = false;
    showCount();
}

HideDeletedSwitch* attachHideDeletedSwitch(CheckListView* list, QAbstractButton* toggle,
                                           int keywordColumn, KeywordMarkSource* marks,
                                           std::function<bool()> listBusy) {
    // The switch is parented to the list, which owns and deletes it.
    return new HideDeletedSwitch(list, toggle, keywordColumn, marks, std::move(listBusy));
}

}  // namespace korvalo::lists
