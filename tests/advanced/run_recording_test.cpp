// Every run of the advanced window goes into the history, whatever started it: the start
// buttons, "重试失败的关键词", "继续未完成的查询" (in this session or offered after a restart),
// each with the keywords it asked; a run cut short by closing the program is kept with the rows
// it had. Real pages against the simulator, a real history file in a scratch folder.
#include "advanced/run_recording.h"

#include <QLabel>
#include <QProgressBar>
#include <filesystem>

#include "advanced/query_page_runs.h"
#include "advanced/run_panel.h"
#include "history/history_service.h"
#include "queries/test_query_fixture.h"
#include "queries/unfinished_runs.h"

namespace korvalo::testing {
namespace {

namespace fs = std::filesystem;
using history::RunEnding;
using history::RunInfo;

class RunRecordingTest : public QueryJobsTest {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("korvalo-run-recording-" + std::to_string(QCoreApplication::applicationPid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        QueryJobsTest::SetUp();
        service = std::make_unique<history::HistoryService>(folder, true, [](const Text&) {});
        ASSERT_NE(service->store(), nullptr);
        history::recordRunsOf(*window, *service);
    }
    void TearDown() override {
        QueryJobsTest::TearDown();
        service.reset();
        fs::remove_all(folder);
    }

    static RunPanel* panelOf(AdvancedWindow& w, int tab) {
        return w.page(tab)->findChild<RunPanel*>();
    }
    // The runs saved so far, oldest first.
    std::vector<RunInfo> savedRuns() {
        service->waitIdle();
        std::vector<RunInfo> runs = service->store()->listRuns({});
        std::reverse(runs.begin(), runs.end());
        return runs;
    }
    static std::vector<Text> keywords(std::initializer_list<const char*> list) {
        return std::vector<Text>(list.begin(), list.end());
    }

    fs::path folder;
    std::unique_ptr<history::HistoryService> service;
};

TEST_F(RunRecordingTest, RetryAndContinueRunsAreKeptWithTheKeywordsTheyAsked) {
    // A failure, then "重试失败的关键词": the retry asks b alone.
    configure("reset=1&trouble=500&troubleKeyword=b");
    type("编辑框8", "a\nb\nc");
    click("按钮8");
    waitForJobs();
    panelOf(*window, 0)->retryButton()->click();
    waitForJobs();
    // An expired login on the batch page, then "继续未完成的查询" after logging in again.
    configure("reset=1&expireAfter=2");
    type("编辑框9", "x\ny\nz");
    click("按钮10");
    waitForJobs();
    logIn();
    configure("reset=1");
    type("编辑框9", "typed after the run");  // the edit box is not what the continue asks
    panelOf(*window, 1)->continueButton()->click();
    waitForJobs();

    const std::vector<RunInfo> runs = savedRuns();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].keywords, keywords({"a", "b", "c"}));
    EXPECT_EQ(runs[0].rowCount, 68);
    EXPECT_EQ(runs[1].job, history::HistoryJob::Regional);
    EXPECT_EQ(runs[1].keywords, keywords({"b"}));
    EXPECT_EQ(runs[1].rowCount, 34);
    EXPECT_EQ(runs[1].ending, RunEnding::Finished);
    EXPECT_EQ(runs[1].dateFrom, "2016-3-9");
    EXPECT_EQ(runs[2].keywords, keywords({"x", "y", "z"}));
    EXPECT_EQ(runs[2].ending, RunEnding::LoginExpired);
    EXPECT_EQ(runs[3].job, history::HistoryJob::Batch);
    EXPECT_EQ(runs[3].keywords, keywords({"y", "z"}));
    EXPECT_EQ(runs[3].rowCount, 2);
    EXPECT_EQ(runs[3].ending, RunEnding::Finished);
}

// What the last session left is continued in a new window (a restart): that run is kept too,
// and the start-up offer in the status label drops each page as it is continued.
TEST_F(RunRecordingTest, ContinueOfferedAfterARestartIsKeptAndItsOfferCleared) {
    {
        // What a copy that has ended left in the queue: kept, then let go.
        UnfinishedRuns& left = *service->runQueue();
        const DateRange dates{"2016-3-9", "2016-3-9"};
        const StoredRun regional{
            dates,      0, {"r1", "r2"}, {QueuedKeywordState::Done, QueuedKeywordState::Pending},
            newRunId(), {}};
        const StoredRun related{dates, 0, {"s1"}, {QueuedKeywordState::Pending}, newRunId(), {}};
        ASSERT_EQ(left.begin("regional", regional), QueueBegin::Kept);
        ASSERT_EQ(left.begin("related", related), QueueBegin::Kept);
        left.release(regional.runId);
        left.release(related.runId);
    }
    AdvancedWindow restarted(clock);
    registerQueryJobs(restarted, service->runQueue());
    history::recordRunsOf(restarted, *service);
    restarted.show();
    std::vector<std::string> shown;
    QObject::connect(&restarted, &AdvancedWindow::statusTextShown, &restarted,
                     [&](const QString& text) { shown.push_back(text.toStdString()); });
    const auto label = [&] {
        return restarted.findChild<QLabel*>(QStringLiteral("透明标签5"))->text().toStdString();
    };
    EXPECT_EQ(label(),
              "上次有未完成的查询（地域透视 1个关键词，直通车关键词获取 1个关键词），"
              "点该页的“继续未完成的查询”接着查询");

    panelOf(restarted, 3)->continueButton()->click();
    restarted.runner().waitIdle([this] { pump(); });
    pump();
    // The related page no longer offers; the regional page still does.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(),
              "上次有未完成的查询（地域透视 1个关键词），点该页的“继续未完成的查询”接着查询");
    EXPECT_EQ(label(), "数据处理完毕");

    panelOf(restarted, 0)->continueButton()->click();
    restarted.runner().waitIdle([this] { pump(); });
    pump();
    for (const std::string& text : shown)
        EXPECT_EQ(text.find("直通车关键词获取 1个"), std::string::npos);
    restarted.shutdownJobs();

    const std::vector<RunInfo> runs = savedRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].job, history::HistoryJob::Related);
    EXPECT_EQ(runs[0].keywords, keywords({"s1"}));
    EXPECT_EQ(runs[1].job, history::HistoryJob::Regional);
    EXPECT_EQ(runs[1].keywords, keywords({"r2"}));
    EXPECT_EQ(runs[1].rowCount, 34);
}

// Closing the program while a run waits on the platform: the run is kept with what it had,
// ending "已关闭".
TEST_F(RunRecordingTest, RunCutShortByClosingIsKeptWithWhatItHad) {
    configure("reset=1&trouble=stall&troubleKeyword=b&stallMs=20000");
    type("编辑框8", "a\nb");
    click("按钮8");
    ASSERT_TRUE(pumpUntil([&] { return window->regionalList()->rowCount() == 34; }));
    pumpUntil([] { return false; }, 300);  // b's request is out and waiting
    window->shutdownJobs();

    const std::vector<RunInfo> runs = savedRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].ending, RunEnding::Closed);
    EXPECT_EQ(runs[0].keywords, keywords({"a", "b"}));
    EXPECT_EQ(runs[0].rowCount, 34);
}

}  // namespace
}  // namespace korvalo::testing
