// Helpers that lay out the designed forms: every control at its given place under its form
// name, tab pages placed as the forms design them, the forms' font, the picture boxes' icons
// and filling combo boxes with names.
#pragma once

#include <QFont>
#include <QIcon>
#include <QList>
#include <QPair>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

#include "text/text.h"

class QComboBox;
class QLabel;

namespace korvalo::ui {

// Names the control by its form name (objectName and accessibleDescription) and places it.
template <typename W>
W* placed(W* control, const char* formName, int x, int y, int w, int h) {
    control->setObjectName(QString::fromUtf8(formName));
    control->setAccessibleDescription(QString::fromUtf8(formName));
    control->setGeometry(x, y, w, h);
    return control;
}

// Creates a control as a child of `parent`, names it by its form name and places it.
template <class Control>
Control* place(QWidget* parent, const char* formName, const QRect& rect) {
    return placed(new Control(parent), formName, rect.x(), rect.y(), rect.width(), rect.height());
}

// A tab page whose controls are placed relative to the tab control itself (as the form
// designs them), not to the page area below the tab bar. The page moves its children by the
// page's own offset whenever it is laid out.
class TabPage : public QWidget {
  public:
    TabPage(QWidget* tabControl, const QString& formName);

    // Registers a direct child with its designed rectangle (tab-control coordinates).
    void design(QWidget* child, const QRect& rect);
    // `by` (a direct child) takes the designed place of `designed`, which the page no longer
    // places (it has moved into `by`, e.g. into a splitter beside another pane).
    void takePlace(QWidget* designed, QWidget* by);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void relayout();

    QWidget* tabControl_;
    QList<QPair<QWidget*, QRect>> designed_;
};

// A CJK font small enough for the captions to fit the forms' fixed control sizes.
QFont formFont();

// Tightens the letter spacing of a label whose caption is a little wider than the form gives.
void fitCaption(QLabel* label);

QPixmap refreshIcon(int size);
QPixmap openPageIcon(int size);
// The export picture buttons: a small sheet with a grid and an arrow.
QIcon exportIcon();

// Replaces the items by `names`; nothing is chosen afterwards, and an editable box keeps the
// text the user typed.
void fillCombo(QComboBox* combo, const std::vector<Text>& names);

}  // namespace korvalo::ui
