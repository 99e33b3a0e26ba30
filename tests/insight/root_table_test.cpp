// The opportunity score on rows worked out by hand, and the sums per root read from the
// result lists' columns.
#include "insight/root_table.h"

#include <gtest/gtest.h>

#include <cmath>

#include "insight/opportunity_score.h"
#include "insight/root_dictionary.h"
#include "lists/result_list_columns.h"
#include "text/code_page.h"

namespace korvalo::insight {
namespace {

using lists::ResultListKind;

TEST(OpportunityScore, HandComputedRows) {
    // A: 100 / 2.5 × 5% = 2 orders; raw 2 × ln(100) ÷ (1 + 100/133.33) = 2 ln100 ÷ 1.75.
    // B: no price, so nothing is bought: 0.
    // C: 100 / 5 × 10% = 2 orders; raw 2 × ln(10) ÷ (1 + 300/133.33) = ln100 ÷ 3.25.
    // Scaled: A 100, C = 100 × (1/3.25) ÷ (2/1.75) = 26.923...
    const std::vector<ScoreFigures> rows = {
        {99, 5, 2.5, 100},
        {50, 3, 0, 0},
        {9, 10, 5, 300},
    };
    const std::vector<Scored> s = opportunityScores(rows);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_DOUBLE_EQ(s[0].ordersPerHundred, 2.0);
    EXPECT_DOUBLE_EQ(s[0].score, 100.0);
    EXPECT_DOUBLE_EQ(s[1].ordersPerHundred, 0.0);
    EXPECT_DOUBLE_EQ(s[1].score, 0.0);
    EXPECT_DOUBLE_EQ(s[2].ordersPerHundred, 2.0);
    EXPECT_NEAR(s[2].score, 100.0 * 0.5 * 1.75 / 3.25, 1e-9);
}

TEST(OpportunityScore, EdgeRows) {
    const struct {
        std::vector<ScoreFigures> rows;
        std::vector<double> scores;
    } cases[] = {
        {{}, {}},
        // Nothing with both volume and orders: 0 throughout, never a division by zero.
        {{{0, 5, 10, 0}, {100, 0, 10, 0}}, {0, 0}},
        // Negative and non-numbers count as 0; no competition anywhere leaves volume and orders.
        {{{-5, 5, 10, -3},
          {NAN, 5, 10, 0},
          {std::exp(2.0) - 1, 5, 10, 0},
          {std::exp(1.0) - 1, 5, 10, 0}},
         {0, 0, 100, 50}},
    };
    for (const auto& c : cases) {
        const std::vector<Scored> s = opportunityScores(c.rows);
        ASSERT_EQ(s.size(), c.scores.size());
        for (std::size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(s[i].score, c.scores[i], 1e-9) << i;
    }
    EXPECT_DOUBLE_EQ(ordersPerHundredYuan(4, 2), 0.5);
    EXPECT_DOUBLE_EQ(ordersPerHundredYuan(0, 2), 0.0);
    EXPECT_DOUBLE_EQ(ordersPerHundredYuan(-4, 2), 0.0);
}

const char* const kClothes = "连衣裙 60 n\n夏季 1500 t\n女装 50 n\n新款 80 n\n";

// A related list row: 编号, 关键词, 展现指数, 点击指数, 点击率, 点击转化率, 市场均价, 竞争度.
std::vector<Text> relatedRow(const char* keyword, const char* impressions, const char* clicks,
                             const char* rate, const char* conversion, const char* price,
                             const char* competition) {
    return {"1", utf8ToGbk(keyword), impressions, clicks, rate, conversion, price, competition};
}

TEST(RootTable, SumsAndClickWeightedMeansPerRoot) {
    const Segmenter s(std::make_shared<WordTable>(buildGeneralTable(kClothes)), {});
    const std::vector<std::vector<Text>> rows = {
        relatedRow("夏季连衣裙", "100", "10", "4", "2", "1", "10"),
        relatedRow("新款连衣裙", "200", "30", "8", "6", "3", "30"),
        relatedRow("新款女装女装", "50", "0", "1", "1", "7", "5"),  // 女装 counts once
        relatedRow("", "999", "999", "9", "9", "9", "9"),           // no keyword: left out
    };
    const std::vector<KeywordFigures> keywords =
        keywordFigures(rows, ResultListKind::Related, TrafficKind::InSite);
    ASSERT_EQ(keywords.size(), 3u);
    RootAnalysis a = analyseRoots(keywords, s);
    ASSERT_EQ(a.roots.size(), 4u);
    EXPECT_EQ(a.keywordScores.size(), 3u);
    const auto root = [&](const char* utf8) -> const RootRow& {
        for (const RootRow& r : a.roots)
            if (r.root == utf8ToGbk(utf8)) return r;
        ADD_FAILURE() << utf8;
        return a.roots.front();
    };
    const RootRow& dress = root("连衣裙");
    EXPECT_EQ(dress.keywordCount, 2);
    EXPECT_DOUBLE_EQ(dress.impressions, 300);
    EXPECT_DOUBLE_EQ(dress.clicks, 40);
    EXPECT_DOUBLE_EQ(dress.clickRate, (4 * 10 + 8 * 30) / 40.0);
    EXPECT_DOUBLE_EQ(dress.conversion, (2 * 10 + 6 * 30) / 40.0);
    EXPECT_DOUBLE_EQ(dress.price, (1 * 10 + 3 * 30) / 40.0);
    EXPECT_DOUBLE_EQ(dress.competition, 20);
    EXPECT_EQ(dress.keywords, (std::vector<std::uint32_t>{0, 1}));
    // Every keyword of 女装 has no clicks: plain means.
    const RootRow& women = root("女装");
    EXPECT_EQ(women.keywordCount, 1);
    EXPECT_DOUBLE_EQ(women.price, 7);
    EXPECT_EQ(root("新款").keywords, (std::vector<std::uint32_t>{1, 2}));

    // Scored over the roots held by two keywords or more only: 连衣裙 and 新款.
    scoreRoots(a.roots, 2);
    EXPECT_DOUBLE_EQ(root("夏季").scored.score, 0);
    // The related list's price is in fen: 2.5 fen buys 4,000 clicks per 100 yuan.
    EXPECT_DOUBLE_EQ(dress.priceYuan, 0.025);
    EXPECT_DOUBLE_EQ(dress.scored.ordersPerHundred, 100 / 0.025 * 5 / 100);
    const double best = std::max(dress.scored.score, root("新款").scored.score);
    EXPECT_DOUBLE_EQ(best, 100);
}

TEST(RootTable, BatchListFiguresOfTheChosenTrafficKind) {
    // 编号, 关键词, then four groups of 展现占比 展现指数 点击指数 点击率 点击转化率 市场均价
    // 竞争度.
    std::vector<Text> row = {"1", utf8ToGbk("新款连衣裙")};
    for (int group = 0; group < 4; ++group)
        for (int f = 0; f < 7; ++f) row.push_back(std::to_string(group * 10 + f));
    const TrafficKind kinds[] = {TrafficKind::InSite, TrafficKind::OffSite, TrafficKind::Pc,
                                 TrafficKind::Wireless};
    for (int g = 0; g < 4; ++g) {
        const std::vector<KeywordFigures> k =
            keywordFigures({row}, ResultListKind::Batch, kinds[g]);
        ASSERT_EQ(k.size(), 1u);
        EXPECT_EQ(k[0].impressions, g * 10 + 1);
        EXPECT_EQ(k[0].clicks, g * 10 + 2);
        EXPECT_EQ(k[0].clickRate, g * 10 + 3);
        EXPECT_EQ(k[0].conversion, g * 10 + 4);
        EXPECT_EQ(k[0].price, g * 10 + 5);
        EXPECT_EQ(k[0].priceYuan, g * 10 + 5);  // the batch list shows yuan
        EXPECT_EQ(k[0].competition, g * 10 + 6);
    }
    // From a list store: only the checked rows when asked, with their row ids.
    lists::ListStore store(lists::resultListColumns(ResultListKind::Batch));
    store.appendRow(row);
    const lists::RowId second = store.appendRow(row);
    store.setCheckState(1, 1);
    const auto checked = keywordFigures(store, ResultListKind::Batch, TrafficKind::Pc, true);
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0].rowId, second);
    EXPECT_EQ(keywordFigures(store, ResultListKind::Batch, TrafficKind::Pc, false).size(), 2u);
}

TEST(RootTable, TwoRunsComparedByRoot) {
    const Segmenter s(std::make_shared<WordTable>(buildGeneralTable(kClothes)), {});
    const std::vector<KeywordFigures> older =
        keywordFigures({relatedRow("夏季连衣裙", "100", "10", "1", "1", "1", "1"),
                        relatedRow("夏季女装", "100", "50", "1", "1", "1", "1")},
                       ResultListKind::Related, TrafficKind::InSite);
    const std::vector<KeywordFigures> newer =
        keywordFigures({relatedRow("新款连衣裙", "100", "70", "1", "1", "1", "1"),
                        relatedRow("夏季女装", "100", "20", "1", "1", "1", "1")},
                       ResultListKind::Related, TrafficKind::InSite);
    const std::vector<RootChange> c = compareRoots(older, newer, s);
    ASSERT_EQ(c.size(), 4u);
    // 新款 +70, 连衣裙 +60, 女装 -30, 夏季 -40.
    const char* order[] = {"新款", "连衣裙", "女装", "夏季"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c[i].root, utf8ToGbk(order[i])) << i;
    EXPECT_EQ(c[0].olderCount, 0);
    EXPECT_EQ(c[0].newerCount, 1);
    EXPECT_DOUBLE_EQ(c[1].olderClicks, 10);
    EXPECT_DOUBLE_EQ(c[1].newerClicks, 70);
    EXPECT_EQ(c[3].olderCount, 2);
    EXPECT_EQ(c[3].newerCount, 1);
    // Scores on one scale over both runs: 新款's 70 clicks are the best of either run; every
    // figure else being equal, a root's score follows ln(1 + clicks).
    EXPECT_DOUBLE_EQ(c[0].newerScore, 100);
    EXPECT_NEAR(c[1].olderScore, 100 * std::log1p(10.0) / std::log1p(70.0), 1e-9);
    EXPECT_NEAR(c[3].newerScore, 100 * std::log1p(20.0) / std::log1p(70.0), 1e-9);
}

}  // namespace
}  // namespace korvalo::insight
