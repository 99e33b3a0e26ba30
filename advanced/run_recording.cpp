/*
 * Wraps the body of each regional, batch or related job so that, once the body has run, the rows
 * it added to the job's list are saved to the history together with what was asked, the dates, the
 * mode and how the run ended. recordRunsOf installs this as the window's job-start hook; with no
 * history store, jobs run unwrapped.
 */
#include "advanced/run_recording.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

#include "advanced/advanced_window.h"
#include "history/history_service.h"
#include "lists/check_list_view.h"
#include "lists/keyword_lines.h"
#include "queries/report_dates.h"
#include "queries/run_control.h"

namespace korvalo::history {

// Maps only the three query kinds; for any other kind it returns false and leaves job unchanged.
bool historyJobOf(JobKind kind, HistoryJob& job) {
    switch (kind) {
        case JobKind::Regional:
            job = HistoryJob::Regional;
            return true;
        case JobKind::Batch:
            job = HistoryJob::Batch;
            return true;
        case JobKind::Related:
            job = HistoryJob::Related;
            return true;
        default:
            return false;
    }
}

// Zero-padded "YYYY-MM-DD HH:MM:SS"; the 32-byte buffer holds it with room to spare.
Text historyTimeText(const LocalDateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

void recordRun(JobKind kind, JobStart& start, HistoryService& service) {
    HistoryJob job;
    if (!historyJobOf(kind, job) || !service.store()) return;  // history off: nothing to copy
    // The service is captured by reference, so it must outlive every job started after this.
    start.body = [body = std::move(start.body), job, &service](JobContext& context) {
        lists::CheckListView* list = context.list();
        // Without a list there are no rows to copy: the body still runs, but nothing is saved.
        if (!list || !body) {
            if (body) body(context);
            return;
        }
        // The highest row id present before the run; only rows with a higher id are copied
        // afterwards, so rows left by earlier runs are not saved again.
        lists::RowId before = lists::kNoRowId;
        list->readRows([&](const lists::ListStore& rows) {
            for (int r = 0; r < rows.rowCount(); ++r) before = std::max(before, rows.rowId(r));
        });
        // Inputs and start time are read before the body runs, so they reflect the page as the run
        // began.
        const JobInputs inputs = context.readInputs();
        SavedRun run;
        run.info.startedAt = historyTimeText(context.clock().now());

        body(context);

        run.info.job = job;
        // What the run asked: the plan it ran (a retry or a continued run asks part of what
        // the page shows); the page's own inputs only for a job that gives no plan.
        const DateRange dates = context.askedSet()
                                    ? context.askedDates()
                                    : dateRangeOfChoice(inputs.dateChoice, context.clock());
        run.info.dateFrom = dates.start;
        run.info.dateTo = dates.end;
        run.info.keywords =
            context.askedSet() ? context.askedKeywords() : keywordsOfInput(inputs.keywords);
        run.info.mergeMode = job == HistoryJob::Regional && inputs.mergeMode;
        // Checked in this order, so a run that was both closed and out of login counts as Closed;
        // a run with none of these keeps the default ending.
        if (context.cancelled())
            run.info.ending = RunEnding::Closed;  // cut short by closing: kept as it stood
        else if (context.loginRanOut())
            run.info.ending = RunEnding::LoginExpired;
        else if (context.stoppedByUser())
            run.info.ending = RunEnding::Stopped;
        list->readRows([&](const lists::ListStore& rows) {
            run.columnTitles.reserve(rows.columnCount());
            for (int c = 0; c < rows.columnCount(); ++c)
                run.columnTitles.push_back(rows.columnTitle(c));
            for (int r = 0; r < rows.rowCount(); ++r) {
                // Skips rows that existed before the body ran.
                if (rows.rowId(r) <= before) continue;
                std::vector<Text>& cells = run.rows.emplace_back();
                cells.reserve(rows.columnCount());
                for (int c = 0; c < rows.columnCount(); ++c) cells.emplace_back(rows.cell(r, c));
            }
        });
        run.info.rowCount = static_cast<long long>(run.rows.size());
        service.save(std::move(run));
    };
}

// Each job start passes through recordRun, which leaves jobs of other kinds untouched.
void recordRunsOf(AdvancedWindow& window, HistoryService& service) {
    window.setJobStartHook(
        [&service](JobKind kind, JobStart& start) { recordRun(kind, start, service); });
}

}  // namespace korvalo::history
