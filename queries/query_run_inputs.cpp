/*
 * Reads the page's inputs once and builds the run's keyword list, its date range from the job's
 * clock, and its request delay.
 */
#include "queries/query_run_inputs.h"

#include "lists/keyword_lines.h"

namespace korvalo {

QueryRunInputs readQueryRunInputs(const JobContext& job) {
    const JobInputs inputs = job.readInputs();
    QueryRunInputs run;
    run.keywords = keywordsOfInput(inputs.keywords);
    run.dates = dateRangeOfChoice(inputs.dateChoice, job.clock());
    run.delayMs = requestDelayMs(inputs.delayChoice);
    return run;
}

}  // namespace korvalo
