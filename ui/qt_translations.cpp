#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace korvalo::ui {

bool installQtChineseTranslations(const QString& folder) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QString from =
        folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    // Qt's own folder holds one catalogue per module; windeployqt merges those the program uses
    // into one "qt_" catalogue beside a deployed program.
    const bool loaded = translator->load(QStringLiteral("qtbase_zh_CN"), from) ||
                        translator->load(QStringLiteral("qt_zh_CN"), from);
    if (!loaded || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

}  // namespace korvalo::ui
