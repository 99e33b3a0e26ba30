// The unfinished-query queue in memory, for a session that keeps nothing on disk
// (KORVALO_HISTORY=off, or a data folder whose database cannot be opened).
#pragma once

#include <list>
#include <mutex>

#include "queries/unfinished_runs.h"

namespace korvalo {

class MemoryRunQueue final : public UnfinishedRuns {
  public:
    QueueBegin begin(const std::string& page, const StoredRun& run,
                     const StoredRun* replaces = nullptr) override;
    bool mark(const std::string& runId, std::size_t position, QueuedKeywordState state) override;
    void release(const std::string& runId) override;
    std::optional<StoredRun> load(const std::string& page) override;

  private:
    struct Kept {
        std::string page;
        StoredRun run;
        bool held = false;
    };
    Kept* find(const std::string& runId);

    std::mutex mutex_;
    std::list<Kept> runs_;  // newest first
};

}  // namespace korvalo
