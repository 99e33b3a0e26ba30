// The keyword batch job of the page "关键词批量查询": for each keyword two network perspective
// requests (type 1: in-site and off-site, type 2: PC and wireless), one row per keyword in the
// batch list, columns 2-29 in four traffic groups of seven. It obeys "暂停", "开始" and "结束".
#pragma once

#include "queries/job_context.h"
#include "queries/query_run.h"

namespace korvalo {

// First column of each traffic group in the batch list.
inline constexpr int kInSiteColumn = 2;
inline constexpr int kOffSiteColumn = 9;
inline constexpr int kPcColumn = 16;
inline constexpr int kWirelessColumn = 23;

// The whole run of `run`'s keywords; called on the worker holding the batch run lock. A
// failed request is said and counted, a risk signal pauses the run as "暂停" does, an expired
// login ends it with the rest kept in `run`. The end text ("数据处理完毕", with the count of
// failed keywords when any failed) is written by the runner when it returns.
void runBatchQueryJob(JobContext& job, QueryRun& run);

}  // namespace korvalo
