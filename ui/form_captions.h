// The forms' caption labels: left-aligned text at a designed place, kept within its width.
#pragma once

#include <QLabel>

#include "ui/form_layout.h"

namespace korvalo::ui {

inline QLabel* placeCaption(QWidget* parent, const QString& text, const char* formName, int x,
                            int y, int w, int h) {
    auto* label = placed(new QLabel(text, parent), formName, x, y, w, h);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fitCaption(label);
    return label;
}

}  // namespace korvalo::ui
