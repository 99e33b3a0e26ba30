// The regional perspective job through the page "地域透视": exact requests, the one-decimal
// cells, merge mode with sums and means over all merged keywords, clearing at every start and
// the expired login.
#include "test_query_fixture.h"

namespace korvalo::testing {
namespace {

using Province = std::vector<std::string>;  // area impression click ctr cvr avgPrice

// Builds the reply body the job reads, with six string fields per province in the Province column
// order. Only the area name goes through platformText, so raw figures such as "x" or "abc" reach
// the job as they are.
std::string areaReply(const std::vector<Province>& provinces) {
    static const char* keys[] = {"area", "impression", "click", "ctr", "cvr", "avgPrice"};
    std::string out = R"({"code":"200","msg":"","result":{"areaList":[)";
    for (std::size_t i = 0; i < provinces.size(); ++i) {
        out += i ? ",{" : "{";
        for (int k = 0; k < 6; ++k) {
            out += (k ? ",\"" : "\"") + std::string(keys[k]) + "\":\"";
            out += k == 0 ? platformText(provinces[i][k]) : provinces[i][k];
            out += "\"";
        }
        out += "}";
    }
    return out + "]}}";
}

class RegionalQueryTest : public QueryJobsTest {
  protected:
    lists::CheckListView* list() { return window->regionalList(); }
    void setMerge(bool on) { control<QCheckBox>("选择框2")->setChecked(on); }
    void run(const std::string& keywords) {
        type("编辑框8", keywords);
        click("按钮8");
        waitForJobs();
    }
};

TEST_F(RegionalQueryTest, RequestsAndOneDecimalCells) {
    // This choice makes the requests below carry startDate=2016-3-3 and endDate=2016-3-9, which
    // are the seven days ending on the end date.
    control<QComboBox>("组合框12")->setCurrentIndex(2);  // "过去一周"
    fixReply(kAreaPath, "ab",
             areaReply({{"北京", "1200", "34", "1299", "500", "1234"},
                        {"上海", "7", "x", "abc", "5", "100"}}));
    // The empty middle line still sends its own request, with an empty bidwordstr, and adds no
    // rows.
    run("ab\n\n浙");

    const auto sent = requests(kAreaPath);
    ASSERT_EQ(sent.size(), 3u);
    // In the query, each keyword byte is percent-encoded once. In the referer, that text is
    // encoded again byte by byte, so "%61" becomes "%25%36%31" and every character, digits
    // included, is escaped.
    const std::pair<std::string, std::string> keys[] = {
        {"%61%62", "%25%36%31%25%36%32"}, {"", ""}, {"%E6%B5%99", "%25%45%36%25%42%35%25%39%39"}};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(sent[k].method, "POST");
        EXPECT_EQ(sent[k].query,
                  "bidwordstr=" + keys[k].first + "&startDate=2016-3-3&endDate=2016-3-9");
        EXPECT_EQ(sent[k].body,
                  "sla=json&isAjaxRequest=true&token=tkc0ffee&_referer=%2Ftools%2Finsight%2F"
                  "queryresult%3Fkws%3D" +
                      keys[k].second + "%26tab%3Dtabs-region%26start%3D%26end%3D");
    }

