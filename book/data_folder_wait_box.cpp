#include "book/data_folder_wait_box.h"

#include <QApplication>
#include <QProgressBar>
#include <QThread>
#include <algorithm>
#include <chrono>

namespace korvalo::ui {

const char* const DataFolderWaitBox::kObjectName = "dataFolderWaitBox";

namespace {

bool onWindowThread() {
    return qApp && QThread::currentThread() == qApp->thread();
}

}  // namespace

QString dataFolderWaitingMessage() {
    return QStringLiteral("数据目录正被另一个程序使用，正在等待…");
}

void DataFolderWaitBox::waitStarted(std::chrono::milliseconds limit) {
    if (!onWindowThread()) return;
    if (waits_++ == 0) {
        limit_ = limit;
        cancelled_ = false;
    }
}

bool DataFolderWaitBox::keepWaiting(std::chrono::milliseconds waited) {
    if (!onWindowThread()) return true;
    if (cancelled_) return false;
    if (waited < kShownAfter) return true;
    if (!box_) {
        // A window of its own, placed over the window the user was in: as that window's child
        // on X11 its bar was not repainted while the wait went on.
        box_ = new QProgressDialog(dataFolderWaitingMessage(), QStringLiteral("取消"), 0,
                                   static_cast<int>(limit_.count()));
        box_->setObjectName(kObjectName);
        box_->setWindowTitle(QStringLiteral("信息："));
        box_->setWindowModality(Qt::ApplicationModal);
        box_->setAutoReset(false);
        box_->setAutoClose(false);
        box_->setMinimumDuration(0);
        box_->setMinimumWidth(360);
        auto* bar = new QProgressBar(box_);
        bar->setAlignment(Qt::AlignCenter);
        box_->setBar(bar);  // the box owns it
        box_->setRange(0, static_cast<int>(limit_.count()));
        if (const QWidget* over = QApplication::activeWindow()) {
            box_->adjustSize();
            box_->move(over->frameGeometry().center() - box_->rect().center());
        }
        box_->show();
    }
    // The bar fills up to the moment the wait gives up, and says how long that is.
    const auto left = std::chrono::ceil<std::chrono::seconds>(limit_ - std::min(waited, limit_));
    if (auto* bar = box_->findChild<QProgressBar*>())
        bar->setFormat(QStringLiteral("最多再等%1秒").arg(left.count()));
    box_->setValue(static_cast<int>(std::min(waited, limit_).count()));
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (box_ && box_->wasCanceled()) cancelled_ = true;
    return !cancelled_;
}

void DataFolderWaitBox::waitEnded() {
    if (!onWindowThread() || waits_ == 0) return;
    if (--waits_ > 0) return;
    delete box_;  // QPointer: nothing when never shown
}

void showDataFolderWaits() {
    static DataFolderWaitBox box;
    DataFolderLock::setWaitWatcher(&box);
}

}  // namespace korvalo::ui
