// Small helpers that place a designed form's controls: each control keeps its form name as
// objectName and accessibleDescription and sits at its designed place and size.
#pragma once

#include <QColor>
#include <QIcon>
#include <QRect>
#include <QString>
#include <QWidget>

namespace korvalo::form {

// Names and places a control created as a child of `parent`.
template <class Control>
Control* place(QWidget* parent, const char* formName, const QRect& rect) {
    auto* control = new Control(parent);
    control->setObjectName(QString::fromUtf8(formName));
    control->setAccessibleDescription(QString::fromUtf8(formName));
    control->setGeometry(rect);
    return control;
}

// A tab page whose controls are placed relative to the tab control itself (as the form
// designs them), not to the page area below the tab bar. The page moves its children by the
// page's own offset whenever it is laid out.
class TabPage : public QWidget {
  public:
    TabPage(QWidget* tabControl, const QString& formName);

    // Registers a direct child with its designed rectangle (tab-control coordinates).
    void design(QWidget* child, const QRect& rect);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void relayout();

    QWidget* tabControl_;
    QList<QPair<QWidget*, QRect>> designed_;
};

// The icon of the export picture buttons: a small sheet with a grid and an arrow.
QIcon exportIcon();

}  // namespace korvalo::form
