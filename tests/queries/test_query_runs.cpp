// Runs that survive a misbehaving platform, through the real pages against the simulator:
// failures said and counted with the rows kept, risk signals pausing at the keyword until
// "开始", an expired login keeping the queue, "重试失败的关键词" and "继续未完成的查询" sending
// exactly what is left, the progress bar, and closing while runs wait.
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>

#include "advanced/run_panel.h"
#include "test_query_fixture.h"

namespace korvalo::testing {
namespace {

class QueryRunsTest : public QueryJobsTest {
  protected:
    void SetUp() override {
        QueryJobsTest::SetUp();
        QObject::connect(window.get(), &AdvancedWindow::statusTextShown, window.get(),
                         [this](const QString& text) {
                             statuses.push_back(text.toStdString());
                             RunPanel* regional = panel(0);
                             bars.push_back({regional->bar()->value(), regional->bar()->maximum()});
                             failedShown.push_back(regional->failedKeywords().size());
                         });
    }

    RunPanel* panel(int tab) { return window->page(tab)->findChild<RunPanel*>(); }
    void press(QPushButton* button) {
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        button->click();
    }
    bool saw(const std::string& text) const {
        return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
    }
    // The bidwordstr values of the requests to `path`, in order, with their perspective type.
    std::vector<std::string> asked(const char* path) {
        std::vector<std::string> out;
        for (const sim::RecordedRequest& r : requests(path)) {
            const std::string key = r.query.substr(0, r.query.find('&'));
            const auto type = r.query.find("perspectiveType=");
            out.push_back(key.substr(key.find('=') + 1) +
                          (type == std::string::npos ? "" : "/" + r.query.substr(type + 16)));
        }
        return out;
    }
    void startRegional(const std::string& keywords) {
        type("编辑框8", keywords);
        click("按钮8");
    }
    static std::string paused(const std::string& keyword, const std::string& reason) {
        return "关键词“" + keyword + "”触发平台风控（" + reason +
               "），查询已暂停。请在登录窗口完成验证，然后点“继续查询”从该关键词继续";
    }

