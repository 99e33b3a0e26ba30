#include "queries/unfinished_runs.h"

#include <sqlite3.h>

#include <chrono>

namespace korvalo {
namespace {

constexpr int kBusyWaitMs = 5000;

// A prepared statement that finalises itself.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }
    void bindText(int index, const std::string& value) {
        sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    void bindBlob(int index, const Text& value) {
        // data() is never null, so an empty keyword is a zero-length blob, not NULL.
        sqlite3_bind_blob(stmt_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    void bindInt(int index, long long value) { sqlite3_bind_int64(stmt_, index, value); }
    int step() { return sqlite3_step(stmt_); }
    bool run() { return ok() && step() == SQLITE_DONE; }
    Text blob(int column) const {
        const void* data = sqlite3_column_blob(stmt_, column);
        const int size = sqlite3_column_bytes(stmt_, column);
        return data ? Text(static_cast<const char*>(data), static_cast<std::size_t>(size)) : Text();
    }
    long long integer(int column) const { return sqlite3_column_int64(stmt_, column); }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS query_run_pages ("
    " page TEXT PRIMARY KEY,"
    " start_date BLOB NOT NULL,"
    " end_date BLOB NOT NULL,"
    " delay_ms INTEGER NOT NULL,"
    " saved_at INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS query_run_keywords ("
    " page TEXT NOT NULL,"
    " position INTEGER NOT NULL,"
    " keyword BLOB NOT NULL,"
    " state INTEGER NOT NULL,"
    " PRIMARY KEY (page, position));";

}  // namespace

std::filesystem::path historyDatabaseFile(const std::filesystem::path& dataRoot) {
    return dataRoot / "history.sqlite3";
}

UnfinishedRuns::UnfinishedRuns(const std::filesystem::path& databaseFile) {
    const std::u8string utf8 = databaseFile.u8string();  // SQLite takes UTF-8 names everywhere
    const std::string path(utf8.begin(), utf8.end());
    if (path.empty()) return;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    db_ = db;
    sqlite3_busy_timeout(db_, kBusyWaitMs);
    // WAL lets readers and one writer of other connections work side by side; NORMAL keeps
    // each keyword's mark cheap while a crash still never corrupts the file.
    if (!exec("PRAGMA journal_mode=WAL;") || !exec("PRAGMA synchronous=NORMAL;") ||
        !exec(kSchema)) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

UnfinishedRuns::~UnfinishedRuns() {
    sqlite3_close(db_);
}

bool UnfinishedRuns::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool UnfinishedRuns::begin(const std::string& page, const StoredRun& run) {
    std::lock_guard guard(mutex_);
    if (!db_ || !exec("BEGIN IMMEDIATE;")) return false;
    bool ok = true;
    {
        Statement dropKeywords(db_, "DELETE FROM query_run_keywords WHERE page = ?1;");
        dropKeywords.bindText(1, page);
        ok = dropKeywords.run();
    }
    if (ok) {
        Statement upsert(db_,
                         "INSERT OR REPLACE INTO query_run_pages"
                         " (page, start_date, end_date, delay_ms, saved_at)"
                         " VALUES (?1, ?2, ?3, ?4, ?5);");
        upsert.bindText(1, page);
        upsert.bindBlob(2, run.dates.start);
        upsert.bindBlob(3, run.dates.end);
        upsert.bindInt(4, run.delayMs);
        upsert.bindInt(5, std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count());
        ok = upsert.run();
    }
    if (ok) {
        Statement insert(db_,
                         "INSERT INTO query_run_keywords (page, position, keyword, state)"
                         " VALUES (?1, ?2, ?3, ?4);");
        ok = insert.ok();
        for (std::size_t i = 0; ok && i < run.keywords.size(); ++i) {
            sqlite3_reset(insert.get());
            insert.bindText(1, page);
            insert.bindInt(2, static_cast<long long>(i));
            insert.bindBlob(3, run.keywords[i]);
            const KeywordState state =
                i < run.states.size() ? run.states[i] : KeywordState::Pending;
            insert.bindInt(4, static_cast<int>(state));
            ok = insert.step() == SQLITE_DONE;
        }
    }
    if (ok) ok = exec("COMMIT;");
    if (!ok) exec("ROLLBACK;");
    return ok;
}

bool UnfinishedRuns::mark(const std::string& page, std::size_t position, KeywordState state) {
    std::lock_guard guard(mutex_);
    if (!db_) return false;
    Statement update(db_,
                     "UPDATE query_run_keywords SET state = ?1 WHERE page = ?2 AND position = ?3;");
    update.bindInt(1, static_cast<int>(state));
    update.bindText(2, page);
    update.bindInt(3, static_cast<long long>(position));
    return update.run();
}

std::optional<StoredRun> UnfinishedRuns::load(const std::string& page) {
    std::lock_guard guard(mutex_);
    if (!db_) return std::nullopt;
    StoredRun run;
    {
        Statement head(db_,
                       "SELECT start_date, end_date, delay_ms FROM query_run_pages"
                       " WHERE page = ?1;");
        head.bindText(1, page);
        if (!head.ok() || head.step() != SQLITE_ROW) return std::nullopt;
        run.dates = {head.blob(0), head.blob(1)};
        run.delayMs = static_cast<int>(head.integer(2));
    }
    Statement rows(db_,
                   "SELECT keyword, state FROM query_run_keywords WHERE page = ?1"
                   " ORDER BY position;");
    rows.bindText(1, page);
    if (!rows.ok()) return std::nullopt;
    while (rows.step() == SQLITE_ROW) {
        run.keywords.push_back(rows.blob(0));
        const long long state = rows.integer(1);
        run.states.push_back(state == 1   ? KeywordState::Done
                             : state == 2 ? KeywordState::Failed
                                          : KeywordState::Pending);
    }
    return run;
}

bool UnfinishedRuns::erase(const std::string& page) {
    std::lock_guard guard(mutex_);
    if (!db_ || !exec("BEGIN IMMEDIATE;")) return false;
    Statement keywords(db_, "DELETE FROM query_run_keywords WHERE page = ?1;");
    keywords.bindText(1, page);
    Statement head(db_, "DELETE FROM query_run_pages WHERE page = ?1;");
    head.bindText(1, page);
    const bool ok = keywords.run() && head.run() && exec("COMMIT;");
    if (!ok) exec("ROLLBACK;");
    return ok;
}

}  // namespace korvalo
