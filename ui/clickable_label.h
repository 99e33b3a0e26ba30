// A picture box: a label that reports a press of the left mouse button.
#pragma once

#include <QLabel>

namespace korvalo::ui {

class ClickableLabel : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

  signals:
    void leftPressed();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace korvalo::ui
