// The keyword batch job through the page "关键词批量查询": exact requests, the four traffic
// groups, numbering across runs, expired logins, pause, resume and stop, the column group
// switches, and the second reply finding its keyword's row.
#include "lists/result_list_widgets.h"
#include "test_query_fixture.h"

namespace korvalo::testing {
namespace {

using Item =
    std::vector<std::string>;  // impressionRate impression click ctr cvr avgPrice competition

std::string networkReply(const std::vector<Item>& items) {
    static const char* keys[] = {"impressionRate", "impression", "click", "ctr", "cvr",
                                 "avgPrice",       "competition"};
    std::string out = R"({"code":"200","msg":"","result":[)";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += i ? ",{" : "{";
        out += R"("networkType":")" + platformText(i ? "站外" : "站内") + "\"";
        for (int k = 0; k < 7; ++k)
            out += ",\"" + std::string(keys[k]) + "\":\"" + items[i][k] + "\"";
        out += "}";
    }
    return out + "]}";
}

const std::string kEmptyReply = R"({"code":"200","msg":"","result":[]})";

class BatchQueryTest : public QueryJobsTest {
  protected:
    lists::CheckListView* list() { return window->batchList(); }
    void run(const std::string& keywords) {
        type("编辑框9", keywords);
        click("按钮10");
        waitForJobs();
    }
    // Cells from `first` on, `count` of them.
    std::vector<std::string> cells(int r, int first, int count = 7) {
        std::vector<std::string> out;
        for (int c = first; c < first + count; ++c) out.push_back(cell(list(), r, c));
        return out;
    }
    int rowOfKeyword(const std::string& keyword) {
        for (int r = 0; r < list()->rowCount(); ++r)
            if (cell(list(), r, 1) == keyword) return r;
        return -1;
    }
};

TEST_F(BatchQueryTest, RequestsCellsAndNumberingAcrossRuns) {
    fixReply(kNetworkPath, "abc",
             networkReply({{"4523", "12", "34", "523", "0", "150", "88"},
                           {"100", "5", "6", "7", "8", "9", "10"},
                           {"1299", "56", "78", "1299", "250", "1234", "99"}}),
             "1");
    fixReply(
        kNetworkPath, "abc",
        networkReply({{"0", "1", "2", "3", "4", "5", "6"}, {"x", "7", "8", "abc", "", "10", "11"}}),
        "2");
    run("abc\n\n连衣裙");

    // Three keywords, two requests each; the keyword once encoded in the URL, twice in the
    // referer part; the token as it stands.
    const std::string utf8Dress = "%E8%BF%9E%E8%A1%A3%E8%A3%99";
    const std::string twiceDress = "%25E8%25BF%259E%25E8%25A1%25A3%25E8%25A3%2599";
    const std::pair<std::string, std::string> keys[] = {
        {"%61%62%63", "%2561%2562%2563"}, {"", ""}, {utf8Dress, twiceDress}};
    const auto sent = requests(kNetworkPath);
    ASSERT_EQ(sent.size(), 6u);
    for (std::size_t k = 0; k < 3; ++k) {
        for (int type = 1; type <= 2; ++type) {
            const sim::RecordedRequest& r = sent[k * 2 + (type - 1)];
            EXPECT_EQ(r.method, "POST");
            EXPECT_EQ(r.query, "bidwordstr=" + keys[k].first +
                                   "&startDate=2016-3-9&endDate=2016-3-9&perspectiveType=" +
                                   std::to_string(type));
            EXPECT_EQ(r.body,
                      "sla=json&isAjaxRequest=true&token=tkc0ffee&_referer=%2Ftools%2Finsight%2F"
                      "queryresult%3Fkws%3D" +
                          keys[k].second + "%26tab%3Dtabs-region%26start%3D%26end%3D");
            EXPECT_NE(r.header("Cookie").find("cookie2=c0ffee"), std::string::npos);
        }
    }

    // The empty keyword's replies hold no item: no row for it.
    ASSERT_EQ(list()->rowCount(), 2);
    EXPECT_EQ(cell(list(), 0, 0), "1");
    EXPECT_EQ(cell(list(), 0, 1), "abc");
    EXPECT_EQ(cells(0, 2),
              (std::vector<std::string>{"45.23", "12", "34", "5.23%", "0%", "1.5", "88"}));
    // A third item overwrites the off-site group: the last wins.
    EXPECT_EQ(cells(0, 9),
              (std::vector<std::string>{"12.99", "56", "78", "12.99%", "2.5%", "12.34", "99"}));
    EXPECT_EQ(cells(0, 16),
              (std::vector<std::string>{"0", "1", "2", "0.03%", "0.04%", "0.05", "6"}));
    // Values that are not numbers count as 0.
    EXPECT_EQ(cells(0, 23), (std::vector<std::string>{"0", "7", "8", "0%", "0%", "0.1", "11"}));
    EXPECT_EQ(cell(list(), 1, 0), "2");
    EXPECT_EQ(cell(list(), 1, 1), "连衣裙");
    for (int group : {2, 9, 16, 23}) {
        EXPECT_FALSE(cell(list(), 1, group + 1).empty()) << group;
        EXPECT_EQ(cell(list(), 1, group + 3).back(), '%') << group;
    }
    EXPECT_EQ(status(), "数据处理完毕");
    EXPECT_TRUE(messages.empty());

    // The list is never cleared by the job: a second run numbers on from the row count.
    run("abc");
    ASSERT_EQ(list()->rowCount(), 3);
    EXPECT_EQ(cell(list(), 2, 0), "3");
    EXPECT_EQ(cells(2, 2), cells(0, 2));
}

