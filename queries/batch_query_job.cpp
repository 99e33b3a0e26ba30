#include "queries/batch_query_job.h"

#include <vector>

#include "lists/check_list_view.h"
#include "queries/failure_reasons.h"
#include "queries/keyword_request.h"
#include "queries/reply_fields.h"
#include "text/numbers.h"
#include "text/url_coding.h"
#include "web/settings.h"

namespace korvalo {
namespace {

using lists::kNoRowId;
using lists::RowId;

constexpr int kGroupSize = 7;

// The seven fields of a traffic group in column order, and how each becomes its cell.
enum class CellForm { AsReceived, Hundredths, HundredthsPercent };
struct GroupField {
    const char* stem;
    CellForm form;
};
constexpr GroupField kGroupFields[kGroupSize] = {
    {"ssionRate", CellForm::Hundredths},    // 展现占比
    {"impression", CellForm::AsReceived},   // 展现指数
    {"click", CellForm::AsReceived},        // 点击指数
    {"ctr", CellForm::HundredthsPercent},   // 点击率
    {"cvr", CellForm::HundredthsPercent},   // 点击转化率
    {"avgPrice", CellForm::Hundredths},     // 市场均价
    {"competition", CellForm::AsReceived},  // 竞争度
};
constexpr std::size_t kCountingField = 2;  // items are counted by click":"

const std::vector<FieldSpec>& groupFieldSpecs() {
    static const std::vector<FieldSpec> specs = [] {
        std::vector<FieldSpec> s;
        for (const GroupField& f : kGroupFields) s.push_back(quotedField(f.stem));
        return s;
    }();
    return specs;
}

Text cellOf(const Text& value, CellForm form) {
    switch (form) {
        case CellForm::Hundredths:
            return hundredthsText(value);
        case CellForm::HundredthsPercent:
            return hundredthsPercentText(value);
        case CellForm::AsReceived:
            break;
    }
    return value;
}

// The seven cells of every item of a decoded reply, in item order.
std::vector<std::vector<Text>> trafficGroupsOf(const Text& decoded) {
    return itemsOf(decoded, groupFieldSpecs(), kCountingField,
                   [](const ReplyFields& fields, int j) {
                       std::vector<Text> cells;
                       cells.reserve(kGroupSize);
                       for (std::size_t f = 0; f < kGroupSize; ++f)
                           cells.push_back(cellOf(fields.value(f, j), kGroupFields[f].form));
                       return cells;
                   });
}

// The keyword's row: a number from the current row count, the keyword, and `cells` written
// from column `firstColumn` on (columns between stay empty).
RowId appendKeywordRow(lists::CheckListView& list, const Text& keyword, int firstColumn,
                       const std::vector<Text>& cells) {
    std::vector<Text> row(static_cast<std::size_t>(firstColumn));
    row[1] = keyword;
    row.insert(row.end(), cells.begin(), cells.end());
    row[0] = countText(list.rowCount() + 1);
    return list.appendRow(row);
}

}  // namespace

namespace {

void askKeywords(JobContext& job, QueryRun& run, lists::CheckListView& list) {
    const RunPlan& plan = run.plan();
    RequestPacing pacing(plan.delayMs);
    const AskContext ask{job, pacing, nullptr};
    const std::string_view itemKey = groupFieldSpecs()[kCountingField].keyText;
    // Each keyword left waits twice: after its first and after its second request.
    const auto publish = [&] { run.publishProgress(2LL * pacing.baseMs()); };

    const auto count = static_cast<long long>(run.size());
    for (std::size_t k = 0; k < run.size(); ++k) {
        // After "结束" no request leaves.
        if (job.stopTest()) return;
        const KeywordTask task = run.task(k);
        const Text& keyword = task.keyword;
        job.setStatus(jobtext::batchProgress(keyword, static_cast<long long>(k + 1), count));

        const Text enc = urlEncode(keyword, false, true);
        const Text ref = urlEncode(enc, true, false);
        const Text url = platformUrl() + "/report/getNetworkPerspective.htm?bidwordstr=" + enc +
                         "&startDate=" + plan.dates.start + "&endDate=" + plan.dates.end +
                         "&perspectiveType=";
        const Text bodySuffix = insightRefererPart(ref, "tabs-region");

        // The row is addressed by its id, so a sort or a clear during the run never sends
        // this keyword's values into another row. A keyword taken up again (continue) fills
        // the row its earlier run made.
        RowId row = task.row;
        if (task.firstRequest != 2) {
            // In-site and off-site.
            const AskResult first = askPlatform(ask, keyword, url + "1", bodySuffix, itemKey, true);
            if (first.kind == AskResult::End) return;
            if (job.pauseThenStopTest()) {
                if (first.kind == AskResult::Failed) run.failed(k, task);
                return;
            }
            if (first.kind == AskResult::Failed) {
                // Asked again whole by a retry; the second request would only give half a row.
                run.failed(k, task);
                if (!job.waitDelay(pacing.nextDelayMs())) return;
                publish();
                continue;
            }
            const std::vector<std::vector<Text>> firstGroups = trafficGroupsOf(first.decoded);
            bool whole = true;
            for (std::size_t j = 0; j < firstGroups.size(); ++j) {
                if (job.pauseThenStopTest()) {
                    whole = false;
                    break;
                }
                if (j == 0 && row == kNoRowId)
                    row = appendKeywordRow(list, keyword, kInSiteColumn, firstGroups[j]);
                else  // the last item wins
                    list.setCellsById(row, j == 0 ? kInSiteColumn : kOffSiteColumn, firstGroups[j]);
            }
            if (!whole) {
                // Stopped between the cells: a continued run asks the first request again,
                // into the same row.
                run.partDone(k, {keyword, 1, row});
                return;
            }
            run.partDone(k, {keyword, 2, row});
            if (job.pauseThenStopTest()) return;
            if (!job.waitDelay(pacing.nextDelayMs())) return;
            // "结束" during the wait: the second request is left for a continued run.
            if (job.stopTest()) return;
        }

        // PC and wireless.
        const AskResult second = askPlatform(ask, keyword, url + "2", bodySuffix, itemKey, false);
        if (second.kind == AskResult::End) return;
        if (second.kind == AskResult::Failed) {
            run.failed(k, {keyword, 2, row});
        } else {
            const std::vector<std::vector<Text>> secondGroups = trafficGroupsOf(second.decoded);
            bool whole = true;
            for (std::size_t j = 0; j < secondGroups.size(); ++j) {
                if (job.pauseThenStopTest()) {
                    whole = false;
                    break;
                }
                const int column = j == 0 ? kPcColumn : kWirelessColumn;
                if (row == kNoRowId) {
                    // No in-site or off-site figures came, but these belong to this keyword.
                    row = appendKeywordRow(list, keyword, column, secondGroups[j]);
                } else {
                    // Dropped when the user has removed the row meanwhile.
                    list.setCellsById(row, column, secondGroups[j]);
                }
            }
            if (!whole) {
                // The row is not whole: a continued run asks the second request again.
                run.partDone(k, {keyword, 2, row});
                return;
            }
            run.done(k);
        }
        if (!job.waitDelay(pacing.nextDelayMs())) return;
        publish();
    }
}

}  // namespace

void runBatchQueryJob(JobContext& job, QueryRun& run) {
    lists::CheckListView* list = job.list();
    if (!list) return;
    askKeywords(job, run, *list);
    job.setFinishedText(jobtext::finishedWithFailures(run.failedCount()));
}

}  // namespace korvalo