    // With KORVALO_SCREENSHOT_DIR set, the window is saved there as runs-<name>.png for a look.
    void screenshot(const char* name) {
        const QString dir = qEnvironmentVariable("KORVALO_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        pump();
        EXPECT_TRUE(
            window->grab().save(QDir(dir).filePath(QStringLiteral("runs-%1.png").arg(name))));
    }

    std::vector<std::string> statuses;
    std::vector<std::pair<int, int>> bars;  // the regional bar at each status text
    std::vector<std::size_t> failedShown;   // the regional strip's failure count, likewise
};

// A failing request is said with its keyword and reason while the run goes on, the end text
// counts it, the rows of the others stay, and "重试失败的关键词" sends that request again,
// byte for byte, without clearing the list.
TEST_F(QueryRunsTest, FailuresAreSaidCountedAndRetried) {
    struct Case {
        const char* trouble;
        const char* reason;
    };
    const Case cases[] = {
        {"500", "平台服务器出错（500）"},
        {"empty", "平台返回了空数据"},
        {"stall&stallMs=15500", "平台响应超时"},  // the client waits 15 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trouble);
        configure(std::string("reset=1&trouble=") + c.trouble + "&troubleKeyword=b");
        sim.state().clearRequests();
        statuses.clear();
        failedShown.clear();
        startRegional("a\nb\nc");
        waitForJobs();
        EXPECT_TRUE(saw("关键词“b”查询失败：" + std::string(c.reason)));
        // The count grows while the run goes on: asking c, b is already listed.
        const auto askingC = std::find(statuses.begin(), statuses.end(), "正在透视---c省份信息");
        ASSERT_NE(askingC, statuses.end());
        EXPECT_EQ(failedShown[askingC - statuses.begin()], 1u);
        EXPECT_EQ(status(), "数据处理完毕（1个关键词查询失败）");
        // A stalled request is on record once the simulator has given up on it.
        ASSERT_TRUE(pumpUntil([&] { return requests(kAreaPath).size() == 3; }, 3000));
        std::vector<std::string> keys = asked(kAreaPath);
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, (std::vector<std::string>{"%61", "%62", "%63"}));
        ASSERT_EQ(window->regionalList()->rowCount(), 68);
        EXPECT_EQ(cell(window->regionalList(), 33, 7), "a");
        EXPECT_EQ(cell(window->regionalList(), 34, 7), "c");
        EXPECT_FALSE(panel(0)->continueButton()->isEnabled());
        // The count names the keyword and its reason, and copies them as lines.
        EXPECT_TRUE(panel(0)->failuresButton()->isVisibleTo(panel(0)));
        EXPECT_EQ(panel(0)->failuresButton()->text(), QStringLiteral("1个失败"));
        ASSERT_EQ(panel(0)->failedKeywords().size(), 1u);
        EXPECT_EQ(panel(0)->failedKeywords()[0].keyword, QStringLiteral("b"));
        EXPECT_EQ(panel(0)->failedKeywords()[0].reason.toStdString(), c.reason);
        EXPECT_TRUE(panel(0)->failuresButton()->toolTip().contains(QStringLiteral("b：") +
                                                                   QString::fromUtf8(c.reason)));
        QString copied;
        ui::seams().setClipboardText = [&](const QString& text) { copied = text; };
        for (QAction* a : panel(0)->failuresButton()->actions())
            if (a->objectName() == QStringLiteral("copyFailedReasons")) a->trigger();
        EXPECT_EQ(copied,
                  QStringLiteral("b\t") + QString::fromUtf8(c.reason) + QStringLiteral("\r\n"));
        QWidget* list = panel(0)->showFailedKeywords();
        EXPECT_TRUE(list->isVisible());
        EXPECT_TRUE(
            list->findChild<QPlainTextEdit*>()->toPlainText().startsWith(QStringLiteral("b：")));
        if (c.trouble == cases[0].trouble) {
            screenshot("failed");
            if (const QString dir = qEnvironmentVariable("KORVALO_SCREENSHOT_DIR"); !dir.isEmpty())
                list->grab().save(QDir(dir).filePath(QStringLiteral("runs-failed-list.png")));
        }
        list->close();

        sim::RecordedRequest first;
        for (const sim::RecordedRequest& r : requests(kAreaPath))
            if (r.query.starts_with("bidwordstr=%62&")) first = r;
        press(panel(0)->retryButton());
        waitForJobs();
        const auto sent = requests(kAreaPath);
        ASSERT_EQ(sent.size(), 4u);
        EXPECT_EQ(sent[3].query, first.query);
        EXPECT_EQ(sent[3].body, first.body);
        EXPECT_EQ(sent[3].headers, first.headers);
        EXPECT_EQ(window->regionalList()->rowCount(), 102);
        EXPECT_EQ(cell(window->regionalList(), 101, 7), "b");
        EXPECT_EQ(status(), "数据处理完毕");
        EXPECT_FALSE(panel(0)->retryButton()->isEnabled());
    }
    // Nobody listening: every keyword fails, and the retry goes out once the platform is back.
    setenv("KORVALO_PLATFORM_URL",
           ("http://127.0.0.1:" + std::to_string(sim::closedLoopbackPort())).c_str(), 1);
    sim.state().clearRequests();
    startRegional("x\ny");
    waitForJobs();
    EXPECT_TRUE(saw("关键词“x”查询失败：无法连接平台"));
    EXPECT_EQ(status(), "数据处理完毕（2个关键词查询失败）");
    setenv("KORVALO_PLATFORM_URL", sim.baseUrl().c_str(), 1);
    press(panel(0)->retryButton());
    waitForJobs();
    EXPECT_EQ(asked(kAreaPath), (std::vector<std::string>{"%78", "%79"}));
    EXPECT_EQ(window->regionalList()->rowCount(), 68);
    EXPECT_TRUE(messages.empty());
}

// A risk signal pauses the run at its keyword with a status that says what happened; nothing
// more goes out until "开始", which asks the same keyword again, byte for byte.
TEST_F(QueryRunsTest, RiskSignalsPauseAtTheKeywordUntilStart) {
    struct Case {
        const char* trouble;
        const char* reason;
    };
    const Case cases[] = {
        {"verify", "平台返回了验证页面"},
        {"ratelimit", "平台提示“操作过于频繁”"},
        {"429", "访问被限制（429）"},
        {"403", "访问被拒绝（403）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trouble);
        configure(std::string("reset=1&trouble=") + c.trouble + "&troubleKeyword=b");
        sim.state().clearRequests();
        startRegional("a\nb");
        ASSERT_TRUE(pumpUntil([&] { return status() == paused("b", c.reason); }));
        pumpUntil([] { return false; }, 300);
        EXPECT_EQ(asked(kAreaPath), (std::vector<std::string>{"%61", "%62"}));
        EXPECT_EQ(window->regionalList()->rowCount(), 34);
        EXPECT_EQ(status(), paused("b", c.reason));
        if (c.trouble == cases[0].trouble) screenshot("paused");

        EXPECT_EQ(panel(0)->resumeButton()->text(), QStringLiteral("继续查询"));
        press(panel(0)->resumeButton());
        EXPECT_FALSE(panel(0)->resumeButton()->isEnabled());  // going on: nothing to resume
        waitForJobs();
        const auto sent = requests(kAreaPath);
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[2].query, sent[1].query);
        EXPECT_EQ(sent[2].body, sent[1].body);
        EXPECT_EQ(window->regionalList()->rowCount(), 68);
        EXPECT_EQ(cell(window->regionalList(), 67, 7), "b");
        EXPECT_EQ(status(), "数据处理完毕");
    }
    EXPECT_TRUE(messages.empty());
}

// On the batch page the signal at a keyword's second request pauses as "暂停" does; the menu's
// "开始" sends that second request again (not the first), the row fills, nothing is skipped,
// and the rest of the run waits longer between requests.
TEST_F(QueryRunsTest, BatchSignalOnSecondRequestResumesThatRequestWithLongerWaits) {
    configure("reset=1&trouble=403&troubleAt=4");  // a/1 a/2 b/1 b/2
    type("编辑框9", "a\nb\nc");
    click("按钮10");
    ASSERT_TRUE(pumpUntil([&] { return status() == paused("b", "访问被拒绝（403）"); }));
    EXPECT_EQ(queryRunControl().pauseFlag.load(), 1);
    ASSERT_EQ(window->batchList()->rowCount(), 2);
    EXPECT_TRUE(cell(window->batchList(), 1, 16).empty());
    // The strip's "继续查询" is there exactly while the run waits; the menu's "开始" also goes on.
    EXPECT_TRUE(panel(1)->resumeButton()->isEnabled());

    QElapsedTimer sinceStart;
    sinceStart.start();
    menu(window->batchMenu(), "开始");
    EXPECT_TRUE(pumpUntil([&] { return !panel(1)->resumeButton()->isEnabled(); }, 1000));
    waitForJobs();
    // After the signal a run without delay waits 3 s (+-30%) between requests: b/2 -> c/1 ->
    // c/2 -> end.
    EXPECT_GE(sinceStart.elapsed(), 3 * 2100);
    EXPECT_EQ(asked(kNetworkPath), (std::vector<std::string>{"%61/1", "%61/2", "%62/1", "%62/2",
                                                             "%62/2", "%63/1", "%63/2"}));
    ASSERT_EQ(window->batchList()->rowCount(), 3);
    EXPECT_EQ(cell(window->batchList(), 1, 1), "b");
    EXPECT_FALSE(cell(window->batchList(), 1, 16).empty());
    EXPECT_EQ(status(), "数据处理完毕");
}

// "结束" while paused by a signal ends the run; the keyword stays unfinished.
TEST_F(QueryRunsTest, StopWhileSignalPausedLeavesTheRestUnfinished) {
    configure("reset=1&trouble=verify&troubleKeyword=b");
    type("编辑框9", "a\nb\nc");
    click("按钮10");
    ASSERT_TRUE(pumpUntil([&] { return status() == paused("b", "平台返回了验证页面"); }));
    menu(window->batchMenu(), "结束");
    waitForJobs();
    EXPECT_TRUE(saw("已经停止操作"));
    EXPECT_EQ(status(), "数据处理完毕");
    EXPECT_TRUE(panel(1)->continueButton()->isEnabled());
    sim.state().clearRequests();
    press(panel(1)->continueButton());
    waitForJobs();
    EXPECT_EQ(asked(kNetworkPath), (std::vector<std::string>{"%62/1", "%62/2", "%63/1", "%63/2"}));
    EXPECT_EQ(window->batchList()->rowCount(), 3);
}

// "结束" while a batch keyword's request waits: nothing goes out after the click, the keyword
// whose row is not whole stays for "继续未完成的查询" (from the request it lacks), and the
// continue completes every row without asking anything twice.
TEST_F(QueryRunsTest, StopMidKeywordThenContinueLeavesEveryRowWhole) {
    struct Case {
        const char* name;
        std::size_t answeredBeforeStop;  // replies of a that came before "结束"
        std::vector<std::string> beforeStop, continued;
    };
    const Case cases[] = {
        // As found: 结束 while a's second request (PC/无线) waits.
        {"second request", 1, {"%61/1", "%61/2"}, {"%61/2", "%62/1", "%62/2", "%63/1", "%63/2"}},
        {"first request", 0, {"%61/1"}, {"%61/1", "%61/2", "%62/1", "%62/2", "%63/1", "%63/2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configure("reset=1");
        window->batchList()->deleteAllRows();
        sim.state().clearRequests();
        sim.state().setSwitches({.delayMs = 2000});
        type("编辑框9", "a\nb\nc");
        click("按钮10");
        // Requests are on record once answered; the next one is then on its way.
        ASSERT_TRUE(
            pumpUntil([&] { return requests(kNetworkPath).size() == c.answeredBeforeStop; }, 5000));
        pumpUntil([] { return false; }, 500);
        menu(window->batchMenu(), "结束");
        waitForJobs();
        pumpUntil([] { return false; }, 2500);  // a request sent late would be on record now
        EXPECT_EQ(asked(kNetworkPath), c.beforeStop);
        EXPECT_TRUE(saw("已经停止操作"));
        ASSERT_TRUE(panel(1)->continueButton()->isEnabled());
        if (c.answeredBeforeStop == 1) {
            window->tabs()->setCurrentIndex(1);
            screenshot("stopped");
        }

        sim.state().setSwitches({});
        sim.state().clearRequests();
        press(panel(1)->continueButton());
        waitForJobs();
        EXPECT_EQ(asked(kNetworkPath), c.continued);
        lists::CheckListView* list = window->batchList();
        ASSERT_EQ(list->rowCount(), 3);
        ASSERT_EQ(list->columnCount(), 30);
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(cell(list, r, 1), std::string(1, char('a' + r)));
            for (int col = 0; col < 30; ++col)
                EXPECT_FALSE(cell(list, r, col).empty()) << "row " << r << " column " << col;
        }
        EXPECT_EQ(status(), "数据处理完毕");
        EXPECT_FALSE(panel(1)->continueButton()->isEnabled());
        if (c.answeredBeforeStop == 1) screenshot("continued");
    }
}

// An expired login ends the run as before (message, caption, end text); the keywords not yet
// done stay ready, and after logging in again "继续未完成的查询" runs only those.
TEST_F(QueryRunsTest, ExpiredLoginKeepsTheQueueForContinue) {
    configure("reset=1&expireAfter=1");
    startRegional("a\nb\nc");
    waitForJobs();
    EXPECT_EQ(messages, std::vector<std::string>{"登录失效 请重新登录"});
    EXPECT_EQ(captions, std::vector<std::string>{"登陆直通车解锁高级功能"});
    EXPECT_EQ(status(), "数据处理完毕（2个关键词未查询：登录已失效）");
    EXPECT_FALSE(panel(0)->retryButton()->isEnabled());
    const sim::RecordedRequest expired = requests(kAreaPath)[1];

    logIn();
    configure("reset=1");
    sim.state().clearRequests();
    press(panel(0)->continueButton());
    waitForJobs();
    const auto sent = requests(kAreaPath);
    EXPECT_EQ(asked(kAreaPath), (std::vector<std::string>{"%62", "%63"}));
    EXPECT_EQ(sent[0].body, expired.body);
    EXPECT_EQ(window->regionalList()->rowCount(), 102);
    EXPECT_EQ(status(), "数据处理完毕");
    EXPECT_FALSE(panel(0)->continueButton()->isEnabled());
}

// Expiry at a batch keyword's second request: continuing sends only that second request and
// fills the row its first request made.
TEST_F(QueryRunsTest, BatchContinueAfterExpiryAtSecondRequestFillsTheSameRow) {
    configure("reset=1&expireAfter=3");  // a/1 a/2 b/1 answered, b/2 expired
    type("编辑框9", "a\nb\nc");
    click("按钮10");
    waitForJobs();
    ASSERT_EQ(window->batchList()->rowCount(), 2);
    EXPECT_TRUE(captions.empty());
    logIn();
    configure("reset=1");
    sim.state().clearRequests();
    press(panel(1)->continueButton());
    waitForJobs();
    EXPECT_EQ(asked(kNetworkPath), (std::vector<std::string>{"%62/2", "%63/1", "%63/2"}));
    ASSERT_EQ(window->batchList()->rowCount(), 3);
    EXPECT_EQ(cell(window->batchList(), 1, 1), "b");
    EXPECT_FALSE(cell(window->batchList(), 1, 23).empty());
}

// The related page: a failure is said and counted (the page has no end text otherwise), the
// retry appends the missing seed's rows; a signal waits for the page's "开始".
TEST_F(QueryRunsTest, RelatedPageSaysFailuresRetriesAndPauses) {
    configure("reset=1&trouble=empty&troubleKeyword=b");
    type("编辑框21", "a\nb");
    click("按钮34");
    waitForJobs();
    EXPECT_TRUE(saw("关键词“b”查询失败：平台返回了空数据"));
    EXPECT_EQ(status(), "数据处理完毕（1个关键词查询失败）");
    const int rows = window->relatedList()->rowCount();
    ASSERT_GT(rows, 0);
    press(panel(3)->retryButton());
    waitForJobs();
    EXPECT_EQ(asked(kRelatedPath), (std::vector<std::string>{"%61", "%62", "%62"}));
    ASSERT_GT(window->relatedList()->rowCount(), rows);
    EXPECT_EQ(cell(window->relatedList(), rows, 0), std::to_string(rows + 1));

    configure("reset=1&trouble=429&troubleKeyword=c");
    type("编辑框21", "c");
    click("按钮34");
    ASSERT_TRUE(pumpUntil([&] { return status() == paused("c", "访问被限制（429）"); }));
    press(panel(3)->resumeButton());
    waitForJobs();
    EXPECT_EQ(asked(kRelatedPath).size(), 5u);
    EXPECT_TRUE(messages.empty());
}

// Every page ends every run with its end text: after a failure (counted), after an expired
// login (the keywords never asked counted, with the reason), after a risk pause and "开始".
TEST_F(QueryRunsTest, EveryPageEndsEveryRunWithItsEndText) {
    struct Page {
        int tab;
        const char* edit;
        const char* start;
        int requestsPerKeyword;
    };
    const Page pages[] = {
        {0, "编辑框8", "按钮8", 1}, {1, "编辑框9", "按钮10", 2}, {3, "编辑框21", "按钮34", 1}};
    for (const Page& p : pages) {
        SCOPED_TRACE(p.tab);
        const auto run = [&](const std::string& keywords) {
            type(p.edit, keywords);
            click(p.start);
            waitForJobs();
        };
        configure("reset=1&trouble=500&troubleKeyword=b");
        run("a\nb\nc");
        EXPECT_EQ(status(), "数据处理完毕（1个关键词查询失败）");

        // The login runs out at b: b and c are never asked.
        configure("reset=1&expireAfter=" + std::to_string(p.requestsPerKeyword));
        run("a\nb\nc");
        EXPECT_EQ(status(), "数据处理完毕（2个关键词未查询：登录已失效）");
        EXPECT_TRUE(panel(p.tab)->continueButton()->isEnabled());
        logIn();

        configure("reset=1&trouble=verify&troubleKeyword=b");
        type(p.edit, "a\nb\nc");
        click(p.start);
        ASSERT_TRUE(pumpUntil([&] { return status() == paused("b", "平台返回了验证页面"); }));
        if (p.tab == 1)
            menu(window->batchMenu(), "开始");
        else
            press(panel(p.tab)->resumeButton());
        waitForJobs();
        EXPECT_TRUE(saw("正在重新查询---b"));
        EXPECT_EQ(status(), "数据处理完毕");
        EXPECT_EQ(panel(p.tab)->bar()->value(), 3);
    }
    messages.clear();
}

// The bar shows keywords done of all, stays short of its end while the run goes on and reaches
// it exactly with the end text; the next run starts it again from nothing.
TEST_F(QueryRunsTest, ProgressBarReachesItsEndExactlyWhenTheRunEnds) {
    sim.state().setSwitches({.delayMs = 60});
    for (int run = 0; run < 2; ++run) {
        bars.clear();
        statuses.clear();
        startRegional("a\nb\nc\nd");
        waitForJobs();
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.back(), "数据处理完毕");
        EXPECT_EQ(bars.back(), std::make_pair(4, 4));
        for (std::size_t i = 0; i + 1 < bars.size(); ++i)
            EXPECT_LT(bars[i].first, 4) << statuses[i];
        EXPECT_EQ(bars.front().first, 0) << "a new run starts the bar from nothing";
        const QString time = panel(0)->findChild<QLabel*>(QStringLiteral("runTime"))->text();
        EXPECT_TRUE(time.startsWith(QStringLiteral("共用时 0:0"))) << time.toStdString();
    }
}

// The estimate counts the waits still to come: on the related page, with fast replies and
// "延时3秒", the first seed done leaves a 3 s wait before the second, not "0:00".
TEST_F(QueryRunsTest, TimeLeftCountsTheDelaysToCome) {
    control<QComboBox>("组合框27")->setCurrentIndex(1);
    type("编辑框21", "a\nb");
    click("按钮34");
    RunPanel* strip = panel(3);
    ASSERT_TRUE(pumpUntil([&] { return strip->bar()->value() == 1; }));
    const QString time = strip->findChild<QLabel*>(QStringLiteral("runTime"))->text();
    const qsizetype at = time.indexOf(QStringLiteral("预计剩余 0:0"));
    ASSERT_GE(at, 0) << time.toStdString();
    EXPECT_GE(time.mid(at + 8, 1).toInt(), 2) << time.toStdString();
    window->tabs()->setCurrentIndex(3);
    screenshot("estimate");
    waitForJobs();
    screenshot("related-ended");
}

// Closing while runs wait (after a risk signal on two pages, in a stalled request on the
// third) ends them all within a second; nothing more is written.
TEST_F(QueryRunsTest, ClosingWhileRunsWaitEndsWithinASecond) {
    configure("reset=1&trouble=verify&troubleKeyword=a&troubleTimes=2");
    startRegional("a");
    ASSERT_TRUE(pumpUntil([&] { return status() == paused("a", "平台返回了验证页面"); }));
    type("编辑框9", "a");
    click("按钮10");
    ASSERT_TRUE(pumpUntil([&] { return queryRunControl().pauseFlag.load() == 1; }));
    configure("trouble=stall&troubleKeyword=s&stallMs=20000");
    type("编辑框21", "s");
    click("按钮34");
    pumpUntil([] { return false; }, 300);  // the request is out and waiting

    QElapsedTimer timer;
    timer.start();
    window->close();
    window->shutdownJobs();
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(window->runner().runningCount(), 0u);
    EXPECT_EQ(window->regionalList()->rowCount(), 0);
    EXPECT_EQ(window->relatedList()->rowCount(), 0);
}

}  // namespace
}  // namespace korvalo::testing
