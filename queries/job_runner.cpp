/*
 * Runs each job on its own std::thread. The worker builds a JobContext over the shared
 * Cancellation and runs beforeLock. It then runs the body under the optional run lock, writes the
 * end text, trims freed memory and marks itself done. Finished threads are joined lazily whenever
 * start or waitIdle next holds mutex_. shutdown blocks further starts, cancels, and waits until
 * the worker list is empty.
 */
#include "queries/job_runner.h"

#include <chrono>

#include "queries/memory_return.h"

namespace korvalo {

JobRunner::JobRunner(const Clock& clock) : clock_(clock) {}

JobRunner::~JobRunner() {
    shutdown();
}

bool JobRunner::start(JobStart job) {
    std::lock_guard guard(mutex_);
    if (shutDown_) return false;
    reapFinished();
    auto worker = std::make_unique<Worker>();
    // The raw pointer stays valid for the thread's whole life: a Worker is erased only after its
    // done flag is seen and its thread is joined.
    Worker* self = worker.get();
    worker->thread = std::thread([this, self, job = std::move(job)]() mutable {
        JobContext context(std::move(job.surface), clock_, cancellation_);
        if (job.beforeLock && !context.cancelled()) job.beforeLock(context);
        // Cancellation is rechecked before each stage, so a run cancelled during beforeLock or
        // while waiting for the run lock skips the rest.
        if (!context.cancelled()) {
            // A second start of the same job waits here until the earlier run has ended.
            std::unique_lock runLock =
                job.runLock ? std::unique_lock(*job.runLock) : std::unique_lock<std::mutex>();
            if (!context.cancelled() && job.body) job.body(context);
            if ((job.writesFinishedText || context.finishedTextSet()) && !context.cancelled())
                context.setStatus(context.finishedText());
        }
        // Reached on every path, cancelled or not, before the worker reports done.
        returnFreedMemory();
        {
            // done is stored under mutex_, which reapFinished and waitIdle test it under, so the
            // notify below cannot be missed.
            std::lock_guard doneGuard(mutex_);
            self->done.store(true);
        }
        workerDone_.notify_all();
    });
    workers_.push_back(std::move(worker));
    return true;
}

void JobRunner::reapFinished() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if ((*it)->done.load()) {
            (*it)->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t JobRunner::runningCount() const {
    std::lock_guard guard(mutex_);
    std::size_t running = 0;
    for (const auto& worker : workers_) running += worker->done.load() ? 0 : 1;
    return running;
}

void JobRunner::waitIdle(const std::function<void()>& pump) {
    std::unique_lock lock(mutex_);
    for (;;) {
        reapFinished();
        if (workers_.empty()) return;
        if (pump) {
            // mutex_ is released while pumping, so a worker can finish and store its done flag
            // meanwhile.
            lock.unlock();
            pump();
            lock.lock();
        }
        // A timed wait: every 5 ms when pumping keeps the window thread's events moving; without a
        // pump the 50 ms timeout only backs up the notify.
        workerDone_.wait_for(lock, std::chrono::milliseconds(pump ? 5 : 50));
    }
}

void JobRunner::shutdown(const std::function<void()>& pump) {
    {
        std::lock_guard guard(mutex_);
        shutDown_ = true;
    }
    cancellation_.cancel();
    waitIdle(pump);
}

}  // namespace korvalo
