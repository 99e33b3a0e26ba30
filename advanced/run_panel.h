// The run strip of a query page: a progress bar for the page's run (keywords done of all),
// the time spent and an estimate of the time left, and the page's run commands "开始" (go on
// after a risk pause), "重试失败的关键词" and "继续未完成的查询".
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include "queries/progress_text.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace korvalo {

class RunPanel : public QWidget {
    Q_OBJECT
  public:
    explicit RunPanel(QWidget* parent = nullptr);

    QPushButton* resumeButton() const { return resume_; }
    QPushButton* retryButton() const { return retry_; }
    QPushButton* continueButton() const { return continue_; }
    QProgressBar* bar() const { return bar_; }

    // A run of `total` keywords starts: the bar and the clock start from nothing.
    void runStarted(long long total);
    // `delayedMs`: the waits between requests so far in this run.
    void progressed(const RunProgress& progress, long long delayedMs);
    // The run has ended; the commands offer what it left (failed and unfinished keywords).
    void runEnded(long long failed, long long unfinished);
    // Offers made without a run (what the last session left).
    void setOffers(long long failed, long long unfinished);
    bool running() const { return running_; }

  private:
    void showTime();

    QProgressBar* bar_ = nullptr;
    QLabel* time_ = nullptr;
    QPushButton* resume_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* continue_ = nullptr;
    QTimer tick_;
    QElapsedTimer clock_;
    long long elapsedAtEnd_ = 0;
    long long done_ = 0;
    long long total_ = 0;
    long long delayedMs_ = 0;
    long long delayAheadMs_ = 0;
    bool running_ = false;
};

}  // namespace korvalo
