// What a query run works from, read once from its page after the run lock is taken: the
// keywords one per line, the date range as of today and the request delay.
#pragma once

#include <vector>

#include "queries/job_context.h"
#include "queries/report_dates.h"
#include "text/text.h"

namespace korvalo {

struct QueryRunInputs {
    std::vector<Text> keywords;
    DateRange dates;
    int delayMs = 0;
};

QueryRunInputs readQueryRunInputs(const JobContext& job);

}  // namespace korvalo
