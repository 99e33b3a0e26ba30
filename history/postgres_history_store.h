// The history and the unfinished-query queue on a team's PostgreSQL server (15 or newer),
// through libpq's C API. This file and its .cpp hold all of PostgreSQL's dialect.
//
// The program creates and upgrades the schema itself (a schema_version table; one copy at a
// time under an advisory lock). Runs are kept once by their UUID, so a sender that retries
// after a lost answer never doubles one. Rows go in by binary COPY; the keyword series and the
// comparison of two runs are answered by the server in SQL, over the index on (keyword, run).
//
// Every call has a time-out: connecting, each statement (statement_timeout) and a dead peer
// (TCP keepalives); a read, and the connecting before it, can be cancelled from another thread. A
// connection that breaks is reported as ConnectionLost and opened again at the next call.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "history/history_store.h"

struct pg_conn;
struct pg_cancel;

namespace korvalo::history {

class PostgresHistoryStore final : public HistoryStore {
  public:
    // `server`: a libpq connection URI or key=value string. The password, if the server wants
    // one, comes from libpq's password file (~/.pgpass, PGPASSFILE) or `password`.
    // With `connectNow` false the first call connects (off the window thread, by whoever
    // makes it).
    explicit PostgresHistoryStore(std::string server, int timeoutSeconds = 10,
                                  std::string password = {}, bool connectNow = true);
    ~PostgresHistoryStore() override;
    PostgresHistoryStore(const PostgresHistoryStore&) = delete;
    PostgresHistoryStore& operator=(const PostgresHistoryStore&) = delete;

    // How the first connection went. A store whose server was away keeps trying at each call.
    const HistoryStatus& openStatus() const { return openStatus_; }

    HistoryStatus saveRun(const SavedRun& run, RunId* id = nullptr) override;
    std::vector<RunInfo> listRuns(const RunFilter& filter) override;
    std::optional<SavedRun> openRun(RunId id) override;
    std::vector<SeriesPoint> keywordSeries(HistoryJob job, const Text& keyword,
                                           int column) override;
    RunComparison compareRuns(RunId older, RunId newer, int column) override;
    HistoryStatus deleteRuns(const std::vector<RunId>& ids) override;
    HistoryStatus lastStatus() const override;

    HistoryStatus queueBegin(const std::string& page, const StoredRun& run,
                             const QueueHolder& holder, const StoredRun* replaces,
                             bool* taken) override;
    HistoryStatus queueMark(const std::string& runId, std::size_t position,
                            QueuedKeywordState state) override;
    HistoryStatus queueRelease(const std::string& runId) override;
    std::optional<std::vector<QueuedRun>> queuedRuns(const std::string& page,
                                                     HistoryStatus* status) override;

    void cancelReads() override;
    // The program is ending: connecting stops at once, for good.
    void abandon();

    // Whether a run with this UUID is on the server (the sender asks before it sends).
    std::optional<bool> hasRun(const std::string& uuid);

  private:
    struct Connection;
    // The connection ready for a call, opened again if it broke; null with the reason kept.
    pg_conn* ready(Connection& c);
    bool ensureSchema(pg_conn* conn);
    HistoryStatus fail(pg_conn* conn, const void* result);
    void remember(const HistoryStatus& status);

    std::string server_;
    std::string password_;
    int timeoutSeconds_;
    struct Connection {
        pg_conn* conn = nullptr;
        std::mutex mutex;
        bool everOpen = false;
    };
    Connection writer_, reader_;
    std::atomic<bool> schemaReady_{false};
    std::atomic<bool> cancelConnect_{false};
    std::atomic<bool> abandoned_{false};
    std::mutex cancelMutex_;
    pg_cancel* readerCancel_ = nullptr;  // made when the reader connects
    HistoryStatus openStatus_;
    mutable std::mutex statusMutex_;
    HistoryStatus last_;
};

}  // namespace korvalo::history
