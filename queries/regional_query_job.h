// The regional perspective job of the page "地域透视": for each keyword one area perspective
// request, one row per province in the regional list; with "自动合并数据" the provinces of all
// keywords fold into one row per province.
#pragma once

#include "queries/job_context.h"
#include "queries/pause_control.h"
#include "queries/query_run.h"

namespace korvalo {

// Runs on the worker before the regional run lock is taken: the list starts empty each run.
void clearRegionalList(JobContext& job);
// The whole run of `run`'s keywords; called on the worker holding the regional run lock. A
// failed request is said and counted, a risk signal waits at `gate` until the page's "开始",
// an expired login ends the run with the rest kept in `run`. The runner writes the end text
// ("数据处理完毕", with the count of failed keywords when any failed) when it returns.
void runRegionalQueryJob(JobContext& job, QueryRun& run, PauseGate& gate);

}  // namespace korvalo
