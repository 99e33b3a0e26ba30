// Qt's own dialogs speak Chinese once the translations are installed; a folder without them
// changes nothing.
#include "ui/qt_translations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTranslator>

namespace korvalo::ui {
namespace {

// Reads the four standard buttons of a fresh message box and drops the "&" shortcut markers. The
// labels reflect whichever translators are installed when the box is built.
QStringList buttonTexts() {
    QMessageBox box(QMessageBox::Question, QStringLiteral("信息："), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    QStringList texts;
    for (auto button : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel})
        texts << box.button(button)->text().remove(QLatin1Char('&'));
    return texts;
}

// Order matters. English is checked first, then an empty folder must install nothing, then the
// default location must give Chinese. Last, all translators are removed to restore English before
// the deployed layout is tried.
TEST(QtTranslations, MessageBoxButtonsReadChineseAndAMissingFileChangesNothing) {
    const QStringList english = buttonTexts();
    ASSERT_EQ(english, (QStringList{"Yes", "No", "OK", "Cancel"}));

    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    EXPECT_FALSE(installQtChineseTranslations(empty.path()));
    EXPECT_EQ(buttonTexts(), english);

    ASSERT_TRUE(installQtChineseTranslations()) << "qt6-translations-l10n not installed?";
    const QStringList chinese = buttonTexts();
    EXPECT_TRUE(chinese[0].startsWith(QStringLiteral("是"))) << chinese[0].toStdString();
    EXPECT_TRUE(chinese[1].startsWith(QStringLiteral("否"))) << chinese[1].toStdString();
    EXPECT_TRUE(chinese[2].startsWith(QStringLiteral("确定"))) << chinese[2].toStdString();
    EXPECT_TRUE(chinese[3].startsWith(QStringLiteral("取消"))) << chinese[3].toStdString();
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral("另存为"));

    // A deployed program's folder holds only the catalogue windeployqt merged ("qt_zh_CN").
    for (QTranslator* installed : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    ASSERT_EQ(buttonTexts(), english);
    QTemporaryDir deployed;
    // The qtbase catalogue is copied under the name qt_zh_CN.qm into a fresh folder, so installing
    // from that folder must accept that file name alone.
    ASSERT_TRUE(QFile::copy(
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm"),
        deployed.filePath(QStringLiteral("qt_zh_CN.qm"))));
    ASSERT_TRUE(installQtChineseTranslations(deployed.path()));
    EXPECT_TRUE(buttonTexts()[2].startsWith(QStringLiteral("确定")));
}

}  // namespace
}  // namespace korvalo::ui
