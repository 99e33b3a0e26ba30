// The keyword batch job of the page "关键词批量查询": for each keyword two network perspective
// requests (type 1: in-site and off-site, type 2: PC and wireless), one row per keyword in the
// batch list, columns 2-29 in four traffic groups of seven. It obeys "暂停", "开始" and "结束".
#pragma once

#include "adplatform/job_context.h"

namespace korvalo {

// First column of each traffic group in the batch list.
inline constexpr int kInSiteColumn = 2;
inline constexpr int kOffSiteColumn = 9;
inline constexpr int kPcColumn = 16;
inline constexpr int kWirelessColumn = 23;

// The whole run; called on the worker holding the batch run lock. The runner writes
// "数据处理完毕" when it returns.
void runBatchQueryJob(JobContext& job);

}  // namespace korvalo
