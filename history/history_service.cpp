/*
 * Keeps the history of runs in a local SQLite store and, when a team server is set, copies each
 * saved run to a Postgres store. save() queues runs under mutex_; the saver thread writes them
 * locally, then raises waiting_ and wakes the sender thread, which sends every unsent local run
 * and marks it sent. Failures go through note() or queueFailed(); a damaged or unopenable file
 * calls turnOff(), after which store() returns null and new runs are dropped. mutex_ guards the
 * queue and flags, changed_ wakes both threads, and every message reaches report_ as GBK text.
 */
#include "history/history_service.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>

#include "history/history_error_words.h"
#include "history/postgres_history_store.h"
#include "history/run_origin.h"
#include "history/sqlite_history_store.h"
#include "history/store_run_queue.h"
#include "history/store_settings.h"
#include "queries/memory_run_queue.h"
#include "text/code_page.h"

namespace korvalo::history {

// A missing setting means on; only "off", after blanks are trimmed and letters lowered, turns
// history off. Example: " OFF " is off, "0" is on.
bool historySettingOn(const char* value) {
    if (!value) return true;
    std::string v(value);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.pop_back();
    std::size_t from = 0;
    while (from < v.size() && std::isspace(static_cast<unsigned char>(v[from]))) ++from;
    v = v.substr(from);
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return v != "off";
}

Text historyMessage(const HistoryStatus& status) {
    std::string text;
    switch (status.error) {
        case HistoryError::None:
            return {};
        case HistoryError::CannotOpen:
            text = "历史数据库无法打开，本次运行不保存历史数据（查询功能照常可用）。";
            break;
        case HistoryError::Damaged:
            text =
                "历史数据库已损坏，本次运行不保存历史数据（查询功能照常可用）。"
                "请退出程序，把数据文件夹中的 history.sqlite3 移走后再启动。";
            break;
        case HistoryError::DiskFull:
            text = "磁盘空间已满，本次查询结果未能存入历史数据；之前的历史数据完好无损。";
            break;
        case HistoryError::Busy:
            text = "历史数据库正被另一个程序占用，本次查询结果未能存入历史数据。";
            break;
        case HistoryError::Failed:
            text = "历史数据操作失败。";
            break;
        case HistoryError::ConnectionLost:
            text =
                "与团队数据库的连接已断开。查询结果照常保存在本机，连接恢复后自动上传到团队数据库"
                "。";
            break;
    }
    if (!status.detail.empty()) {
        // The database's own words are English; the seller reads their meaning, once.
        const std::string reason = databaseReasonInChinese(status.detail);
        // Damaged's text already says the file is damaged. Example: "file is not a database" reads
        // as "历史数据文件已损坏", which is then left out.
        const bool said = status.error == HistoryError::Damaged && reason.ends_with("已损坏");
        if (!said) text += "\n（" + reason + "）";
    }
    // Built in UTF-8, handed over in the code page's encoding.
    return utf8ToGbk(text);
}

Text teamMessage(const HistoryStatus& status) {
    // Any other error is read as a failed connection, and the server's words are added as they
    // are.
    if (status.error == HistoryError::ConnectionLost) return historyMessage(status);
    std::string text =
        "无法连接团队数据库。查询结果照常保存在本机，连接恢复后自动上传到团队数据库。";
    if (!status.detail.empty()) text += "\n（" + status.detail + "）";
    return utf8ToGbk(text);
}

Text queueMessage(const HistoryStatus& status, bool reading) {
    std::string text;
    // A failed read always gets the damaged-record text, whatever the error.
    if (reading) {
        text = "未完成的查询记录已损坏，无法继续";
    } else {
        const char* const rest = "未完成的查询记录未能保存：本次查询照常进行，但中断后无法继续。";
        switch (status.error) {
            case HistoryError::Busy:
                text = std::string("历史数据库正被另一个程序占用，") + rest;
                break;
            case HistoryError::DiskFull:
                text = std::string("磁盘空间已满，") + rest;
                break;
            default:
                text = rest;
                break;
        }
    }
    if (!status.detail.empty()) text += "\n（" + status.detail + "）";
    return utf8ToGbk(text);
}

std::string teamServerSetting(const std::filesystem::path& dataRoot, const char* storeSetting) {
    std::string server = storeSetting ? storeSetting : "";
    while (!server.empty() && std::isspace(static_cast<unsigned char>(server.back())))
        server.pop_back();
    while (!server.empty() && std::isspace(static_cast<unsigned char>(server.front())))
        server.erase(server.begin());
    // A blank setting falls back to the server named in the data folder's settings.
    return server.empty() ? readStoreSettings(dataRoot).server : server;
}

HistoryService::HistoryService(const std::filesystem::path& dataRoot, bool enabled, Report report,
                               std::optional<std::string> teamServer)
    : dataRoot_(dataRoot),
      settingOn_(enabled),
      report_(std::move(report)),
      shop_(shopNameOf(readStoreSettings(dataRoot))),
      machine_(thisMachine()),
      user_(thisUser()) {
    // Disabled: a memory run queue, no store and no threads, so save() drops every run.
    if (!enabled) {
        runQueue_ = std::make_shared<MemoryRunQueue>();
        return;
    }
    // On an open failure the memory queue still serves runs, and turnOff reports the reason once.
    auto store = std::make_unique<SqliteHistoryStore>(dataRoot / kHistoryFileName);
    if (!store->openStatus().ok()) {
        runQueue_ = std::make_shared<MemoryRunQueue>();
        turnOff(store->openStatus());
        return;
    }
    store_ = std::move(store);
    // The run queue exists before the saver thread starts.
    startQueue();
    saver_ = std::thread([this] { saverLoop(); });
    const std::string server =
        teamServer ? *teamServer : teamServerSetting(dataRoot, std::getenv("KORVALO_STORE"));
    if (!server.empty()) {
        // Connects on first use, on the sender's thread or a window's reading thread.
        team_ = std::make_unique<PostgresHistoryStore>(server, 10, std::string(), false);
        // Counts the runs left unsent from before, so waitSent also waits for them.
        waiting_ = static_cast<long long>(store_->runsToSend().size());
        sender_ = std::thread([this] { senderLoop(); });
    }
}

// A given store, no team server and the unnamed shop.
HistoryService::HistoryService(std::unique_ptr<HistoryStore> store, Report report)
    : report_(std::move(report)),
      store_(std::move(store)),
      shop_(utf8ToGbk(kUnnamedShop)),
      machine_(thisMachine()),
      user_(thisUser()) {
    startQueue();
    saver_ = std::thread([this] { saverLoop(); });
}

void HistoryService::startQueue() {
    // The queue gets store() as a callable, so it uses the team store when one is set and gets
    // null once history is off.
    runQueue_ = std::make_shared<StoreRunQueue>(
        [this] { return store(); }, QueueHolder{newRunId(), machine_, thisProcessId()},
        [this](const HistoryStatus& status, bool reading) { queueFailed(status, reading); });
}

void HistoryService::queueFailed(const HistoryStatus& status, bool reading) {
    // A failed read or a damaged file turns history off, a failed read counting as damage; any
    // other write failure is only reported.
    if (reading || status.error == HistoryError::Damaged) {
        // The file is damaged: history goes off with one message that says both.
        turnOff(status.error == HistoryError::Damaged ? status
                                                      : HistoryStatus{HistoryError::Damaged, {}},
                queueMessage(status, true));
        return;
    }
    if (report_) report_(queueMessage(status, false));
}

Text HistoryService::shop() const {
    std::lock_guard guard(mutex_);
    return shop_;
}

void HistoryService::setShop(const Text& shop) {
    std::lock_guard guard(mutex_);
    shop_ = shopNameOf({shop, {}});
}

HistoryService::~HistoryService() {
    {
        std::lock_guard guard(mutex_);
        // Set under the lock, so the waiting threads' predicates see it.
        stopping_ = true;
    }
    changed_.notify_all();
    if (saver_.joinable()) saver_.join();
    // A server that is away does not hold the program's end for the connection time-out.
    if (team_) team_->abandon();
    if (sender_.joinable()) sender_.join();
}

HistoryStore* HistoryService::store() {
    std::lock_guard guard(mutex_);
    if (off_) return nullptr;
    // The team store when one is set; localStore() always gives the local one.
    return team_ ? team_.get() : store_.get();
}

HistoryStore* HistoryService::localStore() {
    std::lock_guard guard(mutex_);
    return off_ ? nullptr : store_.get();
}

bool HistoryService::waitSent(int seconds) {
    std::unique_lock lock(mutex_);
    // True once no run waits to be sent or saved and no write is under way; false when `seconds`
    // run out first.
    return changed_.wait_for(lock, std::chrono::seconds(seconds),
                             [this] { return waiting_.load() == 0 && queue_.empty() && !busy_; });
}

void HistoryService::senderLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Woken by a saved run or by stopping; otherwise the time-out retries the unsent runs
        // every retryMs_.
        changed_.wait_for(lock, std::chrono::milliseconds(retryMs_.load()),
                          [this] { return stopping_ || sendNow_; });
        if (stopping_ || off_) return;
        sendNow_ = false;
        // Unlocked while sending, so save() and the saver are not held up.
        lock.unlock();
        const bool allSent = sendWaitingRuns();
        lock.lock();
        // After a full round, the next outage is reported again.
        if (allSent) saidAway_ = false;
        changed_.notify_all();
    }
}

