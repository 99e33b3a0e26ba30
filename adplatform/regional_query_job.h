// The regional perspective job of the page "地域透视": for each keyword one area perspective
// request, one row per province in the regional list; with "自动合并数据" the provinces of all
// keywords fold into one row per province.
#pragma once

#include "adplatform/job_context.h"

namespace korvalo {

// Runs on the worker before the regional run lock is taken: the list starts empty each run.
void clearRegionalList(JobContext& job);
// The whole run; called on the worker holding the regional run lock. The runner writes
// "数据处理完毕" when it returns.
void runRegionalQueryJob(JobContext& job);

}  // namespace korvalo
