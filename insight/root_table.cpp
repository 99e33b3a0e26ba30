/*
 * Turns result-list rows into per-keyword figures and adds those figures up by root word.
 * columnsOf picks the columns that hold the figures for a list kind and traffic. readRow reads one
 * row through a cell callback, fed by the two keywordFigures overloads from a live ListStore or
 * from stored rows. analyseRoots cuts each keyword with the segmenter and accumulates one RootRow
 * per distinct root; scoreRoots and compareRoots then fill the scores through opportunityScores.
 */
#include "insight/root_table.h"

#include <algorithm>
#include <unordered_map>

#include "text/numbers.h"

namespace korvalo::insight {
namespace {

using lists::ResultListKind;

// The columns of keyword, 展现指数, 点击指数, 点击率, 点击转化率, 市场均价, 竞争度, and
// what one unit of the price column is in yuan.
struct FigureColumns {
    int keyword, impressions, clicks, clickRate, conversion, price, competition;
    double yuanPerPriceUnit;
};

FigureColumns columnsOf(ResultListKind kind, TrafficKind traffic) {
    if (kind == ResultListKind::Batch) {
        static const int kFirst[] = {2, 9, 16, 23};  // 站内, 站外, PC, 无线: 展现占比 first
        const int f = kFirst[static_cast<int>(traffic)];
        // f is the group's 展现占比 column, and the six figures follow it. For 站外, f = 9, so 展现指数 is
        // column 10 and 竞争度 column 15. The keyword is column 1 in every group.
        return {1, f + 1, f + 2, f + 3, f + 4, f + 5, f + 6, 1.0};
    }
    // The related list shows the platform's price as received, in fen.
    return {1, 2, 3, 4, 5, 6, 7, 0.01};
}

// Cell maps a column to its text. An empty keyword returns false before any figure is read.
// priceYuan is price times the unit, e.g. 250 fen × 0.01 = 2.5 yuan on a related list.
template <class Cell>
bool readRow(const FigureColumns& c, Cell cell, KeywordFigures& out) {
    const std::string_view keyword = cell(c.keyword);
    if (keyword.empty()) return false;
    out.keyword = Text(keyword);
    out.impressions = numberOfText(cell(c.impressions));
    out.clicks = numberOfText(cell(c.clicks));
    out.clickRate = numberOfText(cell(c.clickRate));
    out.conversion = numberOfText(cell(c.conversion));
    out.price = numberOfText(cell(c.price));
    out.priceYuan = out.price * c.yuanPerPriceUnit;
    out.competition = numberOfText(cell(c.competition));
    return true;
}

// is_transparent, together with std::equal_to<>, lets the maps below look roots up by string_view
// without building a Text first.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

std::vector<KeywordFigures> keywordFigures(const lists::ListStore& store, ResultListKind kind,
                                           TrafficKind traffic, bool checkedOnly) {
    const FigureColumns c = columnsOf(kind, traffic);
    std::vector<KeywordFigures> out;
    out.reserve(store.rowCount());
    for (int r = 0; r < store.rowCount(); ++r) {
        if (checkedOnly && store.checkState(r) != 1) continue;
        KeywordFigures k;
        if (!readRow(
                c, [&](int col) { return store.cell(r, col); }, k))
            continue;
        k.rowId = store.rowId(r);
        out.push_back(std::move(k));
    }
    return out;
}

std::vector<KeywordFigures> keywordFigures(const std::vector<std::vector<Text>>& rows,
                                           ResultListKind kind, TrafficKind traffic) {
    const FigureColumns c = columnsOf(kind, traffic);
    std::vector<KeywordFigures> out;
    out.reserve(rows.size());
    for (const std::vector<Text>& row : rows) {
        KeywordFigures k;
        // A cell past the end of a short row reads as empty, so a row that lacks the keyword cell
        // is dropped.
        const auto cell = [&](int col) {
            return col < static_cast<int>(row.size()) ? std::string_view(row[col])
                                                      : std::string_view();
        };
        if (readRow(c, cell, k)) out.push_back(std::move(k));
    }
    return out;
}

RootAnalysis analyseRoots(const std::vector<KeywordFigures>& keywords, const Segmenter& segmenter) {
    RootAnalysis analysis;
    struct Sums {
        double weightedRate = 0, weightedConversion = 0, weightedPrice = 0, weightedYuan = 0;
        double rate = 0, conversion = 0, price = 0, yuan = 0;
    };
    std::vector<Sums> sums;
    std::unordered_map<Text, std::uint32_t, TextHash, std::equal_to<>> index;
    Segmenter::Scratch scratch;
    std::vector<std::string_view> words;
    std::vector<std::uint32_t> held;
    std::vector<ScoreFigures> figures;
    figures.reserve(keywords.size());
    // figures gets one entry per keyword, in order, even when the keyword yields no words, so
    // keywordScores lines up with `keywords` by index.
    for (std::uint32_t k = 0; k < keywords.size(); ++k) {
        const KeywordFigures& kw = keywords[k];
        figures.push_back({kw.clicks, kw.conversion, kw.priceYuan, kw.competition});
        segmenter.segment(kw.keyword, scratch, words);
        held.clear();
        for (std::string_view w : words) {
            auto it = index.find(w);
            std::uint32_t at;
            // A root is created the first time any keyword yields it. Roots therefore stay in
            // order of first appearance, and each has at least one keyword, so n below is never 0.
            if (it == index.end()) {
                at = static_cast<std::uint32_t>(analysis.roots.size());
                index.emplace(Text(w), at);
                analysis.roots.push_back({});
                analysis.roots.back().root = Text(w);
                sums.push_back({});
            } else {
                at = it->second;
            }
            // held lists the roots already counted for this keyword, so a keyword cut into the
            // same root twice adds to it once.
            if (std::find(held.begin(), held.end(), at) != held.end()) continue;
            held.push_back(at);
            RootRow& r = analysis.roots[at];
            Sums& s = sums[at];
            ++r.keywordCount;
            r.impressions += kw.impressions;
            r.clicks += kw.clicks;
            r.competition += kw.competition;
            s.weightedRate += kw.clickRate * kw.clicks;
            s.weightedConversion += kw.conversion * kw.clicks;
            s.weightedPrice += kw.price * kw.clicks;
            s.weightedYuan += kw.priceYuan * kw.clicks;
            s.rate += kw.clickRate;
            s.conversion += kw.conversion;
            s.price += kw.price;
            s.yuan += kw.priceYuan;
            r.keywords.push_back(k);
        }
    }
    for (std::size_t i = 0; i < analysis.roots.size(); ++i) {
        RootRow& r = analysis.roots[i];
        const Sums& s = sums[i];
        const double n = r.keywordCount;
        // Rates and prices are weighted by clicks: 10% at 30 clicks and 4% at 10 clicks give (300
        // + 40) / 40 = 8.5%. With no clicks at all, the plain mean over the root's keywords is
        // used.
        if (r.clicks > 0) {
            r.clickRate = s.weightedRate / r.clicks;
            r.conversion = s.weightedConversion / r.clicks;
            r.price = s.weightedPrice / r.clicks;
            r.priceYuan = s.weightedYuan / r.clicks;
        } else {
            r.clickRate = s.rate / n;
            r.conversion = s.conversion / n;
            r.price = s.price / n;
            r.priceYuan = s.yuan / n;
        }
        r.competition /= n;
    }
    analysis.keywordScores = opportunityScores(figures);
    return analysis;
}

void scoreRoots(std::vector<RootRow>& roots, int minKeywords) {
    std::vector<ScoreFigures> figures;
    std::vector<std::size_t> counted;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        // Every score is reset first, so a root below minKeywords ends with a default Scored
        // rather than a stale one.
        roots[i].scored = {};
        if (roots[i].keywordCount < minKeywords) continue;
        const RootRow& r = roots[i];
        figures.push_back({r.clicks, r.conversion, r.priceYuan, r.competition});
        counted.push_back(i);
    }
    const std::vector<Scored> scores = opportunityScores(figures);
    for (std::size_t j = 0; j < counted.size(); ++j) roots[counted[j]].scored = scores[j];
}

std::vector<RootChange> compareRoots(const std::vector<KeywordFigures>& older,
                                     const std::vector<KeywordFigures>& newer,
                                     const Segmenter& segmenter) {
    RootAnalysis before = analyseRoots(older, segmenter);
    RootAnalysis after = analyseRoots(newer, segmenter);
    // Both runs' roots are scored as one table, so a root's two scores compare.
    std::vector<ScoreFigures> figures;
    // The older run's roots come first in figures, and the loop below walks both runs in the same
    // order, so `next` hands each score back to its own root.
    for (const RootAnalysis* a : {&before, &after})
        for (const RootRow& r : a->roots)
            figures.push_back({r.clicks, r.conversion, r.priceYuan, r.competition});
    const std::vector<Scored> scores = opportunityScores(figures);
    std::size_t next = 0;
    for (RootAnalysis* a : {&before, &after})
        for (RootRow& r : a->roots) r.scored = scores[next++];
    std::unordered_map<Text, std::size_t, TextHash, std::equal_to<>> at;
    std::vector<RootChange> changes;
    // The newer run's roots fill changes first. A root found only in the older run is appended
    // after them with its newer fields at 0, so its change is minus its older clicks.
    for (const RootRow& r : after.roots) {
        at.emplace(r.root, changes.size());
        RootChange c;
        c.root = r.root;
        c.newerCount = r.keywordCount;
        c.newerClicks = r.clicks;
        c.newerImpressions = r.impressions;
        c.newerScore = r.scored.score;
        changes.push_back(std::move(c));
    }
    for (const RootRow& r : before.roots) {
        auto it = at.find(r.root);
        if (it == at.end()) {
            changes.push_back({});
            changes.back().root = r.root;
            it = at.emplace(r.root, changes.size() - 1).first;
        }
        RootChange& c = changes[it->second];
        c.olderCount = r.keywordCount;
        c.olderClicks = r.clicks;
        c.olderImpressions = r.impressions;
        c.olderScore = r.scored.score;
    }
    // stable_sort keeps equal changes in the order built above: newer-run roots by first
    // appearance, then older-only roots.
    std::stable_sort(changes.begin(), changes.end(), [](const RootChange& a, const RootChange& b) {
        return a.newerClicks - a.olderClicks > b.newerClicks - b.olderClicks;
    });
    return changes;
}

}  // namespace korvalo::insight
