// What the window shows while a change waits for another copy of the program to let the data
// folder go: after a moment, a modal box "数据目录正被另一个程序使用，正在等待…" with a 取消
// button, and the window thread keeps handling events until the wait ends (the store call and
// its lock stay on the window thread; the box keeps every other window's input out meanwhile).
#pragma once

#include <QPointer>
#include <QProgressDialog>
#include <chrono>

#include "book/data_folder_lock.h"

namespace korvalo::ui {

class DataFolderWaitBox final : public DataFolderLock::WaitWatcher {
  public:
    // Waits shorter than this freeze nothing a user would notice and show nothing.
    static constexpr std::chrono::milliseconds kShownAfter{300};
    static const char* const kObjectName;  // the box's objectName, for tests

    void waitStarted(std::chrono::milliseconds limit) override;
    bool keepWaiting(std::chrono::milliseconds waited) override;
    void waitEnded() override;

  private:
    int waits_ = 0;  // waits of the window thread under way (a nested one shares the box)
    std::chrono::milliseconds limit_{0};
    QPointer<QProgressDialog> box_;
    bool cancelled_ = false;
};

// Shows every wait of the window thread for the data-folder lock in the box above; called
// once the QApplication exists.
void showDataFolderWaits();

// The text of the box.
QString dataFolderWaitingMessage();

}  // namespace korvalo::ui