TEST_F(BatchQueryTest, ExpiredLoginOnFirstRequestOfSecondKeyword) {
    configure("expireAfter=2");
    run("a\nb\nc");
    // a: two requests; b: the first says the login expired; c is never asked.
    EXPECT_EQ(requests(kNetworkPath).size(), 3u);
    ASSERT_EQ(list()->rowCount(), 1);
    EXPECT_EQ(cell(list(), 0, 1), "a");
    EXPECT_EQ(messages, std::vector<std::string>{"登录失效 请重新登录"});
    EXPECT_EQ(captions, std::vector<std::string>{"登陆直通车解锁高级功能"});
    EXPECT_EQ(status(), "数据处理完毕（2个关键词未查询：登录已失效）");
}

TEST_F(BatchQueryTest, ExpiredLoginOnSecondRequestLeavesTheCaption) {
    configure("expireAfter=1");
    run("a\nb");
    EXPECT_EQ(requests(kNetworkPath).size(), 2u);
    ASSERT_EQ(list()->rowCount(), 1);
    EXPECT_FALSE(cell(list(), 0, 2).empty());
    EXPECT_FALSE(cell(list(), 0, 9).empty());
    EXPECT_TRUE(cell(list(), 0, 16).empty());
    EXPECT_EQ(messages, std::vector<std::string>{"登录失效 请重新登录"});
    EXPECT_TRUE(captions.empty());
    // a lacks its second request: a and b are left unasked.
    EXPECT_EQ(status(), "数据处理完毕（2个关键词未查询：登录已失效）");
}

TEST_F(BatchQueryTest, PauseHoldsTheNextRequestUntilResumed) {
    // "结束" while nothing runs has no effect on the next run: its start clears the flags.
    menu(window->batchMenu(), "结束");
    sim.state().setSwitches({.delayMs = 300});
    type("编辑框9", "a\nb");
    click("按钮10");
    menu(window->batchMenu(), "暂停");
    ASSERT_TRUE(pumpUntil([&] { return status() == "已经暂停获取"; }));
    pumpUntil([] { return false; }, 600);
    EXPECT_EQ(status(), "已经暂停获取");
    EXPECT_EQ(requests(kNetworkPath).size(), 1u);
    EXPECT_EQ(list()->rowCount(), 0);  // held before the first reply's row

    menu(window->batchMenu(), "开始");
    waitForJobs();
    EXPECT_EQ(requests(kNetworkPath).size(), 4u);
    EXPECT_EQ(list()->rowCount(), 2);
    EXPECT_FALSE(cell(list(), 1, 23).empty());
    EXPECT_EQ(status(), "数据处理完毕");
}

TEST_F(BatchQueryTest, StopWhilePausedInSecondPhaseSendsNothingMore) {
    sim.state().setSwitches({.delayMs = 400});
    type("编辑框9", "a\nb\nc");
    click("按钮10");
    // a's row is written and its second request is on its way: pause, then stop while paused.
    ASSERT_TRUE(pumpUntil([&] { return list()->rowCount() == 1; }));
    pumpUntil([] { return false; }, 100);
    menu(window->batchMenu(), "暂停");
    ASSERT_TRUE(pumpUntil([&] { return status() == "已经暂停获取"; }));
    EXPECT_EQ(requests(kNetworkPath).size(), 2u);
    menu(window->batchMenu(), "结束");
    waitForJobs();
    pumpUntil([] { return false; }, 600);  // a request sent late would be on record now
    // Nothing goes out after "结束"; a's second reply, held by the pause, is not written, so
    // a stays for a continued run with b and c.
    EXPECT_EQ(requests(kNetworkPath).size(), 2u);
    ASSERT_EQ(list()->rowCount(), 1);
    EXPECT_EQ(cell(list(), 0, 1), "a");
    EXPECT_TRUE(cell(list(), 0, 16).empty());
    EXPECT_EQ(status(), "数据处理完毕");
}

