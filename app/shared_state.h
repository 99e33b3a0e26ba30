// The process-wide shared state, all in one place. Everything else is passed explicitly.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "text/text.h"

namespace korvalo {

// One list's range-check state (armed flag and its two anchors; -1 = none chosen yet).
struct RangeCheckState {
    std::atomic<int> armed{0};
    std::atomic<int> startRow{-1};
    std::atomic<int> endRow{-1};
};

struct SharedState {
    // Local store.
    std::filesystem::path dataRoot;
    Text fieldSeparator = "------";

    // Session. sessionLock is held around every request that passes the session cookie and
    // around a login's replacement of token and cookie; token and cookie are read and
    // written only under it.
    std::mutex sessionLock;
    Text sessionToken;
    Text sessionCookie;

    // Run locks of the advanced window's jobs; a worker holds its lock for its whole run.
    std::mutex regionalRunLock;
    std::mutex batchRunLock;
    std::mutex relatedRunLock;
    std::mutex filterLock;  // filter, de-duplication and the related job share the related list

    // Pause and stop of the keyword batch job. Writers notify flagsChanged under flagsMutex
    // so a paused worker sleeps instead of spinning.
    std::atomic<int> pauseFlag{0};
    std::atomic<int> stopFlag{0};
    std::mutex flagsMutex;
    std::condition_variable flagsChanged;

    // Range check of the three result lists.
    RangeCheckState regionalRange;
    RangeCheckState batchRange;
    RangeCheckState relatedRange;
};

// The single instance, alive for the whole run.
SharedState& sharedState();

}  // namespace korvalo
