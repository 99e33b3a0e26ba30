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

Text historyTimeText(const LocalDateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

void recordRun(JobKind kind, JobStart& start, HistoryService& service) {
    HistoryJob job;
    if (!historyJobOf(kind, job) || !service.store()) return;  // history off: nothing to copy
    // The expired-login message is how a job says its login ran out.
    auto loginExpired = std::make_shared<std::atomic<bool>>(false);
    start.surface.showMessage = [show = std::move(start.surface.showMessage),
                                 loginExpired](const Text& text) {
        if (text == jobtext::expiredLoginMessage()) loginExpired->store(true);
        if (show) show(text);
    };
    start.body = [body = std::move(start.body), job, loginExpired, &service](JobContext& context) {
        lists::CheckListView* list = context.list();
        if (!list || !body) {
            if (body) body(context);
            return;
        }
        lists::RowId before = lists::kNoRowId;
        list->readRows([&](const lists::ListStore& rows) {
            for (int r = 0; r < rows.rowCount(); ++r) before = std::max(before, rows.rowId(r));
        });
        const JobInputs inputs = context.readInputs();
        SavedRun run;
        run.info.startedAt = historyTimeText(context.clock().now());
        const DateRange dates = dateRangeOfChoice(inputs.dateChoice, context.clock());

        body(context);
        if (context.cancelled()) return;

        run.info.job = job;
        run.info.dateFrom = dates.start;
        run.info.dateTo = dates.end;
        run.info.keywords = keywordsOfInput(inputs.keywords);
        run.info.mergeMode = job == HistoryJob::Regional && inputs.mergeMode;
        if (loginExpired->load())
            run.info.ending = RunEnding::LoginExpired;
        else if (job == HistoryJob::Batch && queryRunControl().stopFlag.load() == 1)
            run.info.ending = RunEnding::Stopped;
        list->readRows([&](const lists::ListStore& rows) {
            run.columnTitles.reserve(rows.columnCount());
            for (int c = 0; c < rows.columnCount(); ++c)
                run.columnTitles.push_back(rows.columnTitle(c));
            for (int r = 0; r < rows.rowCount(); ++r) {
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

void recordRunsOf(AdvancedWindow& window, HistoryService& service) {
    window.setJobStartHook(
        [&service](JobKind kind, JobStart& start) { recordRun(kind, start, service); });
}

}  // namespace korvalo::history
