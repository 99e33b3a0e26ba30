// The related keyword job of the page "直通车关键词获取": for each seed keyword one related
// keyword request, one row per related word appended to the related keyword list.
#pragma once

#include "adplatform/job_context.h"

namespace korvalo {

// The whole run; called on the worker holding the related run lock. Rows accumulate over
// runs, numbered on from the row count. The page's delay choice is waited between seeds.
void runRelatedQueryJob(JobContext& job);

}  // namespace korvalo
