#include "ui/form_style.h"

#include <QGroupBox>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>

namespace korvalo::ui {
namespace {

// "»": two chevrons pointing right, in the text colour of the style's palette.
QIcon overflowArrow(const QColor& colour) {
    QPixmap arrow(16, 16);
    arrow.fill(Qt::transparent);
    QPainter p(&arrow);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (qreal x : {4.5, 9.0}) p.drawPolyline(QPolygonF({{x, 4.5}, {x + 3.5, 8.0}, {x, 11.5}}));
    return QIcon(arrow);
}

}  // namespace

void FormStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                              QPainter* painter, const QWidget* widget) const {
    if (element != PE_FrameGroupBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Below the title, as the style places it: a faint rounded outline over an almost clear
    // fill, with a touch of shade inside the top edge.
    constexpr int kTopMargin = 3;
    const auto* box = qobject_cast<const QGroupBox*>(widget);
    const int top =
        box != nullptr && !box->isCheckable() && box->title().isEmpty()
            ? kTopMargin
            : qMax(pixelMetric(PM_ExclusiveIndicatorHeight), option->fontMetrics.height()) +
                  kTopMargin;
    const QRectF frame = QRectF(option->rect.adjusted(0, top, 0, 0)).adjusted(1.5, 1.5, -1.5, -1.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(117, 117, 117, 50), 1.0));
    painter->setBrush(QColor(0, 0, 0, 3));
    painter->drawRoundedRect(frame, 2.0, 2.0);
    painter->setPen(QPen(QColor(0, 0, 0, 7), 1.0));
    painter->drawLine(QPointF(frame.left() + 2.0, frame.top() + 1.0),
                      QPointF(frame.right() - 2.0, frame.top() + 1.0));
    painter->restore();
}

QIcon FormStyle::standardIcon(StandardPixmap which, const QStyleOption* option,
                              const QWidget* widget) const {
    if (which == SP_ToolBarHorizontalExtensionButton)
        return overflowArrow(standardPalette().color(QPalette::WindowText));
    return QProxyStyle::standardIcon(which, option, widget);
}

}  // namespace korvalo::ui
