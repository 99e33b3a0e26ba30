// Text <-> QString at the window boundary, through the code-page layer.
#pragma once

#include <QString>

#include "text/code_page.h"

namespace korvalo {

inline QString toQString(const Text& text) {
    return QString::fromStdString(gbkToUtf8(text));
}
inline Text toText(const QString& text) {
    return utf8ToGbk(text.toStdString());
}

// Multi-line edit boxes hold "\n" line ends; the records and the Parts' line rules use CR LF.
inline Text toCrLfText(const QString& editText) {
    QString text = editText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return toText(text);
}
inline QString toEditText(const Text& crLfText) {
    QString text = toQString(crLfText);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

}  // namespace korvalo
