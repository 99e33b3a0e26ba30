// The platform services a handler may call that would block or leave the process: message
// boxes, the yes/no question, the save dialog, the clipboard and opening a URL. Windows call
// them through ui::seams(); tests replace the functions so no modal box ever blocks a run.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace korvalo::ui {

struct SaveDialogRequest {
    QString directory;        // where the dialog starts
    QString defaultSuffix;    // appended when the user types none, e.g. "xls"
    QStringList nameFilters;  // file-type choices, first one selected
};

struct SaveDialogResult {
    QString path;          // empty when the user cancelled
    QString chosenFilter;  // the file-type choice the user left selected
};

struct Seams {
    // Message box with the caption "信息：" and an OK button, modal.
    std::function<void(QWidget* parent, const QString& text)> message;
    // The same box with the warning icon, for a failure or a refusal: something the user
    // asked for did not happen. Tests that record messages replace both.
    std::function<void(QWidget* parent, const QString& text)> failure;
    // Yes/No question with the caption "信息："; true only for Yes.
    std::function<bool(QWidget* parent, const QString& text)> askYesNo;
    std::function<SaveDialogResult(QWidget* parent, const SaveDialogRequest& request)> saveFile;
    std::function<void(const QString& text)> setClipboardText;
    std::function<void(const QString& url)> openUrl;
};

// The seams in force; the real Qt implementations until a test replaces them.
Seams& seams();

}  // namespace korvalo::ui
