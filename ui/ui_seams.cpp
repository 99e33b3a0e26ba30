/*
 * Supplies the real message boxes, save dialog, clipboard and browser opening behind the
 * process-wide Seams object. seams() builds it on first call and returns a mutable reference, so
 * replacing one of its members changes what every later caller gets.
 */
#include "ui/ui_seams.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace korvalo::ui {
namespace {

const QString kCaption = QStringLiteral("信息：");

void showBox(QMessageBox::Icon icon, QWidget* parent, const QString& text) {
    QMessageBox box(icon, kCaption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);  // names typed by the user are never read as markup
    box.exec();
}

Seams realSeams() {
    Seams s;
    s.message = [](QWidget* parent, const QString& text) {
        showBox(QMessageBox::Information, parent, text);
    };
    s.failure = [](QWidget* parent, const QString& text) {
        showBox(QMessageBox::Warning, parent, text);
    };
    s.askYesNo = [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::Question, kCaption, text, QMessageBox::Yes | QMessageBox::No,
                        parent);
        // No is the default button, so pressing Enter declines.
        box.setDefaultButton(QMessageBox::No);
        box.setTextFormat(Qt::PlainText);
        return box.exec() == QMessageBox::Yes;
    };
    s.saveFile = [](QWidget* parent, const SaveDialogRequest& request) {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDirectory(request.directory);
        dialog.setDefaultSuffix(request.defaultSuffix);
        dialog.setNameFilters(request.nameFilters);
        SaveDialogResult result;
        // A cancelled dialog or an empty selection returns a default SaveDialogResult; otherwise
        // the result is the first selected file and the chosen filter.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            result.path = dialog.selectedFiles().constFirst();
            result.chosenFilter = dialog.selectedNameFilter();
        }
        return result;
    };
    s.setClipboardText = [](const QString& text) { QApplication::clipboard()->setText(text); };
    s.openUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    return s;
}

}  // namespace

Seams& seams() {
    // Built once, on the first call; C++ makes this initialisation thread-safe.
    static Seams instance = realSeams();
    return instance;
}

}  // namespace korvalo::ui
