// The opportunity score of keywords and roots, shown in the window "词根分析".
//
//   每百元预计成交 = 100 ÷ 市场均价 × 点击转化率 ÷ 100
//     (the clicks 100 yuan buys at the market price, times the share of clicks that order;
//      点击转化率 is a percentage as the lists show it: 3.5 means 3.5 %)
//   原始分 = 每百元预计成交 × ln(1 + 点击指数) ÷ (1 + 竞争度 ÷ 平均竞争度)
//     (volume counts with its logarithm, so a huge word does not flatten the rest; competition
//      counts against the mean competition of the table, so its unit does not matter)
//   机会分 = 100 × 原始分 ÷ 最高原始分 of the table   (0 - 100)
//
// A row without a price or conversion orders nothing and scores 0; negative figures count as
// 0; a table whose best raw score is 0 scores 0 throughout.
#pragma once

#include <vector>

namespace korvalo::insight {

struct ScoreFigures {
    double clicks = 0;       // 点击指数
    double conversion = 0;   // 点击转化率, percent
    double price = 0;        // 市场均价, yuan
    double competition = 0;  // 竞争度
};

double ordersPerHundredYuan(double price, double conversionPercent);

struct Scored {
    double ordersPerHundred = 0;  // 每百元预计成交
    double score = 0;             // 机会分, 0 - 100
};

// The scores of every row, scaled over the rows given.
std::vector<Scored> opportunityScores(const std::vector<ScoreFigures>& rows);

// The formula as the window shows it to the seller (UTF-8).
const char* opportunityFormulaText();

}  // namespace korvalo::insight
