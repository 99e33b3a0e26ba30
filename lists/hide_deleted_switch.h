// The switch "隐藏已删除关键词" of a result list: while it is on, rows whose keyword the book
// holds as deleted (and not placed again) are taken out of the list and kept aside
// (HiddenRows); turning it off puts them back in their places. The rows follow the book:
// a keyword deleted or placed again while the switch is on hides or shows its rows at once,
// and rows a job adds are hidden as they come.
//
// A job that writes into rows it appended earlier (the batch query fills a row in two steps)
// must not lose them: while `listBusy` says such a job runs, no row is taken out; hiding
// catches up when it ends. Putting rows back is always safe. While rows are hidden the check
// box's caption says how many.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

#include "lists/hidden_rows.h"

class QAbstractButton;

namespace korvalo::lists {

class CheckListView;
class KeywordMarkSource;

class HideDeletedSwitch : public QObject {
    Q_OBJECT

  public:
    // Belongs to the list. `toggle` is the check box; `listBusy` may be empty.
    HideDeletedSwitch(CheckListView* list, QAbstractButton* toggle, int keywordColumn,
                      KeywordMarkSource* marks, std::function<bool()> listBusy = {});

    int hiddenCount() const { return hidden_.hiddenCount(); }

  private:
    bool isDeleted(const ListStore& store, int row) const;
    void setOn(bool on);
    void update();  // hides what should be hidden and brings back what should not
    void schedule(int ms = 0);
    // The caption says how many rows are hidden while any are ("…（已隐藏3个）").
    void showCount();

    CheckListView* list_;
    QPointer<QAbstractButton> toggle_;
    int keywordColumn_;
    QPointer<KeywordMarkSource> marks_;
    std::function<bool()> listBusy_;
    HiddenRows hidden_;
    QString caption_;
    bool on_ = false;
    bool editing_ = false;  // our own model resets are not the user clearing the list
    QTimer pending_;
};

// The switch as a check box with its caption, wired to the list (one call).
HideDeletedSwitch* attachHideDeletedSwitch(CheckListView* list, QAbstractButton* toggle,
                                           int keywordColumn, KeywordMarkSource* marks,
                                           std::function<bool()> listBusy = {});

}  // namespace korvalo::lists
