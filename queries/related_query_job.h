// The related keyword job of the page "直通车关键词获取": for each seed keyword one related
// keyword request, one row per related word appended to the related keyword list.
#pragma once

#include "lists/check_list_view.h"
#include "queries/job_context.h"
#include "queries/pause_control.h"
#include "queries/query_run.h"

namespace korvalo {

// The whole run of `run`'s seed keywords; called on the worker holding the related run lock.
// Rows accumulate over runs, numbered on from the row count. The page's delay choice is
// waited between seeds. Failures are said and counted (the end text then gives the count),
// a risk signal waits at `gate` until the page's "开始", an expired login is reported as on
// the other pages and ends the run with the rest kept in `run`.
void runRelatedQueryJob(JobContext& job, QueryRun& run, PauseGate& gate);

// What the run does with a reply that came back as an answer: one row per related word,
// numbered on from the list's row count, appended in blocks. Callable from any thread.
void appendRelatedRows(lists::CheckListView& list, const Text& decodedReply);

}  // namespace korvalo
