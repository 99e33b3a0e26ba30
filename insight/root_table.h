// Root words added up over the keywords that hold them, read from the rows of a result list.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "insight/opportunity_score.h"
#include "insight/segmenter.h"
#include "lists/list_store.h"
#include "lists/result_list_columns.h"

namespace korvalo::insight {

// Whose figures count on a batch list (its four column groups).
enum class TrafficKind { InSite = 0, OffSite = 1, Pc = 2, Wireless = 3 };

struct KeywordFigures {
    Text keyword;
    double impressions = 0;                // 展现指数
    double clicks = 0;                     // 点击指数
    double clickRate = 0;                  // 点击率, percent
    double conversion = 0;                 // 点击转化率, percent
    double price = 0;                      // 市场均价 as the list shows it
    double priceYuan = 0;                  // in yuan: the related list shows fen, batch yuan
    double competition = 0;                // 竞争度
    lists::RowId rowId = lists::kNoRowId;  // the source list's row, when read from one
};

// The figures of every row (or only the checked ones) of a related or batch list; a batch
// list's figures are those of `traffic`. Rows with an empty keyword are left out.
std::vector<KeywordFigures> keywordFigures(const lists::ListStore& store,
                                           lists::ResultListKind kind, TrafficKind traffic,
                                           bool checkedOnly);
// The same from plain rows (a stored run).
std::vector<KeywordFigures> keywordFigures(const std::vector<std::vector<Text>>& rows,
                                           lists::ResultListKind kind, TrafficKind traffic);

struct RootRow {
    Text root;  // folded (see keyword_units.h)
    int keywordCount = 0;
    double impressions = 0;  // summed
    double clicks = 0;       // summed
    double clickRate = 0;    // weighted by clicks (plain mean when no keyword has clicks)
    double conversion = 0;   // weighted by clicks (likewise)
    double price = 0;        // weighted by clicks (likewise), as the list shows it
    double priceYuan = 0;    // the same in yuan
    double competition = 0;  // mean
    Scored scored;           // filled by scoreRoots
    std::vector<std::uint32_t> keywords;  // indexes into the analysed keywords
};

struct RootAnalysis {
    std::vector<RootRow> roots;         // in order of first appearance
    std::vector<Scored> keywordScores;  // per keyword, scaled over all keywords
};

// Cuts every keyword and adds each root's figures up; a root a keyword holds twice counts
// once for it.
RootAnalysis analyseRoots(const std::vector<KeywordFigures>& keywords, const Segmenter& segmenter);

// Scores the roots held by at least `minKeywords` keywords, scaled over those roots; the
// others get 0.
void scoreRoots(std::vector<RootRow>& roots, int minKeywords);

// Two runs by root: what each root held before and after.
struct RootChange {
    Text root;
    int olderCount = 0, newerCount = 0;
    double olderClicks = 0, newerClicks = 0;
    double olderImpressions = 0, newerImpressions = 0;
    double olderScore = 0, newerScore = 0;
};
// Every root of either run, the biggest growth of 点击指数 first and the biggest fall last.
// The 机会分 of both runs are scaled over the roots of both, so they compare.
std::vector<RootChange> compareRoots(const std::vector<KeywordFigures>& older,
                                     const std::vector<KeywordFigures>& newer,
                                     const Segmenter& segmenter);

}  // namespace korvalo::insight
