// The related keyword job through the page "直通车关键词获取": exact requests with the fixed
// referer, cleaned words and scaled figures, numbering across seeds and runs, the day choice,
// the delay choice between seeds, and replies that add nothing.
#include <QElapsedTimer>

#include "test_query_fixture.h"

namespace korvalo::testing {
namespace {

using Word = std::vector<std::string>;  // word impression click ctr cvr avgPrice competition

std::string relatedReply(const std::vector<Word>& words) {
    static const char* keys[] = {"word", "impression", "click",      "ctr",
                                 "cvr",  "avgPrice",   "competition"};
    std::string out = R"({"code":"200","msg":"","result":{"relatedWords":[)";
    for (std::size_t i = 0; i < words.size(); ++i) {
        out += i ? ",{" : "{";
        for (int k = 0; k < 7; ++k) {
            out += (k ? ",\"" : "\"") + std::string(keys[k]) + "\":\"";
            out += k == 0 ? platformText(words[i][k]) : words[i][k];
            out += "\"";
        }
        out += "}";
    }
    return out + "]}}";
}

const std::string kReferer =
    "&_referer=%2Ftools%2Finsight%2Fqueryresult%3Fkws%3D%25E7%2594%25B7%25E8%25A3%2585%26tab%3D"
    "tabs-category%26start%3D%26end%3D";

class RelatedQueryTest : public QueryJobsTest {
  protected:
    lists::CheckListView* list() { return window->relatedList(); }
    void run(const std::string& seeds) {
        type("编辑框21", seeds);
        click("按钮34");
        waitForJobs();
    }
};

TEST_F(RelatedQueryTest, RequestsCleanedWordsAndScaledFigures) {
    fixReply(kRelatedPath, "男装",
             relatedReply({{"<b>连衣裙<\\/b>女", "888", "250", "523", "100", "123", "1024"},
                           {"春<b>男装<\\/b>", "x", "abc", "0", "7", "4.5", ""}}));
    run("男装\n\nab");

    const auto sent = requests(kRelatedPath);
    ASSERT_EQ(sent.size(), 3u);
    const std::string keys[] = {"%E7%94%B7%E8%A3%85", "", "%61%62"};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(sent[k].method, "POST");
        EXPECT_EQ(sent[k].query, "bidwordstr=" + keys[k] + "&theDate=2016-3-9");
        EXPECT_EQ(sent[k].body, "sla=json&isAjaxRequest=true&token=tkc0ffee" + kReferer);
    }

    ASSERT_GE(list()->rowCount(), 2 + 5);
    EXPECT_EQ(row(list(), 0), (std::vector<std::string>{"1", "连衣裙女", "888", "2.5", "5.23", "1",
                                                        "123", "1024"}));
    EXPECT_EQ(row(list(), 1),
              (std::vector<std::string>{"2", "春男装", "x", "0", "0", "0.07", "4.5", ""}));
    // ab's generated words follow, numbered on, each holding the seed without bold marks.
    for (int r = 2; r < list()->rowCount(); ++r) {
        EXPECT_EQ(cell(list(), r, 0), std::to_string(r + 1));
        EXPECT_NE(cell(list(), r, 1).find("ab"), std::string::npos);
        EXPECT_EQ(cell(list(), r, 1).find('<'), std::string::npos);
        EXPECT_FALSE(cell(list(), r, 7).empty());
    }
}

TEST_F(RelatedQueryTest, RowsAccumulateAcrossRunsAndDayChoiceNone) {
    configure("relatedWords=40");
    run("a");
    ASSERT_EQ(list()->rowCount(), 40);
    control<QComboBox>("组合框26")->setCurrentIndex(-1);
    run("b");
    ASSERT_EQ(list()->rowCount(), 80);
    EXPECT_EQ(cell(list(), 40, 0), "41");
    EXPECT_NE(cell(list(), 40, 1).find("b"), std::string::npos);
    EXPECT_EQ(cell(list(), 79, 0), "80");
    EXPECT_FALSE(cell(list(), 79, 7).empty());  // the last new row is complete
    EXPECT_EQ(requests(kRelatedPath).back().query, "bidwordstr=%62&theDate=");
}

TEST_F(RelatedQueryTest, EmptyBoxAddsNothingAndExpiredLoginsAreReported) {
    run("");
    EXPECT_TRUE(requests(kRelatedPath).empty());
    EXPECT_TRUE(messages.empty());

    // The simulator answers only for its token and its session cookie; otherwise the reply
    // says the login expired, which this page reports as the other two do.
    {
        std::lock_guard guard(sessionState().sessionLock);
        sessionState().sessionToken = "tkother";
    }
    run("a\nb");
    EXPECT_EQ(requests(kRelatedPath).size(), 1u) << "the run ends at the expired login";
    EXPECT_EQ(list()->rowCount(), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"登录失效 请重新登录"});
    EXPECT_EQ(captions, std::vector<std::string>{"登陆直通车解锁高级功能"});
}

TEST_F(RelatedQueryTest, DelayChoiceSpacesTheSeeds) {
    control<QComboBox>("组合框27")->setCurrentIndex(1);  // "延时3秒"
    QElapsedTimer timer;
    timer.start();
    run("a");  // one seed: nothing to wait for
    EXPECT_LT(timer.elapsed(), 2500);
    timer.restart();
    run("a\nb");
    EXPECT_GE(timer.elapsed(), 2100);  // 3 s with a spread of 30%
    EXPECT_EQ(requests(kRelatedPath).size(), 3u);
}

}  // namespace
}  // namespace korvalo::testing
