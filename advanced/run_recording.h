// Hands every batch, regional and related run of the advanced window to the history when it
// ends, whatever started it (start button, retry, continue): finished, stopped, ended by an
// expired login, or cut short by closing the program (kept with the rows it had).
//
// On the worker, before the job's body: the rows already in the list are noted (row ids only
// grow, so the run's own rows are the ones above the highest id seen) and the inputs read.
// After it: the run's rows are copied from the list on the window thread and queued for the
// saver thread, so the next run never waits for the disk.
#pragma once

#include "history/history_store.h"
#include "queries/job_runner.h"

namespace korvalo {
class AdvancedWindow;
enum class JobKind;
}  // namespace korvalo

namespace korvalo::history {

class HistoryService;

// The history job of a window job kind; false for filter and de-duplication.
bool historyJobOf(JobKind kind, HistoryJob& job);

// Wraps `start` so that the run goes into `service` when it ends.
void recordRun(JobKind kind, JobStart& start, HistoryService& service);

// Installs recordRun as the window's job start hook. `service` must outlive the window.
void recordRunsOf(AdvancedWindow& window, HistoryService& service);

// "2016-03-10 09:30:00"
Text historyTimeText(const LocalDateTime& t);

}  // namespace korvalo::history
