// The run strip of a query page: a progress bar for the page's run (keywords done of all),
// the time spent and an estimate of the time left, the count of failed keywords (which lists
// them with their reasons and copies them), and the page's run commands "继续查询" (go on
// after a pause; enabled only while the run is paused), "重试失败的关键词" and
// "继续未完成的查询".
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

#include "queries/progress_text.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace korvalo {

struct FailedKeyword {
    QString keyword;
    QString reason;  // empty when it is not known (a run of an earlier session)
};

class RunPanel : public QWidget {
    Q_OBJECT
  public:
    explicit RunPanel(QWidget* parent = nullptr);

    QPushButton* resumeButton() const { return resume_; }
    QPushButton* retryButton() const { return retry_; }
    QPushButton* continueButton() const { return continue_; }
    QToolButton* failuresButton() const { return failures_; }
    QProgressBar* bar() const { return bar_; }

    // Whether the page's run waits at a pause now; asked while a run goes on.
    void setPausedTest(std::function<bool()> paused) { paused_ = std::move(paused); }
    // Looks again whether the run is paused ("继续查询" follows at once).
    void refreshPause();

    // A run of `total` keywords starts: the bar and the clock start from nothing.
    void runStarted(long long total);
    // `delayedMs`: the waits between requests so far in this run.
    void progressed(const RunProgress& progress, long long delayedMs);
    // The run has ended; the commands offer what it left (failed and unfinished keywords).
    void runEnded(long long failed, long long unfinished);
    // Offers made without a run (what the last session left).
    void setOffers(long long failed, long long unfinished);
    // The failed keywords the count stands for, with their reasons.
    void setFailedKeywords(std::vector<FailedKeyword> failed);
    const std::vector<FailedKeyword>& failedKeywords() const { return failed_; }
    bool running() const { return running_; }

    // The failed keywords as lines: "keyword" or "keyword<TAB>reason".
    QString failedLines(bool withReasons) const;
    // Shows the list of failed keywords (non-modal; the one window is raised again).
    QWidget* showFailedKeywords();

  private:
    void showTime();
    void showFailures();

    QProgressBar* bar_ = nullptr;
    QLabel* time_ = nullptr;
    QToolButton* failures_ = nullptr;
    QPushButton* resume_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* continue_ = nullptr;
    QWidget* failedWindow_ = nullptr;  // the list of failed keywords while it is open
    QTimer tick_;
    QTimer pauseCheck_;
    QElapsedTimer clock_;
    std::function<bool()> paused_;
    std::vector<FailedKeyword> failed_;
    long long elapsedAtEnd_ = 0;
    long long done_ = 0;
    long long total_ = 0;
    long long delayedMs_ = 0;
    long long delayAheadMs_ = 0;
    bool running_ = false;
};

}  // namespace korvalo
