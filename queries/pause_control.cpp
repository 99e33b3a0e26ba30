/*
 * Writes the batch page's pause and stop flags through one helper and implements PauseGate, an
 * open/closed flag whose waiters poll a cancellation test.
 */
#include "queries/pause_control.h"

#include <chrono>

#include "queries/run_control.h"

namespace korvalo {
namespace {

void writeFlags(int pause, int stop) {
    QueryRunControl& s = queryRunControl();
    {
        std::lock_guard guard(s.flagsMutex);
        // A negative argument leaves that flag unchanged; flags are stored under flagsMutex and
        // notified after, so a waiter sees the new value or gets the notify.
        if (pause >= 0) s.pauseFlag.store(pause);
        if (stop >= 0) s.stopFlag.store(stop);
    }
    s.flagsChanged.notify_all();
}

}  // namespace

void requestPause() {
    writeFlags(1, -1);
}
void requestResume() {
    writeFlags(0, -1);
}
void requestStop() {
    writeFlags(-1, 1);
}
void resetPauseAndStop() {
    writeFlags(0, 0);
}
bool pauseRequested() {
    return queryRunControl().pauseFlag.load() == 1;
}

void PauseGate::close() {
    std::lock_guard guard(mutex_);
    // No notify: closing matters only to waits that begin later.
    closed_ = true;
}

void PauseGate::open() {
    {
        std::lock_guard guard(mutex_);
        closed_ = false;
    }
    changed_.notify_all();
}

bool PauseGate::isClosed() const {
    std::lock_guard guard(mutex_);
    return closed_;
}

bool PauseGate::waitWhileClosed(const std::function<bool()>& cancelled) {
    std::unique_lock lock(mutex_);
    while (closed_) {
        if (cancelled()) return false;
        // Timed because the cancellation test has no notify of its own; it is polled every 50 ms.
        changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
    // Rechecked after the gate opens, so an open that coincides with cancellation still returns
    // false.
    return !cancelled();
}

}  // namespace korvalo
