// What every run of the advanced window's jobs shares, process-wide, owned here by the
// queries: the run locks (a worker holds its job's lock for its whole run) and the pause and
// stop of the keyword batch job.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace korvalo {

struct QueryRunControl {
    std::mutex regionalRunLock;
    std::mutex batchRunLock;
    std::mutex relatedRunLock;
    std::mutex filterLock;  // filter, de-duplication and the related job share the related list

    // Writers notify flagsChanged under flagsMutex so a paused worker sleeps instead of
    // spinning.
    std::atomic<int> pauseFlag{0};
    std::atomic<int> stopFlag{0};
    std::mutex flagsMutex;
    std::condition_variable flagsChanged;
};

// The single instance, alive for the whole run.
QueryRunControl& queryRunControl();

}  // namespace korvalo
