#include "ui/form_layout.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QShowEvent>

#include "ui/qt_text.h"

namespace korvalo::ui {

TabPage::TabPage(QWidget* tabControl, const QString& formName) : tabControl_(tabControl) {
    setObjectName(formName);
    setAccessibleName(formName);
}

void TabPage::design(QWidget* child, const QRect& rect) {
    designed_.append({child, rect});
    relayout();
}

void TabPage::takePlace(QWidget* designed, QWidget* by) {
    for (auto& entry : designed_)
        if (entry.first == designed) entry.first = by;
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

QFont formFont() {
    // Only the installed ones are named: a family the system lacks sends every first use of
    // the font through the font configuration's fallback search, about 6 ms of the start.
    static const QStringList families = [] {
        const QStringList preferred = {
            QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"),
            QStringLiteral("Noto Sans CJK SC"), QStringLiteral("SimSun")};
        const QStringList installed = QFontDatabase::families();
        QStringList present;
        for (const QString& family : preferred)
            if (installed.contains(family, Qt::CaseInsensitive)) present.append(family);
        return present.isEmpty() ? preferred : present;
    }();
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(12);
    return font;
}

void fitCaption(QLabel* label) {
    QFont font = label->font();
    for (qreal spacing = -0.5; spacing >= -1.5; spacing -= 0.5) {
        if (QFontMetrics(font).horizontalAdvance(label->text()) <= label->width()) break;
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    }
    label->setFont(font);
}

QPixmap refreshIcon(int size) {
    // A circular arrow, drawn rather than taken from the icon theme: looking the theme up cost
    // about 5 ms of every start, and the drawn arrow looks the same on every system.
    QPixmap drawn(size, size);
    drawn.fill(Qt::transparent);
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x2e, 0x7d, 0x32), size / 8.0, Qt::SolidLine, Qt::RoundCap));
    const QRectF ring(size * 0.2, size * 0.2, size * 0.6, size * 0.6);
    p.drawArc(ring, 60 * 16, 280 * 16);
    QPainterPath head;
    head.moveTo(size * 0.62, size * 0.08);
    head.lineTo(size * 0.80, size * 0.26);
    head.lineTo(size * 0.56, size * 0.32);
    head.closeSubpath();
    p.fillPath(head, QColor(0x2e, 0x7d, 0x32));
    return drawn;
}

QPixmap openPageIcon(int size) {
    // A page with an arrow leaving it: "open in the browser".
    QPixmap icon(size, size);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0x15, 0x65, 0xc0);
    p.setPen(QPen(blue, 1.6));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(2.5, 5.5, size - 9.0, size - 9.0), 2, 2);
    p.setPen(QPen(blue, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal tip = size - 3.0;
    p.drawLine(QPointF(size * 0.42, size * 0.58), QPointF(tip, 3.0));
    p.drawLine(QPointF(tip - 7.0, 3.0), QPointF(tip, 3.0));
    p.drawLine(QPointF(tip, 3.0), QPointF(tip, 10.0));
    return icon;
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

void fillCombo(QComboBox* combo, const std::vector<Text>& names) {
    const QString typed = combo->currentText();
    QStringList items;
    items.reserve(static_cast<qsizetype>(names.size()));
    for (const Text& name : names) items << toQString(name);
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(-1);
    if (combo->isEditable()) combo->setEditText(typed);
}

}  // namespace korvalo::ui
