// Text <-> QString at the window boundary, through the code-page layer.
#pragma once

#include <QString>

#include "web/code_page.h"

namespace korvalo {

inline QString toQString(const Text& text) { return QString::fromStdString(gbkToUtf8(text)); }
inline Text toText(const QString& text) { return utf8ToGbk(text.toStdString()); }

}  // namespace korvalo
