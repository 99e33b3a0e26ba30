// The pause and stop flags of the keyword batch job, written from the window thread.
// Each writer sets its flag and then notifies the shared condition variable under its mutex,
// so a paused worker sleeps instead of spinning and never misses a change.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace korvalo {

void requestPause();   // menu "暂停"
void requestResume();  // menu "开始"
void requestStop();    // menu "结束"
// Both flags back to 0; done by each start of the batch job.
void resetPauseAndStop();
// Whether the batch page's pause flag is set now.
bool pauseRequested();

// The pause of a page without the batch page's flags (地域透视, 直通车关键词获取): a run stopped
// by a risk signal waits here until the page's "继续查询".
class PauseGate {
  public:
    void close();
    void open();
    bool isClosed() const;
    // Waits while closed; false when `cancelled` turned true first (checked every 50 ms).
    bool waitWhileClosed(const std::function<bool()>& cancelled);

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
};

}  // namespace korvalo
