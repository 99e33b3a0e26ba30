/*
 * Connects the query history to the windows. startHistory builds the service with the
 * KORVALO_HISTORY setting and an error callback; HistoryEntry adds the main window's history menu;
 * attach makes the advanced window record its runs and adds a history button and a "查看走势" command
 * to each result list's menu. Every path ends in open, which creates the history window on first
 * use, waits for the service to go idle and reloads the runs before showing it.
 */
#include "advanced/history_wiring.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <cstdlib>

#include "advanced/advanced_window.h"
#include "advanced/run_recording.h"
#include "history/history_service.h"
#include "history/history_window.h"
#include "history/store_settings_dialog.h"
#include "lists/check_list_view.h"
#include "lists/trend_command.h"
#include "ui/qt_text.h"
#include "ui/ui_seams.h"

namespace korvalo::history {

// The variable is read once, here; an unset variable reaches historySettingOn as a null pointer.
std::unique_ptr<HistoryService> startHistory(const std::filesystem::path& dataRoot) {
    return std::make_unique<HistoryService>(
        dataRoot, historySettingOn(std::getenv("KORVALO_HISTORY")), [](const Text& message) {
            // From the saver thread too: the box goes up on the window thread, not waited for.
            QMetaObject::invokeMethod(
                qApp,
                [text = toQString(message)] {
                    // The text is copied into a QString by value so it outlives message; the box's
                    // parent is whatever window is active when the queued call runs.
                    ui::seams().message(QApplication::activeWindow(), text);
                },
                Qt::QueuedConnection);
        });
}

// Parented to the main window, so it is deleted with it; the settings dialog is modal and
// destroyed as soon as exec returns.
HistoryEntry::HistoryEntry(QMainWindow& mainWindow, HistoryService& service)
    : QObject(&mainWindow), mainWindow_(mainWindow), service_(service) {
    QMenu* menu = mainWindow.menuBar()->addMenu(QStringLiteral("历史数据"));
    menu->setObjectName(QStringLiteral("historyMenu"));
    QAction* show = menu->addAction(QStringLiteral("查看历史数据"));
    show->setObjectName(QStringLiteral("openHistoryAction"));
    connect(show, &QAction::triggered, this, [this] { open(); });
    QAction* storage = menu->addAction(QStringLiteral("数据存储"));
    storage->setObjectName(QStringLiteral("storeSettingsAction"));
    connect(storage, &QAction::triggered, this, [this] {
        StoreSettingsDialog dialog(service_, &mainWindow_);
        dialog.exec();
    });
}

void HistoryEntry::attach(AdvancedWindow& advanced) {
    recordRunsOf(advanced, service_);
    auto* button = new QPushButton(QStringLiteral("历史数据"), &advanced);
    button->setObjectName(QStringLiteral("historyButton"));
    // Between the status label and "返回主页".
    button->setGeometry(736, 600, 112, 24);
    connect(button, &QPushButton::clicked, this, [this] { open(); });

    // "查看走势" on the rows of the result lists: that keyword's trend in this job's runs.
    struct Source {
        lists::CheckListView* list;
        QMenu* menu;
        HistoryJob job;
        int keywordColumn;
        int placeColumn;
    };
    // Column layouts differ: the regional list keeps its keyword in column 7 and its place in
    // column 1, while the batch and related lists have no place column, marked -1.
    const Source sources[] = {
        {advanced.regionalList(), advanced.regionalMenu(), HistoryJob::Regional, 7, 1},
        {advanced.batchList(), advanced.batchMenu(), HistoryJob::Batch, 1, -1},
        {advanced.relatedList(), advanced.relatedMenu(), HistoryJob::Related, 1, -1},
    };
    for (const Source& source : sources) {
        const HistoryJob job = source.job;
        lists::addTrendCommand(source.menu, source.list, source.keywordColumn, source.placeColumn,
                               [this, job](const QString& keyword, const QString& place) {
                                   HistoryWindow* w = open();
                                   // Without a store the history window still opens but no trend
                                   // is shown.
                                   if (w && service_.store()) w->showTrendOf(job, keyword, place);
                               });
    }
}

HistoryWindow* HistoryEntry::window() const {
    return window_;
}

HistoryWindow* HistoryEntry::open() {
    if (!window_) {
        // A child of the main window, so it is gone before the service is.
        window_ = new HistoryWindow(service_, &mainWindow_);
        window_->setAttribute(Qt::WA_DeleteOnClose);
        // Keyword marks are applied only when the window is created, not on later opens.
        if (marks_) window_->setKeywordMarks(marks_);
    }
    service_.waitIdle();  // a run that has just ended is listed
    // Reloading after waitIdle makes the list include the saves that were still pending when open
    // was called.
    window_->reloadRuns();
    window_->show();
    window_->raise();
    window_->activateWindow();
    return window_;
}

}  // namespace korvalo::history
