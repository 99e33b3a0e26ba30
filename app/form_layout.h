// Helpers that lay out the designed forms: every control at its given place under its form
// name, the forms' font, the picture boxes' icons and filling combo boxes with names.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QString>
#include <vector>

#include "web/text.h"

class QComboBox;
class QLabel;
class QWidget;

namespace korvalo::ui {

// Names the control by its form name (objectName and accessibleDescription) and places it.
template <typename W>
W* placed(W* control, const char* formName, int x, int y, int w, int h) {
    control->setObjectName(QString::fromUtf8(formName));
    control->setAccessibleDescription(QString::fromUtf8(formName));
    control->setGeometry(x, y, w, h);
    return control;
}

// A CJK font small enough for the captions to fit the forms' fixed control sizes.
QFont formFont();

// Tightens the letter spacing of a label whose caption is a little wider than the form gives.
void fitCaption(QLabel* label);

QPixmap refreshIcon(int size);
QPixmap openPageIcon(int size);

// Replaces the items by `names`; nothing is chosen afterwards, and an editable box keeps the
// text the user typed.
void fillCombo(QComboBox* combo, const std::vector<Text>& names);

}  // namespace korvalo::ui
