// Starts one worker thread per start click and keeps track of them, so that closing the
// program cancels every run, aborts requests in flight and waits for the workers to leave
// before the windows they write to are destroyed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "queries/job_context.h"

namespace korvalo {

struct JobStart {
    std::mutex* runLock = nullptr;  // held by the worker for its whole run
    // Runs on the worker before the run lock is taken (the regional job clears its list).
    std::function<void(JobContext&)> beforeLock;
    // The job proper; runs holding the run lock.
    std::function<void(JobContext&)> body;
    // Write "数据处理完毕" into the status label when the body returns (not on cancellation).
    bool writesFinishedText = false;
    JobSurface surface;
};

class JobRunner {
  public:
    explicit JobRunner(const Clock& clock);
    ~JobRunner();  // shutdown() without pumping
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Starts a worker for one run; ignored once shut down. Returns false when ignored.
    bool start(JobStart job);

    // Cancels every run and waits until all workers have returned. While waiting, `pump` is
    // called every few milliseconds: the window thread passes its event processing so that a
    // worker waiting for a control call made on that thread can finish.
    void shutdown(const std::function<void()>& pump = {});

    std::size_t runningCount() const;
    // Blocks until no worker runs (tests), pumping like shutdown() does.
    void waitIdle(const std::function<void()>& pump = {});

  private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void reapFinished();  // with mutex_ held

    const Clock& clock_;
    Cancellation cancellation_;
    mutable std::mutex mutex_;
    std::condition_variable workerDone_;
    std::list<std::unique_ptr<Worker>> workers_;
    bool shutDown_ = false;
};

}  // namespace korvalo
