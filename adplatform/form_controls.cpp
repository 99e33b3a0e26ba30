#include "adplatform/form_controls.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace korvalo::form {

TabPage::TabPage(QWidget* tabControl, const QString& formName) : tabControl_(tabControl) {
    setObjectName(formName);
    setAccessibleName(formName);
}

void TabPage::design(QWidget* child, const QRect& rect) {
    designed_.append({child, rect});
    relayout();
}

void TabPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void TabPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    relayout();
}

void TabPage::relayout() {
    // Before the tab control lays out its pages the page has no place yet; assume the usual
    // tab bar height so hidden pages are already close to right.
    QPoint offset = parentWidget() ? mapTo(tabControl_, QPoint(0, 0)) : QPoint(0, 0);
    if (offset.isNull()) offset = QPoint(2, 24);
    for (const auto& [child, rect] : designed_) child->setGeometry(rect.translated(-offset));
}

QIcon exportIcon() {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The sheet.
    p.setPen(QPen(QColor(0x2e, 0x6b, 0x3a), 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(5, 4, 30, 38), 3, 3);
    p.fillRect(QRectF(6, 5, 28, 8), QColor(0x3d, 0x9a, 0x52));
    p.setPen(QPen(QColor(0x8a, 0xb8, 0x93), 1));
    for (int y = 20; y <= 36; y += 8) p.drawLine(QPointF(7, y), QPointF(33, y));
    for (int x = 15; x <= 25; x += 10) p.drawLine(QPointF(x, 14), QPointF(x, 40));
    // The arrow leaving the sheet.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x6f, 0xc8));
    QPainterPath arrow;
    arrow.moveTo(24, 27);
    arrow.lineTo(34, 27);
    arrow.lineTo(34, 21);
    arrow.lineTo(45, 31);
    arrow.lineTo(34, 41);
    arrow.lineTo(34, 35);
    arrow.lineTo(24, 35);
    arrow.closeSubpath();
    p.drawPath(arrow);
    p.end();
    return QIcon(pixmap);
}

}  // namespace korvalo::form
