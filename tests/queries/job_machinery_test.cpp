// The shared mechanics of the query jobs: date ranges, delays, keyword lines, pause and stop
// from another thread, the expired-login reactions, run locks, cancellation on close, and the
// memory a run freed going back to the system.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lists/keyword_lines.h"
#include "login/session.h"
#include "queries/job_runner.h"
#include "queries/memory_return.h"
#include "queries/pause_control.h"
#include "queries/report_dates.h"
#include "queries/run_control.h"
#include "text/code_page.h"
#include "tools/simulator.h"
#include "web/http_request.h"

namespace korvalo {
namespace {

using namespace std::chrono_literals;

// Clock that reports only the time it was built with, so date ranges and run timestamps in these
// tests do not depend on when they run.
class FixedClock final : public Clock {
  public:
    explicit FixedClock(LocalDateTime t) : t_(t) {}
    LocalDateTime now() const override { return t_; }

  private:
    LocalDateTime t_;
};

// Turns a UTF-8 literal into the GBK Text the job code writes and compares, so expected statuses,
// captions and keywords can be written readably here.
Text gbk(const char* utf8) {
    return utf8ToGbk(utf8);
}

// Returns the resident size in kB from the VmRSS line of /proc/self/status: substr(6) drops the
// "VmRSS:" prefix, and stol skips the padding and stops at " kB". Returns -1 when no such line is
// found, which the ASSERT_GT below turns into a failure.
long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// A worker thread frees 128 MB in blocks between small ones it keeps, so that none of it lies
// at the top of its pool where the allocator would give it back unasked.
TEST(MemoryReturn, WhatAWorkerFreedLeavesTheProcess) {
#if defined(__SANITIZE_ADDRESS__) || !defined(__linux__)
    GTEST_SKIP() << "the sanitizer's allocator or another system's keeps its own pools";
#else
    std::vector<char*> kept;
    // Each of the 2048 rounds fills a 64 KB block so its pages become resident, then allocates a
    // 64-byte block that outlives the thread. The 2048 × 64 KB = 128 MB freed afterwards therefore
    // sits in holes between kept blocks.
    std::thread worker([&] {
        std::vector<char*> freed;
        for (int i = 0; i < 2048; ++i) {
            freed.push_back(new char[64 * 1024]);
            std::fill_n(freed.back(), 64 * 1024, static_cast<char>(i));
            kept.push_back(new char[64]);
        }
        for (char* block : freed) delete[] block;
    });
    worker.join();
    // Both readings are taken after the join and around returnFreedMemory alone, so the drop is
    // due to that call.
    const long before = residentKilobytes();
    returnFreedMemory();
    const long after = residentKilobytes();
    // The kept blocks are released only after the second reading; releasing them earlier could let
    // the allocator trim the pool by itself.
    for (char* block : kept) delete[] block;
    ASSERT_GT(before, 0);
    // Asks for at least 96 × 1024 kB of the 128 MB back, allowing 32 MB for pages that stay
    // resident anyway.
    EXPECT_GT(before - after, 96 * 1024) << before << " kB before, " << after << " kB after";
#endif
}

TEST(DateRange, ChoicesAndCalendarEdges) {
    struct Case {
        LocalDateTime today;
        int choice;
        const char* start;
        const char* end;
    };
    // Choice 0 gives yesterday, choice 1 the day before, and choice 2 the seven days ending
    // yesterday; other choices give empty strings. For example, 2016-3-10 with choice 2 gives
    // 2016-3-3 to 2016-3-9. The time of day has no effect, the months and days are not
    // zero-padded, and the ranges cross leap days, short Februaries and year ends.
    const Case cases[] = {
        {{2016, 3, 10, 15, 4, 5}, 2, "2016-3-3", "2016-3-9"},
        {{2016, 3, 10, 0, 0, 0}, 1, "2016-3-8", "2016-3-8"},
        {{2016, 3, 10, 23, 59, 59}, 0, "2016-3-9", "2016-3-9"},
        {{2016, 3, 1, 8, 0, 0}, 0, "2016-2-29", "2016-2-29"},  // leap year
        {{2015, 3, 1, 8, 0, 0}, 1, "2015-2-27", "2015-2-27"},
        {{2017, 1, 1, 8, 0, 0}, 2, "2016-12-25", "2016-12-31"},
        {{2016, 5, 4, 8, 0, 0}, 0, "2016-5-3", "2016-5-3"},
        {{2016, 5, 4, 8, 0, 0}, -1, "", ""},
        {{2016, 5, 4, 8, 0, 0}, 3, "", ""},
    };
    for (const Case& c : cases) {
        const DateRange range = dateRangeOfChoice(c.choice, FixedClock(c.today));
        EXPECT_EQ(range.start, c.start)
            << c.today.year << "-" << c.today.month << "-" << c.today.day << " choice " << c.choice;
        EXPECT_EQ(range.end, c.end)
            << c.today.year << "-" << c.today.month << "-" << c.today.day << " choice " << c.choice;
    }
}

// Choices 0, 1 and 2 give no delay, 3 s and 5 s; a negative choice also gives no delay.
TEST(RequestDelay, ByChoice) {
    EXPECT_EQ(requestDelayMs(0), 0);
    EXPECT_EQ(requestDelayMs(1), 3000);
    EXPECT_EQ(requestDelayMs(2), 5000);
    EXPECT_EQ(requestDelayMs(-1), 0);
}

TEST(KeywordLines, CrLfRule) {
    struct Case {
        std::string input;
        std::vector<Text> keywords;
    };
    // Only CRLF splits the input. A trailing CRLF adds no empty last keyword, but an empty line
    // between two others stays as "". A lone LF or CR stays inside its keyword, and GBK bytes pass
    // through whole.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {" a \r\nb", {" a ", "b"}},    // not trimmed
        {"a\nb\r\nc", {"a\nb", "c"}},  // a lone LF is no line break
        {"a\r\n\r", {"a", "\r"}},
        {gbk("连衣裙\r\n女装"), {gbk("连衣裙"), gbk("女装")}},
    };
    for (const Case& c : cases) EXPECT_EQ(keywordsOfInput(c.input), c.keywords) << c.input;
}

// Records what a job writes, from whichever thread.
struct Recorder {
    // Guards all three vectors, because the job's callbacks append on the worker thread while the
    // test thread reads.
    std::mutex mutex;
    std::vector<Text> statuses;
    std::vector<Text> captions;
    std::vector<Text> messages;