bool HistoryService::sendWaitingRuns() {
    HistoryStore* local = localStore();
    if (!local) return true;
    const std::vector<RunId> ids = local->runsToSend();
    // Reset to the true count each round.
    waiting_ = static_cast<long long>(ids.size());
    for (RunId id : ids) {
        {
            std::lock_guard guard(mutex_);
            if (stopping_) return false;
        }
        const std::optional<SavedRun> run = local->openRun(id);
        if (!run) continue;  // deleted meanwhile
        if (sendHook_) sendHook_(run->info.uuid);
        const HistoryStatus sent = team_->saveRun(*run);
        if (!sent.ok()) {
            bool say = false;
            {
                std::lock_guard guard(mutex_);
                // Only the first failure of an outage is reported.
                say = !saidAway_;
                saidAway_ = true;
            }
            if (say && report_) report_(teamMessage(sent));
            // The rest wait for the next round.
            return false;
        }
        // Counted down only when the mark is stored.
        if (local->markSent(id).ok()) --waiting_;
    }
    return true;
}

void HistoryService::save(SavedRun run) {
    // Empty fields are filled in; the shop is read under the lock because setShop may change it.
    if (run.info.uuid.empty()) run.info.uuid = newRunId();
    if (run.info.machine.empty()) run.info.machine = machine_;
    if (run.info.user.empty()) run.info.user = user_;
    {
        std::lock_guard guard(mutex_);
        if (run.info.shop.empty()) run.info.shop = shop_;
        // Dropped when history is off or no store was opened.
        if (off_ || !store_) return;
        queue_.push_back(std::move(run));
    }
    changed_.notify_all();
}

