/*
 * Paints book marks into the keyword cells of a list view. stateAt looks up the KeywordState of a
 * cell through the shared KeywordMarkSource, and paint, sizeHint and helpEvent all start from it,
 * falling back to the plain delegate when it gives null. paint draws the cell background, then the
 * keyword in a narrowed rectangle, then the badges at the right edge. attachKeywordMarks installs
 * the delegate on one column and repaints the view's viewport on each marksChanged.
 */
#include "lists/keyword_marks.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "lists/check_list_model.h"
#include "ui/qt_text.h"

namespace korvalo::lists {
namespace {

struct Badge {
    QString text;
    QColor colour;
};

// At most two badges: the status gives 投 or 删 (never both, since they are exclusive branches), and
// the good flag adds 优 after it; a state with neither gives no badges.
std::vector<Badge> badgesOf(const KeywordState& state) {
    std::vector<Badge> badges;
    if (state.status == KeywordStatus::Placed)
        badges.push_back({QStringLiteral("投"), QColor(0x2e, 0x8b, 0x57)});
    else if (state.status == KeywordStatus::Deleted)
        badges.push_back({QStringLiteral("删"), QColor(0xc0, 0x39, 0x2b)});
    if (state.good) badges.push_back({QStringLiteral("优"), QColor(0xd9, 0x8c, 0x00)});
    return badges;
}

// Square badges four pixels shorter than the cell, but never under 12: a 20 px row gives 16, a 14
// px row gives 12.
int badgeSide(const QRect& cell) {
    return std::max(12, cell.height() - 4);
}

}  // namespace

KeywordMarkDelegate::KeywordMarkDelegate(KeywordMarkSource* source, QObject* parent)
    : QStyledItemDelegate(parent), source_(source) {}

const KeywordState* KeywordMarkDelegate::stateAt(const QModelIndex& index) const {
    // Returns null when the source object is gone or its index is empty, so an unmarked book skips
    // every lookup and conversion.
    if (!source_ || !index.isValid() || source_->index().empty()) return nullptr;
    // The list's own bytes where it has them: no conversion per painted cell.
    if (const auto* model = qobject_cast<const CheckListModel*>(index.model()))
        return source_->stateOf(model->store().cell(index.row(), index.column()));
    return source_->stateOf(toText(index.data(Qt::DisplayRole).toString()));
}

QString KeywordMarkDelegate::describe(const QModelIndex& index) const {
    const KeywordState* state = stateAt(index);
    if (!state) return {};
    return index.data(Qt::DisplayRole).toString() + QLatin1Char('\n') + keywordStateText(*state);
}

void KeywordMarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const KeywordState* state = stateAt(index);
    if (!state) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const std::vector<Badge> badges = badgesOf(*state);
    const int side = badgeSide(option.rect);
    // Each badge takes its side plus a 2 px gap, with 2 px more at the right edge: two badges of
    // side 16 give 2 × 18 + 2 = 38 px.
    const int badgesWidth = static_cast<int>(badges.size()) * (side + 2) + 2;

    // The cell's background across its whole width, the keyword left of the badges.
    QStyleOptionViewItem whole(option);
    // The background is drawn over the full width with the text cleared, so the keyword is not
    // drawn twice; with no widget there is no style and no background.
    initStyleOption(&whole, index);
    whole.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : nullptr;
    if (style) style->drawControl(QStyle::CE_ItemViewItem, &whole, painter, widget);

    QStyleOptionViewItem text(option);
    // Ending the text rectangle before the badges keeps a long keyword from running under them.
    text.rect.setRight(option.rect.right() - badgesWidth);
    if (state->status == KeywordStatus::Deleted) {
        text.font.setStrikeOut(true);
        text.palette.setColor(QPalette::Text, QColor(0x80, 0x80, 0x80));
    }
    QStyledItemDelegate::paint(painter, text, index);

    // Saved and restored so the pen, brush and font set here do not carry over to the next cell
    // drawn by the same painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QFont font = option.font;
    // Badge letters four pixels smaller than the badge, at least 9: side 16 gives 12 px.
    font.setPixelSize(std::max(9, side - 4));
    font.setBold(true);
    painter->setFont(font);
    int x = option.rect.right() - badgesWidth + 2;
    const int y = option.rect.top() + (option.rect.height() - side) / 2;
    for (const Badge& badge : badges) {
        const QRect box(x, y, side, side);
        painter->setPen(Qt::NoPen);
        painter->setBrush(badge.colour);
        painter->drawRoundedRect(box, 3, 3);
        painter->setPen(Qt::white);
        painter->drawText(box, Qt::AlignCenter, badge.text);
        x += side + 2;
    }
    painter->restore();
}

QSize KeywordMarkDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Widens by side plus gap per badge.
    if (const KeywordState* state = stateAt(index))
        size.rwidth() += static_cast<int>(badgesOf(*state).size()) * (badgeSide(option.rect) + 2);
    return size;
}

bool KeywordMarkDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event && event->type() == QEvent::ToolTip) {
        const QString text = describe(index);
        if (!text.isEmpty()) {
            // Passing the cell rectangle keeps the tooltip only while the pointer stays in this
            // cell; returning true keeps the base class from showing its own tooltip.
            QToolTip::showText(event->globalPos(), text, view, option.rect);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QString keywordStateText(const KeywordState& state) {
    QStringList lines;
    const QString since = toQString(state.since);
    if (state.status == KeywordStatus::Placed)
        lines << (since.isEmpty() ? QStringLiteral("已投放（正常）")
                                  : QStringLiteral("已投放（正常），自%1起").arg(since));
    else if (state.status == KeywordStatus::Deleted)
        lines << (since.isEmpty() ? QStringLiteral("已删除")
                                  : QStringLiteral("已删除，删除于%1").arg(since));
    if (state.good) lines << QStringLiteral("优质关键词");
    return lines.join(QLatin1Char('\n'));
}

KeywordMarkDelegate* attachKeywordMarks(QAbstractItemView* view, int keywordColumn,
                                        KeywordMarkSource* source) {
    auto* delegate = new KeywordMarkDelegate(source, view);
    view->setItemDelegateForColumn(keywordColumn, delegate);
    // The view is the connection's context, so the connection ends with the view.
    QObject::connect(source, &KeywordMarkSource::marksChanged, view,
                     [view] { view->viewport()->update(); });
    return delegate;
}

}  // namespace korvalo::lists
