// The history as the rest of the program sees it: the store in the data folder, the saver
// thread that writes finished runs off the window thread, the unfinished-query queue on the
// same store, the identity every saved run gets, and the one place that decides whether
// history is on.
//
// History is off when KORVALO_HISTORY is "off", and for the rest of the run once the file
// cannot be opened or turns out damaged; the program goes on without it (queries still work,
// and the queue lives in memory for the session: nothing is written to the disk).
//
// Team mode (a team database named by KORVALO_STORE or the data folder's store settings):
// every run is still saved in the local file first; a sender thread then sends the runs the
// server lacks, each kept there once by its UUID, and tries again every little while when
// the server is away. The windows then read the team's runs from the server.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "history/history_store.h"
#include "queries/unfinished_runs.h"

namespace korvalo::history {

class PostgresHistoryStore;

// The KORVALO_HISTORY setting: anything but "off" (any case, blanks around it) keeps it on.
bool historySettingOn(const char* value);
// The team database: KORVALO_STORE when set, else the data folder's store settings.
std::string teamServerSetting(const std::filesystem::path& dataRoot, const char* storeSetting);

class HistoryService {
  public:
    // Called on the saver thread (or the constructing thread for an open failure) when
    // something goes wrong that the user must hear of; the message is ready to show (GBK).
    using Report = std::function<void(const Text& message)>;

    // Opens <dataRoot>/history.sqlite3 unless `enabled` is false. `teamServer`: the team
    // database's libpq URI ("" none); by default KORVALO_STORE, else the store settings.
    HistoryService(const std::filesystem::path& dataRoot, bool enabled, Report report,
                   std::optional<std::string> teamServer = std::nullopt);
    // For tests and other stores: uses `store` as it is.
    HistoryService(std::unique_ptr<HistoryStore> store, Report report);
    // Saves what is queued, then stops the saver thread.
    ~HistoryService();
    HistoryService(const HistoryService&) = delete;
    HistoryService& operator=(const HistoryService&) = delete;

    // The data folder the service keeps its files in.
    const std::filesystem::path& dataRoot() const { return dataRoot_; }
    // The store the windows read while history is on (the team's server in team mode), else
    // null.
    HistoryStore* store();
    // The local file while history is on, else null.
    HistoryStore* localStore();
    bool teamMode() const { return team_ != nullptr; }
    // Runs saved here that wait to be sent to the team database.
    long long waitingToSend() const { return waiting_.load(); }
    // Blocks until nothing waits to be sent, or `seconds` passed; false then.
    bool waitSent(int seconds);
    // How long the sender waits before it tries an away server again.
    void setRetryMs(int ms) { retryMs_ = ms; }
    // Called on the sender thread just before a run goes to the server (tests).
    void setSendHook(std::function<void(const std::string& uuid)> hook) {
        sendHook_ = std::move(hook);
    }
    // True when the setting turned history off.
    bool switchedOff() const { return !settingOn_; }

    // The unfinished-query queue: on the store while history is on, else in memory.
    std::shared_ptr<UnfinishedRuns> runQueue() const { return runQueue_; }

    // The shop saved runs are made for (GBK; "未命名店铺" until named), and its new name.
    Text shop() const;
    void setShop(const Text& shop);

    // Queues a finished run; returns at once. A run without an identity gets one here: a new
    // UUID, the shop, this machine and this user.
    void save(SavedRun run);
    // Blocks until every queued run is saved (tests, shutdown).
    void waitIdle();
    // How many runs this service has saved so far; a window compares it to see news.
    long long savedCount() const { return savedCount_.load(); }

    // A read of the window ran into `status`: a damaged file turns history off with the
    // one message; other failures are reported as they come.
    void note(const HistoryStatus& status);

  private:
    void saverLoop();
    void senderLoop();
    bool sendWaitingRuns();
    // `lead`: what the user reads before the history's own words ("" none).
    void turnOff(const HistoryStatus& status, const Text& lead = {});
    void startQueue();
    void queueFailed(const HistoryStatus& status, bool reading);

    std::filesystem::path dataRoot_;
    bool settingOn_ = true;
    Report report_;
    std::unique_ptr<HistoryStore> store_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<SavedRun> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    bool off_ = false;  // unusable for the rest of the run
    std::atomic<long long> savedCount_{0};
    Text shop_;
    Text machine_, user_;
    std::shared_ptr<UnfinishedRuns> runQueue_;
    std::unique_ptr<PostgresHistoryStore> team_;  // the team's server; null without one
    std::atomic<long long> waiting_{0};
    std::atomic<int> retryMs_{5000};
    bool sendNow_ = true;
    bool saidAway_ = false;  // the server's absence was told; said again after it came back
    std::function<void(const std::string&)> sendHook_;
    std::thread saver_;
    std::thread sender_;
};

// The message the user reads for a failure (GBK).
Text historyMessage(const HistoryStatus& status);
// The same for a team database that is away or refuses this copy.
Text teamMessage(const HistoryStatus& status);
// The same for the unfinished-query queue: a failed write, or a queue that cannot be read.
Text queueMessage(const HistoryStatus& status, bool reading);

}  // namespace korvalo::history
