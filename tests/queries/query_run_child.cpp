// The program's query side in a process of its own, for the restart test: the advanced window
// with the query jobs wired to the data folder KORVALO_DATA_DIR, logged in to the platform at
// KORVALO_PLATFORM_URL with the simulator's test session.
//
//   query_run_child start K1 K2 ...   types the keywords into "地域透视", chooses "延时3秒", starts
//   query_run_child continue          presses that page's "继续未完成的查询"
//
// Prints "offered: " and the status label as the window opened, then "ended: " and the status
// label when its runs have ended, and exits (2 when nothing was offered to continue). What the
// history tells the user comes out as "message: " lines. The runs are kept as the program keeps
// them (the history's store in the data folder; KORVALO_HISTORY=off keeps them in memory).
// CHILD_DELAY picks the page's delay (default 1: "延时3秒").
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "advanced/advanced_window.h"
#include "advanced/query_jobs_wiring.h"
#include "advanced/run_panel.h"
#include "history/history_service.h"
#include "login/session.h"
#include "text/clock.h"
#include "text/code_page.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 64;
    const std::filesystem::path dataRoot = std::getenv("KORVALO_DATA_DIR");
    korvalo::SessionState& s = korvalo::sessionState();
    s.sessionToken = "tkc0ffee";
    s.sessionCookie = "cookie2=c0ffee;";

    korvalo::history::HistoryService history(
        dataRoot, korvalo::history::historySettingOn(std::getenv("KORVALO_HISTORY")),
        [](const korvalo::Text& message) {
            std::printf("message: %s\n", korvalo::gbkToUtf8(message).c_str());
            std::fflush(stdout);
        });
    static const korvalo::SystemClock clock;
    korvalo::AdvancedWindow window(clock);
    korvalo::registerQueryJobs(window, history.runQueue());
    window.show();
    QCoreApplication::processEvents();
    const auto label = [&] {
        return window.findChild<QLabel*>(QStringLiteral("透明标签5"))->text().toStdString();
    };
    std::printf("offered: %s\n", label().c_str());
    std::fflush(stdout);

    if (std::strcmp(argv[1], "start") == 0) {
        QStringList keywords;
        for (int i = 2; i < argc; ++i) keywords << QString::fromUtf8(argv[i]);
        window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框8"))
            ->setPlainText(keywords.join(QLatin1Char('\n')));
        const char* delay = std::getenv("CHILD_DELAY");
        window.findChild<QComboBox*>(QStringLiteral("组合框15"))
            ->setCurrentIndex(delay ? std::atoi(delay) : 1);
        window.findChild<QPushButton*>(QStringLiteral("按钮8"))->click();
    } else {
        QPushButton* resume = window.page(0)->findChild<korvalo::RunPanel*>()->continueButton();
        if (!resume->isEnabled()) return 2;
        resume->click();
    }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (window.runner().runningCount() != 0) return;
        QCoreApplication::processEvents();
        std::printf("ended: %s\n", label().c_str());
        std::fflush(stdout);
        app.quit();
    });
    poll.start(50);
    const int code = app.exec();
    window.shutdownJobs();
    return code;
}