    // The callbacks capture this, so the Recorder must outlive every run given this surface.
    JobSurface surface() {
        JobSurface s;
        s.setStatus = [this](const Text& t) { push(statuses, t); };
        s.setLoginCaption = [this](const Text& t) { push(captions, t); };
        s.showMessage = [this](const Text& t) { push(messages, t); };
        return s;
    }
    void push(std::vector<Text>& into, const Text& t) {
        std::lock_guard guard(mutex);
        into.push_back(t);
    }
    Text lastStatus() {
        std::lock_guard guard(mutex);
        return statuses.empty() ? Text() : statuses.back();
    }
    // Returns a copy taken under the lock, so the caller can inspect it while the worker keeps
    // appending.
    std::vector<Text> copy(const std::vector<Text>& of) {
        std::lock_guard guard(mutex);
        return of;
    }
};

// Polls pred every 2 ms until it holds or the limit (3 s by default) passes. It returns false on
// timeout, so an ASSERT_TRUE fails instead of the test hanging.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 3000ms) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class PauseStop : public ::testing::Test {
  protected:
    // The pause and stop flags are process-wide, so each test clears them on entry and exit to
    // keep one test's request out of the next.
    void SetUp() override { resetPauseAndStop(); }
    void TearDown() override { resetPauseAndStop(); }

    FixedClock clock{{2016, 3, 10, 12, 0, 0}};
    Recorder recorder;
    std::mutex runLock;
};

// A batch-like job: counts steps, passing a pause point and a stop test between them.
JobStart countingJob(std::mutex& lock, JobSurface surface, std::atomic<int>& steps, int limit) {
    // The body tests for pause and stop before each step and returns as soon as a stop is
    // reported, so steps counts only completed steps. The 1 ms sleep leaves the test thread room
    // to pause between steps.
    JobStart job;
    job.runLock = &lock;
    job.surface = std::move(surface);
    job.writesFinishedText = true;
    job.body = [&steps, limit](JobContext& ctx) {
        for (int i = 0; i < limit; ++i) {
            if (ctx.pauseThenStopTest()) return;
            ++steps;
            std::this_thread::sleep_for(1ms);
        }
    };
    return job;
}

TEST_F(PauseStop, PauseHoldsTheWorkerUntilResumeThenRunsToTheEnd) {
    JobRunner runner(clock);
    std::atomic<int> steps{0};
    ASSERT_TRUE(runner.start(countingJob(runLock, recorder.surface(), steps, 400)));
    ASSERT_TRUE(eventually([&] { return steps.load() > 5; }));
    requestPause();
    ASSERT_TRUE(eventually([&] { return recorder.lastStatus() == gbk("已经暂停获取"); }));
    // The count is taken once the paused status shows. It must still be unchanged 100 ms later,
    // which shows the worker is held inside pauseThenStopTest and not merely told.
    const int held = steps.load();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(steps.load(), held) << "no step while paused";
    EXPECT_EQ(recorder.lastStatus(), gbk("已经暂停获取"));
    requestResume();
    runner.waitIdle();
    // After resuming, the run finishes all 400 steps, so the pause lost none.
    EXPECT_EQ(steps.load(), 400);
    EXPECT_EQ(recorder.lastStatus(), gbk("数据处理完毕"));
}

