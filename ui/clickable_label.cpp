/*
 * Accepts left-button presses and emits leftPressed; other buttons get QLabel's usual handling.
 */
#include "ui/clickable_label.h"

#include <QMouseEvent>

namespace korvalo::ui {

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit leftPressed();
        return;
    }
    QLabel::mousePressEvent(event);
}

}  // namespace korvalo::ui
