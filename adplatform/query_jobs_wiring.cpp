/*
 * Registers the three query jobs with the window; only the regional job also gets a step run
 * before its run lock, which clears its list.
 */
#include "adplatform/query_jobs_wiring.h"

#include "adplatform/advanced_window.h"
#include "adplatform/batch_query_job.h"
#include "adplatform/regional_query_job.h"
#include "adplatform/related_query_job.h"

namespace korvalo {

void registerQueryJobs(AdvancedWindow& window) {
    window.setJob(JobKind::Regional, runRegionalQueryJob, clearRegionalList);
    window.setJob(JobKind::Batch, runBatchQueryJob);
    window.setJob(JobKind::Related, runRelatedQueryJob);
}

}  // namespace korvalo