TEST_F(PauseStop, StopWhilePausedShowsStoppedThenFinished) {
    JobRunner runner(clock);
    std::atomic<int> steps{0};
    // The limit of 100000 keeps the run from ending by itself before the stop arrives.
    ASSERT_TRUE(runner.start(countingJob(runLock, recorder.surface(), steps, 100000)));
    ASSERT_TRUE(eventually([&] { return steps.load() > 3; }));
    requestPause();
    ASSERT_TRUE(eventually([&] { return recorder.lastStatus() == gbk("已经暂停获取"); }));
    const int held = steps.load();
    requestStop();
    runner.waitIdle();
    // Stopping while paused ends the run without taking another step.
    EXPECT_EQ(steps.load(), held);
    const std::vector<Text> statuses = recorder.copy(recorder.statuses);
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses[statuses.size() - 3], gbk("已经停止操作"));  // leaving the pause wait
    EXPECT_EQ(statuses[statuses.size() - 2], gbk("已经停止操作"));  // the stop test after it
    EXPECT_EQ(statuses.back(), gbk("数据处理完毕"));
}

TEST_F(PauseStop, StopWithoutRunIsClearedByTheNextStart) {
    requestStop();  // no job runs: nothing to see
    // A stop requested while nothing runs stays set in the shared run control until it is reset.
    EXPECT_EQ(queryRunControl().stopFlag.load(), 1);
    resetPauseAndStop();  // what the start of the batch job does
    JobRunner runner(clock);
    std::atomic<int> steps{0};
    ASSERT_TRUE(runner.start(countingJob(runLock, recorder.surface(), steps, 20)));
    runner.waitIdle();
    EXPECT_EQ(steps.load(), 20);
}

TEST(ExpiredLogin, ReactionsWithAndWithoutCaptionReset) {
    FixedClock clock{{2016, 3, 10, 12, 0, 0}};
    Cancellation cancellation;
    Recorder recorder;
    // The context is built directly, without a runner, around its own Cancellation.
    JobContext ctx(recorder.surface(), clock, cancellation);

    // A reply without the expired-login message is not treated as expired and shows nothing.
    EXPECT_FALSE(ctx.loginExpired(gbk("{\"result\":{\"click\":\"1\"}}"), true));
    EXPECT_TRUE(recorder.copy(recorder.messages).empty());

    const Text expired = gbk("{\"msg\":\"用户未登录或者登录过期\"}");
    // With the flag true, an expired reply both resets the login caption and shows the message.
    EXPECT_TRUE(ctx.loginExpired(expired, true));
    EXPECT_EQ(recorder.copy(recorder.captions), std::vector<Text>{gbk("登陆直通车解锁高级功能")});
    EXPECT_EQ(recorder.copy(recorder.messages), std::vector<Text>{gbk("登录失效 请重新登录")});

    EXPECT_TRUE(ctx.loginExpired(expired, false));  // second request: caption left alone
    EXPECT_EQ(recorder.copy(recorder.captions).size(), 1u);
    // The message is shown on every detection, while the caption was written only once.
    EXPECT_EQ(recorder.copy(recorder.messages).size(), 2u);
}