void HistoryService::waitIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void HistoryService::saverLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Stopping still lets the queue drain, so every queued run is saved before the thread
        // ends.
        if (queue_.empty()) return;  // stopping, nothing left to save
        SavedRun run = std::move(queue_.front());
        queue_.pop_front();
        if (off_) continue;
        // Set before unlocking, so waitIdle and waitSent do not return while a write is under way.
        busy_ = true;
        lock.unlock();
        const HistoryStatus status = store_->saveRun(run);
        if (status.ok())
            ++savedCount_;
        else
            note(status);
        lock.lock();
        // Only with a team server: one more run waits, and the sender is woken.
        if (status.ok() && team_) {
            ++waiting_;
            sendNow_ = true;
        }
        busy_ = false;
        changed_.notify_all();
    }
}

void HistoryService::note(const HistoryStatus& status) {
    if (status.ok()) return;
    // A team server that is away or refuses this copy never turns the local history off.
    if (team_ && (status.error == HistoryError::ConnectionLost ||
                  status.error == HistoryError::CannotOpen)) {
        if (report_) report_(teamMessage(status));
        return;
    }
    // Damage or an unopenable file turns local history off; other errors are only reported.
    if (status.error == HistoryError::Damaged || status.error == HistoryError::CannotOpen) {
        turnOff(status);
        return;
    }
    if (report_) report_(historyMessage(status));
}

void HistoryService::turnOff(const HistoryStatus& status, const Text& lead) {
    {
        std::lock_guard guard(mutex_);
        if (off_) {
            if (!lead.empty() && report_) report_(lead);  // the history's part was said before
            return;
        }
        off_ = true;
        // The history turns off once; queued runs are dropped and later saves are refused.
        queue_.clear();
    }
    changed_.notify_all();
    if (report_)
        report_(lead.empty() ? historyMessage(status) : lead + "\n" + historyMessage(status));
}

}  // namespace korvalo::history
