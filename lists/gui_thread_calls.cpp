/*
 * Carries calls from other threads onto the thread that owns this object. `runAndWait` and `post`
 * wrap the work in a shared `PendingCall`, and `enqueue` adds it to `pending_` and queues a
 * `runPending` run on the owning thread's event loop. `runPending` takes the calls one at a time
 * under `mutex_`, runs each outside the lock, marks it done and wakes waiters on `callDone_`.
 * `close` marks every queued call done without running it and refuses later ones.
 */
#include "lists/gui_thread_calls.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>

namespace korvalo::lists {

GuiThreadCalls::GuiThreadCalls() = default;

GuiThreadCalls::~GuiThreadCalls() {
    close();
}

void GuiThreadCalls::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // Marking dropped calls done is what ends the wait in `runAndWait`; their work never runs.
        for (const auto& call : pending_) call->done = true;
        pending_.clear();
    }
    callDone_.notify_all();
}

// Caller holds `mutex_`. Each call queues its own `runPending`, so later runs may find the queue
// already drained and return at once.
void GuiThreadCalls::enqueue(std::shared_ptr<PendingCall> call) {
    pending_.push_back(std::move(call));
    QMetaObject::invokeMethod(this, "runPending", Qt::QueuedConnection);
}

void GuiThreadCalls::runAndWait(const std::function<void()>& work) {
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    // The shared pointer keeps the call alive for the waiting thread even after `close` or
    // `runPending` has dropped it from `pending_`.
    auto call = std::make_shared<PendingCall>();
    call->work = work;
    std::unique_lock lock(mutex_);
    if (closed_) return;
    enqueue(call);
    // The lock is released while waiting; `done` is only written under `mutex_`, by `runPending`
    // or `close`.
    callDone_.wait(lock, [&] { return call->done; });
}

void GuiThreadCalls::post(std::function<void()> work) {
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    auto call = std::make_shared<PendingCall>();
    call->work = std::move(work);
    std::lock_guard lock(mutex_);
    if (closed_) return;
    enqueue(std::move(call));
}

void GuiThreadCalls::runPending() {
    // Calls keep arriving while a worker streams work; after a few milliseconds the rest
    // waits for the next turn of the event loop, so input and painting are never starved.
    constexpr qint64 kTurnNs = 8'000'000;
    QElapsedTimer timer;
    timer.start();
    while (true) {
        std::shared_ptr<PendingCall> call;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) return;
            // The time is checked only before taking the next call, so one long call can still
            // exceed the turn; the rest resume on a fresh queued run.
            if (timer.nsecsElapsed() >= kTurnNs) {
                QMetaObject::invokeMethod(this, "runPending", Qt::QueuedConnection);
                return;
            }
            call = pending_.front();
            pending_.pop_front();
        }
        // The lock is released here so worker threads can keep enqueueing while the work runs.
        call->work();
        {
            std::lock_guard lock(mutex_);
            call->done = true;
        }
        callDone_.notify_all();
    }
}

}  // namespace korvalo::lists
