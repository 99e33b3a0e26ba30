/*
 * Implements the worker's side of a run. Status, caption and message calls are passed to the
 * window's JobSurface functions, and any function left empty is skipped. waitDelay sleeps on the
 * Cancellation's own condition variable. pausePoint sleeps on the shared flags condition variable
 * of queryRunControl(). Cancellation::cancel notifies both, so either wait ends at once when the
 * program closes. Each fixed GBK text is converted from UTF-8 once, on first use, and kept in a
 * function-local static.
 */
#include "queries/job_context.h"

#include "queries/run_control.h"
#include "text/code_page.h"
#include "text/numbers.h"

namespace korvalo {

namespace jobtext {
// Each generated function converts its literal on its first call only; a function-local static is
// initialised once, even when several workers call at the same time.
#define KORVALO_GBK_TEXT(name, utf8)              \
    const Text& name() {                          \
        static const Text text = utf8ToGbk(utf8); \
        return text;                              \
    }
KORVALO_GBK_TEXT(expiredLoginMarker, "用户未登录或者登录过期")
KORVALO_GBK_TEXT(loggedOutCaption, "登陆直通车解锁高级功能")
KORVALO_GBK_TEXT(loggedInCaption, "已登录直通车")
KORVALO_GBK_TEXT(expiredLoginMessage, "登录失效 请重新登录")
KORVALO_GBK_TEXT(pausedStatus, "已经暂停获取")
KORVALO_GBK_TEXT(stoppedStatus, "已经停止操作")
KORVALO_GBK_TEXT(finishedStatus, "数据处理完毕")
KORVALO_GBK_TEXT(readyStatus, "直通车工具已准备好为您工作。。。")
KORVALO_GBK_TEXT(querying, "正在查询---")
KORVALO_GBK_TEXT(dataInfo, "数据信息")
KORVALO_GBK_TEXT(perspective, "正在透视---")
KORVALO_GBK_TEXT(provinceInfo, "省份信息")
#undef KORVALO_GBK_TEXT

Text batchProgress(const Text& keyword, long long index, long long count) {
    // Example: keyword k, index 3 and count 10 give the querying text, k, the data-info text, then
    // 3/10; the index is shown as passed, with no shift from zero.
    return querying() + keyword + dataInfo() + countText(index) + "/" + countText(count);
}

Text regionalProgress(const Text& keyword) {
    return perspective() + keyword + provinceInfo();
}
}  // namespace jobtext

void Cancellation::cancel() {
    {
        std::lock_guard guard(mutex);
        // The flag is set under the mutex that waitDelay waits with, so a waiter that has just
        // tested its predicate cannot miss the notify that follows.
        requested.store(true);
    }
    changed.notify_all();
    // Aborts any HTTP transfer that was given stopToken().
    source.request_stop();
    // A paused batch worker sleeps on the flags' condition variable: wake it too.
    QueryRunControl& s = queryRunControl();
    { std::lock_guard guard(s.flagsMutex); }
    // The empty lock just above makes this notify come after any waiter on flagsMutex has checked
    // cancelled(), so the wakeup cannot fall between its check and its sleep.
    s.flagsChanged.notify_all();
}

JobContext::JobContext(JobSurface surface, const Clock& clock, Cancellation& cancellation)
    : surface_(std::move(surface)), clock_(clock), cancellation_(cancellation) {}

JobInputs JobContext::readInputs() const {
    // An unset readInputs gives the defaults: empty keywords, both choices -1 and merge mode off.
    return surface_.readInputs ? surface_.readInputs() : JobInputs{};
}

void JobContext::setStatus(const Text& text) const {
    if (surface_.setStatus) surface_.setStatus(text);
}

void JobContext::setLoginCaption(const Text& text) const {
    if (surface_.setLoginCaption) surface_.setLoginCaption(text);
}

void JobContext::showMessage(const Text& text) const {
    if (surface_.showMessage) surface_.showMessage(text);
}

bool JobContext::waitDelay(int milliseconds) const {
    // A zero or negative delay does not wait; it only reports whether the run is still live.
    if (milliseconds <= 0) return !cancelled();
    const auto start = std::chrono::steady_clock::now();
    {
        std::unique_lock lock(cancellation_.mutex);
        // Ends early once cancel() is called; the predicate also covers spurious wakeups.
        cancellation_.changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                       [this] { return cancelled(); });
    }
    // Only the time actually waited is added, so a 2000 ms delay cut short after 700 ms adds about
    // 700.
    delayedMs_ += std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
    return !cancelled();
}

void JobContext::pausePoint() const {
    QueryRunControl& s = queryRunControl();
    // Returns at once unless the pause flag is exactly 1 and the run is live, so the paused text
    // is written only when a wait follows.
    if (s.pauseFlag.load() != 1 || cancelled()) return;
    setStatus(jobtext::pausedStatus());
    bool stopped = false;
    {
        std::unique_lock lock(s.flagsMutex);
        s.flagsChanged.wait(
            lock, [&] { return s.pauseFlag.load() != 1 || s.stopFlag.load() == 1 || cancelled(); });
        // True only when stop arrived while still paused; if resume cleared the pause first, the
        // wait ends quietly.
        stopped = s.pauseFlag.load() == 1 && s.stopFlag.load() == 1;
    }
    // Nothing is written after cancellation; the stop itself is reported by the stopTest that
    // pauseThenStopTest calls next.
    if (stopped && !cancelled()) setStatus(jobtext::stoppedStatus());
}

bool JobContext::stopTest() const {
    // Cancellation is checked first and returns true without touching the label or the
    // stopped-by-user flag.
    if (cancelled()) return true;
    if (queryRunControl().stopFlag.load() != 1) return false;
    noteStopped();
    setStatus(jobtext::stoppedStatus());
    return true;
}

bool JobContext::loginExpired(const Text& decodedReply, bool resetCaption) const {
    // Matched on character boundaries, as every text search of the program.
    if (find(decodedReply, jobtext::expiredLoginMarker()) == kNotFound) return false;
    // Set whether or not the caption is reset.
    loginRanOut_.store(true);
    if (resetCaption) setLoginCaption(jobtext::loggedOutCaption());
    showMessage(jobtext::expiredLoginMessage());
    return true;
}

void JobContext::noteFailure(const Text& keyword, const Text& reason) {
    // Linear search; a keyword already noted keeps its place and takes the newer reason, so each
    // keyword appears once.
    for (auto& [k, r] : failures_)
        if (k == keyword) {
            r = reason;
            return;
        }
    failures_.emplace_back(keyword, reason);
}

Text JobContext::failureReason(const Text& keyword) const {
    for (const auto& [k, r] : failures_)
        if (k == keyword) return r;
    // An empty Text means no failure was noted for this keyword.
    return {};
}

}  // namespace korvalo
