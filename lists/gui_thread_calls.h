// Hands calls from worker threads to the thread that owns a window (the GUI thread) and runs
// them there in arrival order. A plain mutex and condition variable carry each call, rather
// than a blocking queued connection, so thread checkers see every hand-over.
//
// The owner must close() (or destroy) the object before the controls its calls touch go
// away: callers still waiting are then released and their calls do not run.
#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace korvalo::lists {

class GuiThreadCalls : public QObject {
    Q_OBJECT
  public:
    // Belongs to the thread that creates it.
    GuiThreadCalls();
    ~GuiThreadCalls() override;

    // Runs `work` on the owning thread and waits until it has run (at once when called
    // there). Does nothing once closed.
    void runAndWait(const std::function<void()>& work);
    // Queues `work` behind the calls already waiting and returns without waiting (at once
    // when called on the owning thread). Dropped once closed.
    void post(std::function<void()> work);
    // Releases every waiting caller and refuses later calls.
    void close();

  private:
    struct PendingCall {
        std::function<void()> work;
        bool done = false;
    };
    void enqueue(std::shared_ptr<PendingCall> call);
    Q_INVOKABLE void runPending();

    std::mutex mutex_;
    std::condition_variable callDone_;
    std::deque<std::shared_ptr<PendingCall>> pending_;
    bool closed_ = false;
};

}  // namespace korvalo::lists
