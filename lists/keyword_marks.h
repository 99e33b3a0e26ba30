// Book marks in the keyword cell of a result list: a small badge per state (投 placed,
// 删 deleted, 优 good), the keyword of a deleted record struck through, and a tooltip that says
// which state and since when. Only the painting changes: the cells, the columns, the copied
// text and the export stay exactly as they are.
//
// One call marks a list (any view over a CheckListModel, or any model whose display text is
// the keyword):
//   attachKeywordMarks(list, 1, marks);
#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

#include "lists/keyword_mark_source.h"

class QAbstractItemView;

namespace korvalo::lists {

class KeywordMarkDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    KeywordMarkDelegate(KeywordMarkSource* source, QObject* parent);

    // The book's word on the keyword of this cell; null when it says nothing.
    const KeywordState* stateAt(const QModelIndex& index) const;
    // The tooltip text of a marked cell (the keyword, then one line per state).
    QString describe(const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  private:
    QPointer<KeywordMarkSource> source_;
};

// Marks column `keywordColumn` of `view` against `source`; repaints when the marks change.
// The delegate belongs to the view.
KeywordMarkDelegate* attachKeywordMarks(QAbstractItemView* view, int keywordColumn,
                                        KeywordMarkSource* source);

// The state lines of a tooltip ("已投放（正常），自 … 起", "已删除，删除于 …", "优质关键词").
QString keywordStateText(const KeywordState& state);

}  // namespace korvalo::lists
