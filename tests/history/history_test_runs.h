// Runs for the history tests: small hand-made ones and generated big ones whose every cell
// follows from the run's number, so a reader can check a run it finds in the file.
#pragma once

#include <string>
#include <vector>

#include "history/history_store.h"
#include "lists/result_list_columns.h"
#include "text/code_page.h"
#include "text/numbers.h"

namespace korvalo::testing {

inline lists::ResultListKind listKindOf(history::HistoryJob job) {
    switch (job) {
        case history::HistoryJob::Regional:
            return lists::ResultListKind::Regional;
        case history::HistoryJob::Batch:
            return lists::ResultListKind::Batch;
        case history::HistoryJob::Related:
            return lists::ResultListKind::Related;
    }
    return lists::ResultListKind::Batch;
}

inline history::SavedRun runOf(history::HistoryJob job, const std::string& startedAt,
                               std::vector<std::vector<Text>> rows) {
    history::SavedRun run;
    run.info.job = job;
    run.info.startedAt = startedAt;
    run.info.dateFrom = "2016-3-9";
    run.info.dateTo = "2016-3-9";
    run.info.keywords = {utf8ToGbk("连衣裙"), utf8ToGbk("女装 夏")};
    run.info.rowCount = static_cast<long long>(rows.size());
    for (const lists::ColumnSpec& c : lists::resultListColumns(listKindOf(job)))
        run.columnTitles.push_back(c.title);
    run.rows = std::move(rows);
    return run;
}

// Related run number k: `count` words, word i's figures derived from i and k.
inline history::SavedRun generatedRelatedRun(int k, int count) {
    std::vector<std::vector<Text>> rows;
    rows.reserve(count);
    const Text prefix = utf8ToGbk("关键词");
    for (int i = 0; i < count; ++i) {
        const long long v = (static_cast<long long>(i) * 7919 + k * 104729) % 100000;
        rows.push_back({countText(i + 1), prefix + countText(i), countText(v),
                        numberText(v / 100.0), numberText((v % 1000) / 10.0) + "%",
                        numberText((v % 777) / 100.0), numberText(v % 300 / 100.0 + 0.3),
                        countText(v % 100)});
    }
    char day[32];
    std::snprintf(day, sizeof day, "2016-%02d-%02d 09:%02d:00", 1 + (k / 28) % 12, 1 + k % 28,
                  k % 60);
    history::SavedRun run = runOf(history::HistoryJob::Related, day, std::move(rows));
    run.info.keywords = {utf8ToGbk("连衣裙") + countText(k)};
    return run;
}

}  // namespace korvalo::testing
