// What a query job sees of the program while it runs on its worker thread: its inputs, the
// status label, the login-state caption, messages, its result list, the clock, the session
// and the cancellation of the run. Every member may be called from the worker thread.
//
// A job is a function registered with AdvancedWindow::setJob; the runner has taken the run
// lock before it is called and writes the end text after it returns (regional and batch, and
// any job that sets one). The query jobs go through keyword_request.h for each request:
//
//   void runJob(JobContext& job, QueryRun& run, PauseGate& gate) {
//       RequestPacing pacing(run.plan().delayMs);
//       const AskContext ask{job, pacing, &gate};
//       for (std::size_t k = 0; k < run.size(); ++k) {
//           job.setStatus(...);
//           const AskResult reply = askPlatform(ask, keyword, url, bodySuffix, itemKey, true);
//           if (reply.kind == AskResult::End) break;  // expired login, "结束", closing
//           if (reply.kind == AskResult::Failed) run.failed(k, run.task(k));
//           else { job.list()->appendRow({...}); run.done(k); }
//           if (!job.waitDelay(pacing.nextDelayMs())) break;
//           run.publishProgress();
//       }
//       job.setFinishedText(jobtext::finishedWithFailures(run.failedCount()));
//   }
//
// Hold the session lock only around the request itself; never call the window (status,
// list, inputs, caption) inside withSession, as each such call waits for the window thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <utility>
#include <vector>

#include "queries/report_dates.h"
#include "text/clock.h"
#include "text/text.h"

namespace korvalo {

namespace lists {
class CheckListView;  // every operation of the list may be called from a worker
}

// The controls of one page, read once at the start of a run (after the run lock is taken).
struct JobInputs {
    Text keywords;           // the page's edit box, CR LF between lines
    int dateChoice = -1;     // index of the date combo, -1 when none is chosen
    int delayChoice = -1;    // index of the delay combo, -1 when none is chosen
    bool mergeMode = false;  // "自动合并数据" (regional page only)
};

// What the window lends a job. Each function runs its work on the window thread and may be
// called from any thread; an empty function does nothing (or reads default inputs).
struct JobSurface {
    std::function<JobInputs()> readInputs;
    std::function<void(const Text&)> setStatus;        // the status label
    std::function<void(const Text&)> setLoginCaption;  // the main window's 按钮2
    std::function<void(const Text&)> showMessage;      // message box "信息：", not waited for
    lists::CheckListView* list = nullptr;              // the page's result list
};

// Cancellation of every run of one runner: set when the program closes. Waits of the jobs
// (delay, pause) wake at once; the HTTP request takes the stop token to abort a transfer.
struct Cancellation {
    std::atomic<bool> requested{false};
    std::stop_source source;
    std::mutex mutex;
    std::condition_variable changed;

    void cancel();
};

namespace jobtext {
const Text& finishedStatus();  // 数据处理完毕
}

class JobContext {
  public:
    JobContext(JobSurface surface, const Clock& clock, Cancellation& cancellation);

    // Inputs as the page shows them now; a job reads them once, after taking its run lock.
    JobInputs readInputs() const;
    void setStatus(const Text& text) const;
    void setLoginCaption(const Text& text) const;
    void showMessage(const Text& text) const;
    lists::CheckListView* list() const { return surface_.list; }
    const Clock& clock() const { return clock_; }

    // True once the program is closing: the job should return at its next step.
    bool cancelled() const { return cancellation_.requested.load(); }
    // Passed to the HTTP request so that a transfer in flight is aborted on close.
    std::stop_token stopToken() const { return cancellation_.source.get_token(); }

    // Waits the request delay; false when the run was cancelled meanwhile.
    bool waitDelay(int milliseconds) const;
    // The request delays waited so far in this run (the time estimate leaves them out of the
    // time a keyword takes).
    long long delayedMs() const { return delayedMs_.load(); }

    // Pause point of the batch job: while the pause flag is 1 the label reads "已经暂停获取"
    // and the worker sleeps until "开始", "结束" or cancellation; "结束" while paused writes
    // "已经停止操作" and leaves the wait.
    void pausePoint() const;
    // Stop test: true (and "已经停止操作" in the label) when the stop flag is 1; also true,
    // silently, when the run is cancelled.
    bool stopTest() const;
    // The pair the batch job uses at each of its points.
    bool pauseThenStopTest() const {
        pausePoint();
        return stopTest();
    }

    // Expired-login check on a decoded reply. When the reply says the login has expired:
    // with resetCaption the main window's caption goes back to "登陆直通车解锁高级功能",
    // then "登录失效 请重新登录" is shown; the job must end (true is returned).
    bool loginExpired(const Text& decodedReply, bool resetCaption) const;

    // How the run went, as its job found it: the login ran out, or "结束" stopped it.
    bool loginRanOut() const { return loginRanOut_.load(); }
    bool stoppedByUser() const { return stoppedByUser_.load(); }
    void noteStopped() const { stoppedByUser_.store(true); }

    // What the run asks, as its plan says (a retry or a continued run asks only part of what
    // the page shows); the history keeps this.
    void setAsked(std::vector<Text> keywords, const DateRange& dates) {
        askedKeywords_ = std::move(keywords);
        askedDates_ = dates;
        askedSet_ = true;
    }
    bool askedSet() const { return askedSet_; }
    const std::vector<Text>& askedKeywords() const { return askedKeywords_; }
    const DateRange& askedDates() const { return askedDates_; }

    // The text the runner writes into the status label when the job returns: "数据处理完毕"
    // unless the job gives another (the count of failed keywords). A job that sets one gets it
    // written even where the page has no end text otherwise.
    void setFinishedText(const Text& text) {
        finishedText_ = text;
        finishedTextSet_ = true;
    }
    const Text& finishedText() const {
        return finishedTextSet_ ? finishedText_ : jobtext::finishedStatus();
    }
    bool finishedTextSet() const { return finishedTextSet_; }

    // The reason a keyword's request failed, as the status label said it; the run strip lists
    // the failed keywords with these. Worker thread only; the latest reason of a keyword wins.
    void noteFailure(const Text& keyword, const Text& reason);
    // "" when the keyword did not fail in this run.
    Text failureReason(const Text& keyword) const;

  private:
    JobSurface surface_;
    const Clock& clock_;
    Cancellation& cancellation_;
    Text finishedText_;
    bool finishedTextSet_ = false;
    mutable std::atomic<long long> delayedMs_{0};
    mutable std::atomic<bool> loginRanOut_{false};
    mutable std::atomic<bool> stoppedByUser_{false};
    std::vector<Text> askedKeywords_;
    DateRange askedDates_;
    bool askedSet_ = false;
    std::vector<std::pair<Text, Text>> failures_;  // keyword, reason
};

// Fixed texts the jobs share, as GBK.
namespace jobtext {
const Text& expiredLoginMarker();   // 用户未登录或者登录过期
const Text& loggedOutCaption();     // 登陆直通车解锁高级功能
const Text& loggedInCaption();      // 已登录直通车
const Text& expiredLoginMessage();  // 登录失效 请重新登录
const Text& pausedStatus();         // 已经暂停获取
const Text& stoppedStatus();        // 已经停止操作
const Text& finishedStatus();       // 数据处理完毕
const Text& readyStatus();          // 直通车工具已准备好为您工作。。。
// "正在查询---" keyword "数据信息" i "/" n
Text batchProgress(const Text& keyword, long long index, long long count);
// "正在透视---" keyword "省份信息"
Text regionalProgress(const Text& keyword);
}  // namespace jobtext

}  // namespace korvalo
