#include "queries/related_query_job.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "lists/check_list_view.h"
#include "queries/failure_reasons.h"
#include "queries/keyword_request.h"
#include "queries/query_run_inputs.h"
#include "queries/related_reply_rows.h"
#include "queries/reply_fields.h"
#include "queries/run_control.h"
#include "text/numbers.h"
#include "text/url_coding.h"
#include "web/settings.h"

namespace korvalo {
namespace {

// Rows go to the list in blocks, so a reply of tens of thousands of words costs a few
// hand-overs to the window thread and the window still gets its turn between blocks.
constexpr std::size_t kRowsPerBlock = 5000;

void appendNumbered(lists::CheckListView& list, std::vector<std::vector<Text>>& rows) {
    for (std::size_t from = 0; from < rows.size(); from += kRowsPerBlock) {
        const std::size_t to = std::min(rows.size(), from + kRowsPerBlock);
        std::vector<std::vector<Text>> block(std::make_move_iterator(rows.begin() + from),
                                             std::make_move_iterator(rows.begin() + to));
        // The filter and the de-duplication remove and renumber rows under this lock: a block
        // is numbered and appended between their runs, never in the middle of one.
        std::lock_guard guard(queryRunControl().filterLock);
        const long long before = list.rowCount();
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i][0] = countText(before + static_cast<long long>(i) + 1);
        list.appendRows(block);
    }
}

}  // namespace

void appendRelatedRows(lists::CheckListView& list, const Text& decodedReply) {
    std::vector<std::vector<Text>> rows = relatedRowsOf(decodedReply);
    appendNumbered(list, rows);
}

void runRelatedQueryJob(JobContext& job, QueryRun& run, PauseGate& gate) {
    lists::CheckListView* list = job.list();
    if (!list) return;
    const RunPlan& plan = run.plan();
    const Text& day = plan.dates.start;
    // The page offers a delay choice; a user who picks one expects it to pace the seeds.
    RequestPacing pacing(plan.delayMs);
    const AskContext ask{job, pacing, &gate};

    for (std::size_t s = 0; s < run.size(); ++s) {
        if (s > 0 && !job.waitDelay(pacing.nextDelayMs())) break;
        if (job.cancelled()) break;
        const Text& seed = run.task(s).keyword;
        const Text url = platformUrl() + "/report/getRelatedBidwordList.htm?bidwordstr=" +
                         urlEncode(seed, false, true) + "&theDate=" + day;
        // The referer names a fixed keyword (男装), the same for every seed.
        const AskResult reply = askPlatform(
            ask, seed, url, insightRefererPart("%25E7%2594%25B7%25E8%25A3%2585", "tabs-category"),
            relatedWordField().keyText, true);
        if (reply.kind == AskResult::End) break;
        if (reply.kind == AskResult::Failed) {
            run.failed(s, run.task(s));
        } else {
            appendRelatedRows(*list, reply.decoded);
            run.done(s);
        }
        // The next seed waits its delay first.
        run.publishProgress(pacing.baseMs());
    }
    // Ends with its end text like the other pages, the failures counted.
    job.setFinishedText(jobtext::finishedWithFailures(run.failedCount()));
}

}  // namespace korvalo
