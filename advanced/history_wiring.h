// What the history adds to the program: the service in the data folder (as KORVALO_HISTORY
// says), the menu "历史数据" in the main window's menu bar, the button "历史数据" on the
// advanced window, the window itself, the runs of the advanced window handed to the saver, and
// "查看走势" on the rows of the advanced window's result lists.
#pragma once

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <memory>

class QMainWindow;
class QWidget;

namespace korvalo {
class AdvancedWindow;
}

namespace korvalo::lists {
class KeywordMarkSource;
}

namespace korvalo::history {

class HistoryService;
class HistoryWindow;

// Opens the history; failures are told in a message box on the window thread.
std::unique_ptr<HistoryService> startHistory(const std::filesystem::path& dataRoot);

// Opens the one history window or brings it forward. Lives as a child of the main window.
class HistoryEntry : public QObject {
  public:
    HistoryEntry(QMainWindow& mainWindow, HistoryService& service);

    // The button on the advanced window, its runs recorded, and "查看走势" on its lists' rows.
    void attach(AdvancedWindow& advanced);
    HistoryWindow* open();
    HistoryWindow* window() const;
    // The book's marks for the window's lists (see HistoryWindow::setKeywordMarks).
    void setKeywordMarks(lists::KeywordMarkSource* marks) { marks_ = marks; }

  private:
    QMainWindow& mainWindow_;
    HistoryService& service_;
    QPointer<HistoryWindow> window_;
    lists::KeywordMarkSource* marks_ = nullptr;
};

}  // namespace korvalo::history