    // ab: 2 provinces; the empty keyword: none; 浙: all 34 generated ones.
    ASSERT_EQ(list()->rowCount(), 36);
    // The ctr "1299" becomes 12.9% (12.99 cut, not rounded), the cvr "500" becomes 5.0%, and the
    // price "1234" becomes 12.3. So the figures are divided by 100 and cut to one decimal.
    EXPECT_EQ(row(list(), 0),
              (std::vector<std::string>{"1", "北京", "1200", "34", "12.9%", "5.0%", "12.3", "ab"}));
    // Unreadable figures give zero, as with "abc" becoming 0.0%. The cvr "5" is 0.05 and shows as
    // 0.0%. An unreadable click count "x" is kept as text.
    EXPECT_EQ(row(list(), 1),
              (std::vector<std::string>{"2", "上海", "7", "x", "0.0%", "0.0%", "1.0", "ab"}));
    // Row numbers run on across keywords: 浙's generated provinces fill rows 2 to 35, starting at
    // 北京 and ending at 澳门.
    EXPECT_EQ(cell(list(), 2, 1), "北京");
    EXPECT_EQ(cell(list(), 35, 0), "36");
    EXPECT_EQ(cell(list(), 35, 1), "澳门");
    EXPECT_EQ(cell(list(), 35, 7), "浙");
    for (int r = 2; r < 36; ++r) {
        const std::string rate = cell(list(), r, 4);
        ASSERT_GE(rate.size(), 4u);
        EXPECT_EQ(rate.substr(rate.size() - 3, 1), ".") << rate;  // one decimal, then "%"
        EXPECT_EQ(rate.back(), '%');
    }
    EXPECT_EQ(status(), "数据处理完毕");
}

TEST_F(RegionalQueryTest, MergeModeSumsCountsAndAveragesOverAllKeywords) {
    fixReply(kAreaPath, "k1",
             areaReply({{"北京", "100", "10", "400", "200", "500"},
                        {"北京市", "1", "1", "100", "100", "100"}}));
    fixReply(kAreaPath, "k2", areaReply({{"北京", "200", "20", "600", "500", "150"}}));
    fixReply(kAreaPath, "k3", areaReply({{"北京", "300", "30", "800", "500", "250"}}));
    setMerge(true);
    // The 300 ms delay leaves time to check a row between k1's reply and the later ones.
    sim.state().setSwitches({.delayMs = 300});
    type("编辑框8", "k1\nk2\nk3");
    click("按钮8");
    // The user checks the 北京 row while k2 is being asked for.
    ASSERT_TRUE(pumpUntil([&] { return list()->rowCount() == 2; }));
    list()->setCheckState(0, 1);
    waitForJobs();

    // One row per province text: 北京市 is not 北京.
    ASSERT_EQ(list()->rowCount(), 2);
    // Rates 4, 6 and 8 give 6.0%; conversion rates 2, 5, 5 give 4.0% (4 exactly, not the
    // halving 3.5 then 4.25); prices 5, 1.5, 2.5 give 3.0.
    EXPECT_EQ(row(list(), 0), (std::vector<std::string>{"1", "北京", "600", "60", "6.0%", "4.0%",
                                                        "3.0", "k1---k2---k3"}));
    // The check made before k2 and k3 were merged into row 0 survives the merge.
    EXPECT_EQ(list()->checkState(0), 1);
    EXPECT_EQ(row(list(), 1),
              (std::vector<std::string>{"2", "北京市", "1", "1", "1.0%", "1.0%", "1.0", "k1"}));
}

TEST_F(RegionalQueryTest, MergeOffKeepsEveryProvinceOfEveryKeyword) {
    run("a\nb");
    ASSERT_EQ(list()->rowCount(), 68);
    for (int r = 0; r < 68; ++r) {
        EXPECT_EQ(cell(list(), r, 0), std::to_string(r + 1));
        EXPECT_EQ(cell(list(), r, 7), r < 34 ? "a" : "b");
    }
}

TEST_F(RegionalQueryTest, MergeModeFoldsGeneratedProvincesAndStartsEmptyEachRun) {
    setMerge(true);
    run("a\nb");
    // The merged list has 34 rows because both keywords produce the same 34 generated provinces,
    // and these fold pairwise.
    ASSERT_EQ(list()->rowCount(), 34);
    run("a\nb");  // cleared at the start, also in merge mode
    ASSERT_EQ(list()->rowCount(), 34);
    EXPECT_EQ(cell(list(), 0, 0), "1");
    EXPECT_EQ(cell(list(), 33, 0), "34");
    for (int r = 0; r < 34; ++r) EXPECT_EQ(cell(list(), r, 7), "a---b");

    // The merged counts are the sums of the two keywords' rows.
    setMerge(false);
    run("a\nb");
    ASSERT_EQ(list()->rowCount(), 68);
    std::vector<std::string> sums;
    // Row r is paired with row r+34 because both keywords list their generated provinces in the
    // same order.
    for (int r = 0; r < 34; ++r)
        sums.push_back(
            std::to_string(std::stol(cell(list(), r, 2)) + std::stol(cell(list(), r + 34, 2))));
    setMerge(true);
    run("a\nb");
    for (int r = 0; r < 34; ++r) EXPECT_EQ(cell(list(), r, 2), sums[r]) << r;
}

TEST_F(RegionalQueryTest, ExpiredLoginOnSecondOfThreeKeywords) {
    // Only the first exchange is answered normally. The second reports the expired login, so c is
    // never asked, and b and c count as not queried. Only a's 34 rows remain.
    configure("expireAfter=1");
    run("a\nb\nc");
    EXPECT_EQ(requests(kAreaPath).size(), 2u);
    EXPECT_EQ(list()->rowCount(), 34);
    EXPECT_EQ(messages, std::vector<std::string>{"登录失效 请重新登录"});
    EXPECT_EQ(captions, std::vector<std::string>{"登陆直通车解锁高级功能"});
    EXPECT_EQ(status(), "数据处理完毕（2个关键词未查询：登录已失效）");
}

TEST_F(RegionalQueryTest, EmptyBoxAndFailedRequestsAddNothing) {
    // An empty box sends nothing, unlike an empty line among keywords.
    run("");
    EXPECT_TRUE(requests(kAreaPath).empty());
    EXPECT_EQ(status(), "数据处理完毕");

    // A server error adds no rows and raises no message box, unlike the expired login, which shows
    // one.
    sim.state().setSwitches({.errorStatus = 500});
    run("a");
    EXPECT_EQ(requests(kAreaPath).size(), 1u);
    EXPECT_EQ(list()->rowCount(), 0);
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace korvalo::testing