TEST_F(BatchQueryTest, ColumnGroupSwitchesHideAndShowWithoutChangingCells) {
    struct Group {
        const char* box;
        int first;
    };
    const Group groups[] = {{"选择框3", 2}, {"选择框4", 9}, {"选择框6", 16}, {"选择框5", 23}};
    for (const Group& g : groups) {
        auto* box = control<QCheckBox>(g.box);
        ASSERT_TRUE(box->isChecked());
        box->click();
        for (int c = 2; c < 30; ++c)
            EXPECT_EQ(list()->listColumnWidth(c), c >= g.first && c < g.first + 7 ? 0 : 120)
                << g.box << " column " << c;
        // Rows added while hidden fill the hidden columns as usual.
        run("a");
        EXPECT_FALSE(cell(list(), list()->rowCount() - 1, g.first).empty()) << g.box;
        box->click();
        for (int c = g.first; c < g.first + 7; ++c) EXPECT_EQ(list()->listColumnWidth(c), 120);
    }
}

TEST_F(BatchQueryTest, SecondReplyFollowsItsRowThroughASort) {
    fixReply(kNetworkPath, "a", networkReply({{"1", "10", "1", "1", "1", "1", "1"}}), "1");
    fixReply(kNetworkPath, "b", networkReply({{"1", "20", "1", "1", "1", "1", "1"}}), "1");
    fixReply(kNetworkPath, "a", networkReply({{"1", "111", "1", "1", "1", "1", "1"}}), "2");
    fixReply(kNetworkPath, "b", networkReply({{"1", "222", "1", "1", "1", "1", "1"}}), "2");
    sim.state().setSwitches({.delayMs = 400});
    type("编辑框9", "a\nb");
    click("按钮10");
    // b's row is there and its second request is under way: sort b's row to the top.
    ASSERT_TRUE(pumpUntil([&] { return list()->rowCount() == 2; }));
    lists::sortByHeaderClick(list(), lists::ResultListKind::Batch, 3);
    if (cell(list(), 0, 1) != "b")
        lists::sortByHeaderClick(list(), lists::ResultListKind::Batch, 3);
    ASSERT_EQ(cell(list(), 0, 1), "b");
    waitForJobs();
    EXPECT_EQ(cell(list(), rowOfKeyword("a"), 17), "111");
    EXPECT_EQ(cell(list(), rowOfKeyword("b"), 17), "222");
}

TEST_F(BatchQueryTest, SecondReplyIsDroppedWhenItsRowWasCleared) {
    sim.state().setSwitches({.delayMs = 400});
    type("编辑框9", "x");
    click("按钮10");
    ASSERT_TRUE(pumpUntil([&] { return list()->rowCount() == 1; }));
    menu(window->batchMenu(), "清空");
    waitForJobs();
    EXPECT_EQ(requests(kNetworkPath).size(), 2u);
    EXPECT_EQ(list()->rowCount(), 0);
}

TEST_F(BatchQueryTest, SecondReplyAloneStillGivesTheKeywordItsRow) {
    fixReply(kNetworkPath, "y", kEmptyReply, "1");
    fixReply(kNetworkPath, "y",
             networkReply({{"100", "1", "2", "300", "400", "500", "6"},
                           {"200", "3", "4", "700", "800", "900", "7"}}),
             "2");
    run("a\ny");
    ASSERT_EQ(list()->rowCount(), 2);
    EXPECT_EQ(cell(list(), 1, 0), "2");
    EXPECT_EQ(cell(list(), 1, 1), "y");
    EXPECT_EQ(cells(1, 2, 14), std::vector<std::string>(14));
    EXPECT_EQ(cells(1, 16), (std::vector<std::string>{"1", "1", "2", "3%", "4%", "5", "6"}));
    EXPECT_EQ(cells(1, 23), (std::vector<std::string>{"2", "3", "4", "7%", "8%", "9", "7"}));
}

TEST_F(BatchQueryTest, EmptyKeywordBoxAsksForKeywordsAndStartsNothing) {
    run("");
    EXPECT_EQ(messages, std::vector<std::string>{"请您输入需要查询的关键词"});
    EXPECT_TRUE(requests(kNetworkPath).empty());
}

}  // namespace
}  // namespace korvalo::testing
