// The program's widget style: the platform's own, with the two pictures it would otherwise read
// from image files drawn instead. Reading the first picture loads every image format plugin,
// a few milliseconds of each start before the main window can show.
#pragma once

#include <QProxyStyle>

namespace korvalo::ui {

class FormStyle : public QProxyStyle {
  public:
    // The menu bar's overflow arrow, asked for when the menu bar is made.
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    // The group box frame, painted the way the style's own picture of it looks.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace korvalo::ui