TEST(RunLock, TwoStartsOfOneJobRunOneAfterTheOther) {
    FixedClock clock{{2016, 3, 10, 12, 0, 0}};
    JobRunner runner(clock);
    std::mutex runLock;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::mutex orderMutex;
    std::vector<int> order;
    for (int run = 1; run <= 2; ++run) {
        JobStart job;
        job.runLock = &runLock;
        job.body = [&, run](JobContext&) {
            // fetch_add returns the count before this body entered; a nonzero value means the
            // other body is still inside.
            if (inside.fetch_add(1) != 0) ++overlaps;
            {
                std::lock_guard guard(orderMutex);
                order.push_back(run);
            }
            std::this_thread::sleep_for(50ms);
            inside.fetch_sub(1);
        };
        ASSERT_TRUE(runner.start(std::move(job)));
        std::this_thread::sleep_for(10ms);  // the first click's worker takes the lock first
    }
    runner.waitIdle();
    // Each body sleeps 50 ms, longer than the 10 ms gap between starts, so without the shared lock
    // the bodies would overlap. Zero overlaps and the order 1, 2 show the second run waited.
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(Shutdown, EndsPausedDelayedAndWaitingRunsPromptly) {
    resetPauseAndStop();
    FixedClock clock{{2016, 3, 10, 12, 0, 0}};
    Recorder recorder;
    std::mutex batchLock, regionalLock;
    std::atomic<int> bodiesEnded{0};
    std::atomic<int> secondRunBodies{0};
    auto runner = std::make_unique<JobRunner>(clock);

    JobStart paused;  // sits at a pause point
    paused.runLock = &batchLock;
    paused.surface = recorder.surface();
    paused.writesFinishedText = true;
    paused.body = [&](JobContext& ctx) {
        requestPause();
        ctx.pausePoint();
        ++bodiesEnded;
    };
    // The copy keeps the batch lock, the surface and writesFinishedText; only the body is
    // replaced.
    JobStart queued = paused;  // waits for the batch lock behind the paused run
    queued.body = [&](JobContext&) { ++secondRunBodies; };
    JobStart delayed;  // waits a five-second request delay
    delayed.runLock = &regionalLock;
    delayed.body = [&](JobContext& ctx) {
        // waitDelay is expected to return false here, because shutdown cuts the five-second wait
        // short.
        EXPECT_FALSE(ctx.waitDelay(5000));
        ++bodiesEnded;
    };
    ASSERT_TRUE(runner->start(std::move(paused)));
    // Waiting for the paused status first ensures the paused run holds the batch lock before the
    // queued run starts.
    ASSERT_TRUE(eventually([&] { return recorder.lastStatus() == gbk("已经暂停获取"); }));
    ASSERT_TRUE(runner->start(std::move(queued)));
    ASSERT_TRUE(runner->start(std::move(delayed)));
    std::this_thread::sleep_for(20ms);

    const auto before = std::chrono::steady_clock::now();
    runner->shutdown();
    const auto took = std::chrono::steady_clock::now() - before;
    // 500 ms is far below the five-second delay, so shutdown must wake the paused and delayed
    // waits rather than wait them out.
    EXPECT_LT(took, 500ms);
    // The paused body and the delayed body both return once woken; the queued body never runs.
    EXPECT_EQ(bodiesEnded.load(), 2);
    EXPECT_EQ(secondRunBodies.load(), 0) << "a cancelled run never starts its body";
    EXPECT_EQ(runner->runningCount(), 0u);
    EXPECT_NE(recorder.lastStatus(), gbk("数据处理完毕")) << "no label writes on close";
    EXPECT_FALSE(runner->start(JobStart{})) << "no start after shutdown";
    runner.reset();
    // The paused body itself called requestPause, so the flag is cleared here.
    resetPauseAndStop();
}

TEST(Shutdown, AbortsARequestInFlight) {
    sim::Simulator simulator;
    ASSERT_TRUE(simulator.start());
    FixedClock clock{{2016, 3, 10, 12, 0, 0}};
    InMemoryCookieStore store;
    std::mutex runLock;
    std::atomic<bool> returned{false};
    // Starts as "unset" so that a request which never returned would stand out.
    Text reply = "unset";
    JobRunner runner(clock);
    JobStart job;
    job.runLock = &runLock;
    job.body = [&](JobContext& ctx) {
        Text cookie;
        // The simulator holds the /slow reply for 20000 ms. The run's stop token is passed in so
        // that shutdown can abort the request.
        reply = scriptedHttpRequestText(simulator.url("/slow?ms=20000"), "post", "a=1", cookie,
                                        nullptr, nullptr, nullptr, false, 0, nullptr, {},
                                        ctx.stopToken(), store);
        returned = true;
    };
    ASSERT_TRUE(runner.start(std::move(job)));
    // Waits until the simulator has counted the request, so the shutdown lands while the request
    // is under way.
    ASSERT_TRUE(eventually([&] { return simulator.state().requestCount("/slow") == 1; }));
    const auto before = std::chrono::steady_clock::now();
    runner.shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1000ms);
    EXPECT_TRUE(returned.load());
    // Returning within a second with empty text shows the aborted request gave up instead of
    // waiting for the reply.
    EXPECT_EQ(reply, "");
}

TEST(Session, WithSessionHoldsTheLockAndSeesTheSharedValues) {
    {
        // The shared token and cookie are written under sessionLock, the same lock withSession
        // takes.
        std::lock_guard guard(sessionState().sessionLock);
        sessionState().sessionToken = "tok";
        sessionState().sessionCookie = "a=1";
    }
    const Text body = withSession([](const Text& token, Text& cookie) {
        EXPECT_FALSE(sessionState().sessionLock.try_lock());
        // The cookie is passed by reference, and the change lands in the shared state, as the
        // check after the call shows.
        cookie += "; b=2";
        return "token=" + token;
    });
    EXPECT_EQ(body, "token=tok");
    std::lock_guard guard(sessionState().sessionLock);
    EXPECT_EQ(sessionState().sessionCookie, "a=1; b=2");
    // The values are cleared so that later tests start without a session.
    sessionState().sessionToken.clear();
    sessionState().sessionCookie.clear();
}

}  // namespace
}  // namespace korvalo
