/*
 * Computes, for each row, the orders per hundred yuan and a 0–100 opportunity score relative to
 * the best row given, and supplies the formula text the window shows. A score depends on every row
 * passed in, so scores are computed per table, not per row.
 */
#include "insight/opportunity_score.h"

#include <algorithm>
#include <cmath>

namespace korvalo::insight {
namespace {

// NaN, infinities, zero and negatives all become 0.
double nonNegative(double v) {
    return std::isfinite(v) && v > 0 ? v : 0;
}

}  // namespace

double ordersPerHundredYuan(double price, double conversionPercent) {
    price = nonNegative(price);
    conversionPercent = nonNegative(conversionPercent);
    if (price <= 0) return 0;
    // Example: price 50 and conversion 3.5 give 100 ÷ 50 × 3.5 ÷ 100 = 0.07.
    return 100.0 / price * conversionPercent / 100.0;
}

std::vector<Scored> opportunityScores(const std::vector<ScoreFigures>& rows) {
    double competitionSum = 0;
    for (const ScoreFigures& r : rows) competitionSum += nonNegative(r.competition);
    // The mean covers all rows, zero-competition rows included; competitions 10 and 30 give a mean
    // of 20 and crowd factors of 1.5 and 2.5.
    const double meanCompetition = rows.empty() ? 0 : competitionSum / rows.size();

    std::vector<Scored> out(rows.size());
    std::vector<double> raw(rows.size());
    double best = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ScoreFigures& r = rows[i];
        out[i].ordersPerHundred = ordersPerHundredYuan(r.price, r.conversion);
        const double crowd =
            meanCompetition > 0 ? 1 + nonNegative(r.competition) / meanCompetition : 1;
        raw[i] = out[i].ordersPerHundred * std::log1p(nonNegative(r.clicks)) / crowd;
        best = std::max(best, raw[i]);
    }
    // When best is 0, every score keeps its default 0; an empty input gives an empty result.
    if (best > 0)
        for (std::size_t i = 0; i < rows.size(); ++i) out[i].score = 100.0 * raw[i] / best;
    return out;
}

const char* opportunityFormulaText() {
    return "每百元预计成交 = 100 ÷ 市场均价（元）× 点击转化率%（100 元按市场均价买到的点击 × "
           "转化率；关键词获取列表的均价以分计，先除以 100）\n"
           "机会分 = 100 × 原始分 ÷ 表中最高原始分；原始分 = 每百元预计成交 × ln(1 + 点击指数) ÷ "
           "(1 + 竞争度 ÷ 表中平均竞争度)\n"
           "量越大、每百元成交越多、竞争越小，机会分越高；没有均价或转化率的词为 0 分。";
}

}  // namespace korvalo::insight
