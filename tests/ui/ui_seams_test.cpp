// The real message seams: a failure shows the warning icon, a plain message the information
// icon, both under the caption "信息：".
#include "ui/ui_seams.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace korvalo::ui {
namespace {

struct Shown {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;
};

// Shows a box through `seam`, reads it as the user sees it and presses OK.
Shown showThrough(const std::function<void(QWidget*, const QString&)>& seam) {
    Shown shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        shown = {box->icon(), box->windowTitle(), box->text()};
        box->button(QMessageBox::Ok)->click();
    });
    seam(nullptr, QStringLiteral("保存失败"));
    return shown;
}

TEST(UiSeams, FailuresWarnAndMessagesInform) {
    const Seams real = seams();
    struct Case {
        const char* what;
        std::function<void(QWidget*, const QString&)> seam;
        QMessageBox::Icon icon;
    } cases[] = {
        {"failure", real.failure, QMessageBox::Warning},
        {"message", real.message, QMessageBox::Information},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Shown shown = showThrough(c.seam);
        EXPECT_EQ(shown.icon, c.icon);
        EXPECT_EQ(shown.caption, QStringLiteral("信息："));
        EXPECT_EQ(shown.text, QStringLiteral("保存失败"));
    }
}

}  // namespace
}  // namespace korvalo::ui
