/*
 * Keeps run history and the unfinished-query queue in one SQLite file through two connections: a
 * writer that creates or upgrades the schema when opened and does every insert, update and delete,
 * and a query-only reader for listing, opening, series and comparison. Reads lock readMutex_ and
 * writes lock writeMutex_, so one call at a time uses each connection; cancelReads takes no lock
 * so it can stop a read in progress. Work of several statements runs in one transaction, BEGIN
 * IMMEDIATE on the writer and a plain BEGIN ended by a scope guard on the reader. Failures pass
 * through fail(), which maps the SQLite code to a HistoryError and records it for lastStatus().
 * When opening fails, both connections are closed and each writing call returns the open status.
 */
#include "history/sqlite_history_store.h"

#include <sqlite3.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "history/history_rows.h"
#include "history/run_origin.h"
#include "text/code_page.h"

namespace korvalo::history {
namespace {

// The schema, step by step: a file is at the version its schema_version table says (0: a file
// from before the table, holding only the step-1 tables, or a new file). Each step runs once,
// in one transaction with the new version.
const char* const kStep1[] = {
    "CREATE TABLE IF NOT EXISTS runs ("
    " id INTEGER PRIMARY KEY,"
    " started_at VARCHAR(19) NOT NULL,"
    " job INTEGER NOT NULL,"
    " date_from BLOB NOT NULL,"
    " date_to BLOB NOT NULL,"
    " keywords BLOB NOT NULL,"  // packed like the cells
    " merge_mode INTEGER NOT NULL,"
    " ending INTEGER NOT NULL,"
    " row_count INTEGER NOT NULL,"
    " column_titles BLOB NOT NULL)",
    // v2 .. v29: the figure cells of list columns 2 .. 29 as numbers (NULL: no number).
    "CREATE TABLE IF NOT EXISTS run_rows ("
    " run_id INTEGER NOT NULL REFERENCES runs (id) ON DELETE CASCADE,"
    " row_no INTEGER NOT NULL,"
    " keyword BLOB NOT NULL,"
    " place BLOB NOT NULL,"
    " cells BLOB NOT NULL,"
    " v2 DOUBLE PRECISION, v3 DOUBLE PRECISION, v4 DOUBLE PRECISION, v5 DOUBLE PRECISION,"
    " v6 DOUBLE PRECISION, v7 DOUBLE PRECISION, v8 DOUBLE PRECISION, v9 DOUBLE PRECISION,"
    " v10 DOUBLE PRECISION, v11 DOUBLE PRECISION, v12 DOUBLE PRECISION, v13 DOUBLE PRECISION,"
    " v14 DOUBLE PRECISION, v15 DOUBLE PRECISION, v16 DOUBLE PRECISION, v17 DOUBLE PRECISION,"
    " v18 DOUBLE PRECISION, v19 DOUBLE PRECISION, v20 DOUBLE PRECISION, v21 DOUBLE PRECISION,"
    " v22 DOUBLE PRECISION, v23 DOUBLE PRECISION, v24 DOUBLE PRECISION, v25 DOUBLE PRECISION,"
    " v26 DOUBLE PRECISION, v27 DOUBLE PRECISION, v28 DOUBLE PRECISION, v29 DOUBLE PRECISION,"
    " PRIMARY KEY (run_id, row_no))",
    "CREATE INDEX IF NOT EXISTS run_rows_by_keyword ON run_rows (keyword, run_id)",
};

// Runs get their identity (filled in for older runs after this step), a mark for the team
// sender, and the unfinished-query queue keyed by run replaces the one kept per page.
const char* const kStep2[] = {
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)",
    "ALTER TABLE runs ADD COLUMN uuid TEXT",
    "ALTER TABLE runs ADD COLUMN shop BLOB NOT NULL DEFAULT x''",
    "ALTER TABLE runs ADD COLUMN machine BLOB NOT NULL DEFAULT x''",
    "ALTER TABLE runs ADD COLUMN user_name BLOB NOT NULL DEFAULT x''",
    "ALTER TABLE runs ADD COLUMN sent INTEGER NOT NULL DEFAULT 0",
    "CREATE UNIQUE INDEX IF NOT EXISTS runs_by_uuid ON runs (uuid)",
    "CREATE INDEX IF NOT EXISTS runs_by_shop ON runs (shop, started_at)",
    "CREATE TABLE IF NOT EXISTS queue_runs ("
    " kept_no INTEGER PRIMARY KEY,"  // order of keeping: the newest is the largest
    " run_id TEXT NOT NULL UNIQUE,"
    " page TEXT NOT NULL,"
    " start_date BLOB NOT NULL,"
    " end_date BLOB NOT NULL,"
    " delay_ms INTEGER NOT NULL,"
    " holder TEXT,"  // the session holding the run; NULL: none
    " holder_machine BLOB NOT NULL,"
    " holder_pid INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS queue_runs_by_page ON queue_runs (page, kept_no)",
    "CREATE TABLE IF NOT EXISTS queue_keywords ("
    " run_id TEXT NOT NULL,"
    " position INTEGER NOT NULL,"
    " keyword BLOB NOT NULL,"
    " state INTEGER NOT NULL,"
    " PRIMARY KEY (run_id, position))",
    "DELETE FROM schema_version",
    "INSERT INTO schema_version (version) VALUES (2)",
};

// upgradeSchema returns early when the file is at this version or above; a new step needs its own
// array, its own check there and a higher value here.
constexpr int kSchemaVersion = 2;

// How long a call waits for another connection's write lock before it gives up.
constexpr int kBusyWaitMs = 5000;

// The insert statement gets one placeholder per figure column, so this count must match the v
// columns of run_rows.
constexpr int kFigureCount = kLastFigureColumn - kFirstFigureColumn + 1;

// readRunInfo reads these by position, 0 for id through 12 for user_name, so a change here must
// change its indexes too; column_titles is left out and read on its own by openRun.
const char* const kRunColumns =
    "id, started_at, job, date_from, date_to, keywords, merge_mode, ending, row_count, uuid,"
    " shop, machine, user_name";

// A prepared statement for one call; finalized on leaving scope.
class Statement {
  public:
    // -1 reads sql up to its terminating zero; a failed prepare keeps its code and leaves stmt_
    // null, so callers check prepared() before binding.
    Statement(sqlite3* db, const std::string& sql) {
        code_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr);
    }
    // sqlite3_finalize takes a null handle as a no-op, so a Statement whose prepare failed is
    // destroyed without error.
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepared() const { return code_ == SQLITE_OK; }
    int code() const { return code_; }
    sqlite3_stmt* get() const { return stmt_; }
    // SQLITE_ROW, SQLITE_DONE or an error code (kept in code()).
    int step() {
        const int rc = sqlite3_step(stmt_);
        // Only errors overwrite code_, so after a loop of steps that ends on SQLITE_DONE, code()
        // is still SQLITE_OK and tells a finished read from one stopped by an error.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) code_ = rc;
        return rc;
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
    int code_ = SQLITE_OK;
};

// Every text is bound as a blob so GBK bytes go in unchanged; an empty view binds "" rather than a
// null pointer, which SQLite would store as NULL, so the column gets an empty blob.
void bindText(sqlite3_stmt* stmt, int index, std::string_view bytes) {
    // SQLITE_STATIC: the bytes outlive the step that reads them.
    sqlite3_bind_blob64(stmt, index, bytes.empty() ? "" : bytes.data(), bytes.size(),
                        SQLITE_STATIC);
}

// The blob pointer is fetched before the size, the order SQLite asks for; a NULL or empty cell
// gives a null pointer and so an empty view. The view lasts only until the next step or reset, so
// callers copy it at once.
std::string_view columnBytes(sqlite3_stmt* stmt, int column) {
    const void* data = sqlite3_column_blob(stmt, column);
    const int size = sqlite3_column_bytes(stmt, column);
    return data ? std::string_view(static_cast<const char*>(data), size) : std::string_view();
}

// Tells a NULL cell, meaning no number, from 0.0, which sqlite3_column_double alone returns for
// NULL.
std::optional<double> columnNumber(sqlite3_stmt* stmt, int column) {
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_double(stmt, column);
}

// Expects a row selected with kRunColumns and reads it by those positions.
RunInfo readRunInfo(sqlite3_stmt* stmt) {
    RunInfo info;
    info.id = sqlite3_column_int64(stmt, 0);
    info.startedAt = Text(columnBytes(stmt, 1));
    info.job = static_cast<HistoryJob>(sqlite3_column_int(stmt, 2));
    info.dateFrom = Text(columnBytes(stmt, 3));
    info.dateTo = Text(columnBytes(stmt, 4));
    info.keywords = unpackCells(columnBytes(stmt, 5));
    info.mergeMode = sqlite3_column_int(stmt, 6) != 0;
    info.ending = static_cast<RunEnding>(sqlite3_column_int(stmt, 7));
    info.rowCount = sqlite3_column_int64(stmt, 8);
    info.uuid = std::string(columnBytes(stmt, 9));
    info.shop = Text(columnBytes(stmt, 10));
    info.machine = Text(columnBytes(stmt, 11));
    info.user = Text(columnBytes(stmt, 12));
    return info;
}

// The low byte is the primary code, since extended result codes are switched on;
// SQLITE_IOERR_WRITE is an I/O error variant, so it reaches default, where the full extended code
// is compared.
HistoryError errorOfCode(int code) {
    switch (code & 0xff) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return HistoryError::None;
        case SQLITE_FULL:
            return HistoryError::DiskFull;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return HistoryError::Damaged;
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_AUTH:
            return HistoryError::CannotOpen;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return HistoryError::Busy;
        default:
            // Out of space shows up as a write error on some systems.
            return code == SQLITE_IOERR_WRITE ? HistoryError::DiskFull : HistoryError::Failed;
    }
}

// keywordSeries and compareRuns check this before figureName splices the number into SQL, since a
// column name cannot be a bound parameter.
bool validColumn(HistoryJob job, int column) {
    return column >= kFirstFigureColumn && column <= lastFigureColumn(job);
}

std::string figureName(int column) {
    return "v" + std::to_string(column);  // column checked by validColumn: never outside text
}

// Key of a row within one run: keyword and place, with a zero byte between (never in a cell).
std::string rowKey(std::string_view keyword, std::string_view place) {
    std::string key(keyword);
    // The separator keeps keys apart that plain joining would merge: "ab" with "c" gives "ab\0c",
    // while "a" with "bc" gives "a\0bc".
    key += '\0';
    key += place;
    return key;
}

}  // namespace

namespace {

// Returns the first failing code at once; statements before it stay applied, so callers run this
// inside a transaction they roll back.
int execAll(sqlite3* db, const char* const* sql, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const int rc = sqlite3_exec(db, sql[i], nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

// One number from a query; `fallback` when it yields no row.
int queryNumber(sqlite3* db, const char* sql, long long& value, long long fallback = 0) {
    Statement q(db, sql);
    if (!q.prepared()) return q.code();
    // count(*) and max() always yield one row; max over an empty table gives NULL, which
    // sqlite3_column_int64 reads as 0.
    value = q.step() == SQLITE_ROW ? sqlite3_column_int64(q.get(), 0) : fallback;
    return q.code();
}

// Runs kept before they had an identity get one: a new UUID, the unnamed shop, this machine
// and this user (the file was always local). The queue kept per page becomes runs that no copy
// holds, so what it offered is still offered.
int fillOlderData(sqlite3* db) {
    // The ids are gathered and the query closed before any update, so no row is changed while its
    // table is still being read.
    std::vector<RunId> ids;
    {
        Statement q(db, "SELECT id FROM runs WHERE uuid IS NULL");
        while (q.step() == SQLITE_ROW) ids.push_back(sqlite3_column_int64(q.get(), 0));
        if (q.code() != SQLITE_OK) return q.code();
    }
    // Every older run gets the same shop, machine and user; only the UUID differs per run.
    const Text shop = utf8ToGbk(kUnnamedShop), machine = thisMachine(), user = thisUser();
    Statement fill(db,
                   "UPDATE runs SET uuid = ?, shop = ?, machine = ?, user_name = ? WHERE id = ?");
    if (!fill.prepared()) return fill.code();
    for (RunId id : ids) {
        const std::string uuid = newRunId();
        bindText(fill.get(), 1, uuid);
        bindText(fill.get(), 2, shop);
        bindText(fill.get(), 3, machine);
        bindText(fill.get(), 4, user);
        sqlite3_bind_int64(fill.get(), 5, id);
        if (fill.step() != SQLITE_DONE) return fill.code();
        // Reset lets the one prepared UPDATE run again with the next run's bindings.
        sqlite3_reset(fill.get());
    }
    long long oldQueue = 0;
    int rc = queryNumber(db,
                         "SELECT count(*) FROM sqlite_master WHERE type = 'table'"
                         " AND name = 'query_run_pages'",
                         oldQueue);
    // Without the per-page table there is nothing to move, and rc is SQLITE_OK here.
    if (rc != SQLITE_OK || oldQueue == 0) return rc;
    // Pages go by row number: the old file kept them as text, the queue binds bytes.
    std::vector<long long> pages;
    {
        // Older pages are inserted first, so kept_no, which grows with each insert, keeps their
        // saving order.
        Statement q(db, "SELECT rowid FROM query_run_pages ORDER BY saved_at");
        while (q.step() == SQLITE_ROW) pages.push_back(sqlite3_column_int64(q.get(), 0));
        if (q.code() != SQLITE_OK) return q.code();
    }
    for (long long page : pages) {
        const std::string runId = newRunId();
        // Each moved run gets holder NULL, an empty machine and pid 0, so no session holds it and
        // the next queueBegin on its page may replace it.
        Statement head(db,
                       "INSERT INTO queue_runs (run_id, page, start_date, end_date, delay_ms,"
                       " holder, holder_machine, holder_pid) SELECT ?, CAST(page AS BLOB),"
                       " start_date, end_date, delay_ms, NULL, x'', 0 FROM query_run_pages"
                       " WHERE rowid = ?");
        bindText(head.get(), 1, runId);
        sqlite3_bind_int64(head.get(), 2, page);
        if (head.step() != SQLITE_DONE) return head.code();
        // Keywords are matched through the page of the same old row and keep their positions and
        // states.
        Statement words(db,
                        "INSERT INTO queue_keywords (run_id, position, keyword, state)"
                        " SELECT ?, position, keyword, state FROM query_run_keywords"
                        " WHERE page = (SELECT page FROM query_run_pages WHERE rowid = ?)");
        bindText(words.get(), 1, runId);
        sqlite3_bind_int64(words.get(), 2, page);
        if (words.step() != SQLITE_DONE) return words.code();
    }
    // The old tables go last, still inside upgradeSchema's transaction, so a failure anywhere
    // leaves the old layout and its data in place.
    return sqlite3_exec(db, "DROP TABLE query_run_keywords; DROP TABLE query_run_pages;", nullptr,
                        nullptr, nullptr);
}

// Brings the writer's file to the current schema. A new file gets incremental auto-vacuum
// before its first table; an older file without it is vacuumed into it once.
int upgradeSchema(sqlite3* db) {
    // A file with no schema entries is new; auto_vacuum can only be chosen before the first table
    // exists, so it is set here.
    long long tables = 0;
    int rc = queryNumber(db, "SELECT count(*) FROM sqlite_master", tables);
    if (rc != SQLITE_OK) return rc;
    if (tables == 0) {
        rc = sqlite3_exec(db, "PRAGMA auto_vacuum=INCREMENTAL", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    // WAL lets the reader connection read while the writer writes; foreign_keys is a
    // per-connection setting and makes deleting a run cascade to its run_rows.
    rc = sqlite3_exec(db,
                      "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                      " PRAGMA foreign_keys=ON;",
                      nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    // A missing schema_version table reads as version 0, which covers both a new file and a step-1
    // file from before the table.
    const auto version = [&](long long& v) {
        long long hasTable = 0;
        int code = queryNumber(db,
                               "SELECT count(*) FROM sqlite_master WHERE type = 'table'"
                               " AND name = 'schema_version'",
                               hasTable);
        v = 0;
        if (code == SQLITE_OK && hasTable)
            code = queryNumber(db, "SELECT max(version) FROM schema_version", v);
        return code;
    };
    long long current = 0;
    rc = version(current);
    // A file already at this version, or above it, takes no write lock at all.
    if (rc != SQLITE_OK || current >= kSchemaVersion) return rc;
    // IMMEDIATE takes the write lock now, waiting up to the busy timeout, so two copies never run
    // the same step together.
    rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    // Another copy may have upgraded the file while this one waited for the lock.
    rc = version(current);
    // Step 1 uses IF NOT EXISTS, so it also passes over the tables of a step-1 file whose version
    // reads 0.
    if (rc == SQLITE_OK && current < 1) rc = execAll(db, kStep1, std::size(kStep1));
    if (rc == SQLITE_OK && current < 2) rc = execAll(db, kStep2, std::size(kStep2));
    // Runs after step 2, which adds the uuid, shop, machine and user_name columns it fills and the
    // queue tables it copies into.
    if (rc == SQLITE_OK && current < 2) rc = fillOlderData(db);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Any failure, a failed COMMIT included, rolls the whole upgrade back and leaves the file at
    // its earlier version.
    if (rc != SQLITE_OK) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return rc;
    }
    // Checked after the commit because VACUUM cannot run inside a transaction; a file still at
    // mode 0 (none) is rebuilt once, and later opens find it incremental.
    long long vacuumMode = 0;
    rc = queryNumber(db, "PRAGMA auto_vacuum", vacuumMode);
    if (rc == SQLITE_OK && vacuumMode == 0)
        rc = sqlite3_exec(db, "PRAGMA auto_vacuum=INCREMENTAL; VACUUM;", nullptr, nullptr, nullptr);
    return rc;
}

}  // namespace

// Opens the writer first, since only it creates or upgrades the schema, then the reader; the two
// insert statements are prepared once on the writer and reused by every saveRun.
SqliteHistoryStore::SqliteHistoryStore(const std::filesystem::path& file) {
    const std::u8string raw = file.u8string();
    // sqlite3_open_v2 takes the path as UTF-8 bytes.
    const std::string path(raw.begin(), raw.end());
    const auto setUp = [&](sqlite3*& db, bool writer) -> int {
        // NOMUTEX leaves a connection without its own lock; the store's mutexes keep one thread
        // per connection instead.
        int rc = sqlite3_open_v2(path.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) return rc;
        // Extended codes let errorOfCode tell SQLITE_IOERR_WRITE from other I/O errors.
        sqlite3_extended_result_codes(db, 1);
        // Another copy of the program may be saving into the same file.
        sqlite3_busy_timeout(db, kBusyWaitMs);
        // query_only makes the reader refuse any write.
        rc = writer ? upgradeSchema(db)
                    : sqlite3_exec(db, "PRAGMA query_only=ON;", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
        // Reads the first pages: a file that is no database or a broken schema says so now.
        return sqlite3_exec(db, "SELECT count(*) FROM runs", nullptr, nullptr, nullptr);
    };
    int rc = setUp(writer_, true);
    if (rc == SQLITE_OK) rc = setUp(reader_, false);
    if (rc == SQLITE_OK) {
        const std::string insertRow =
            "INSERT INTO run_rows (run_id, row_no, keyword, place, cells, v2, v3, v4, v5, v6,"
            " v7, v8, v9, v10, v11, v12, v13, v14, v15, v16, v17, v18, v19, v20, v21, v22, v23,"
            " v24, v25, v26, v27, v28, v29) VALUES (?, ?, ?, ?, ?" +
            [] {
                // One ", ?" per figure column follows the five leading placeholders, one for each
                // of v2 .. v29.
                std::string marks;
                for (int i = 0; i < kFigureCount; ++i) marks += ", ?";
                return marks;
            }() +
            ")";
        // PERSISTENT tells SQLite the statement is kept and reused many times.
        rc = sqlite3_prepare_v3(writer_, insertRow.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                                &insertRow_, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v3(writer_,
                                    "INSERT INTO runs (started_at, job, date_from, date_to,"
                                    " keywords, merge_mode, ending, row_count, column_titles,"
                                    " uuid, shop, machine, user_name)"
                                    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                    -1, SQLITE_PREPARE_PERSISTENT, &insertRun_, nullptr);
    }
    if (rc != SQLITE_OK) {
        sqlite3* culprit = reader_ ? reader_ : writer_;
        openStatus_.error = errorOfCode(rc);
        // Failures on open read as CannotOpen unless they name a full disk or a damaged file, so a
        // lock held past the timeout, or any other error, reports the file as one that could not
        // be opened.
        if (openStatus_.error == HistoryError::Busy || openStatus_.error == HistoryError::Failed ||
            openStatus_.error == HistoryError::None)
            openStatus_.error = HistoryError::CannotOpen;
        // Without any connection, the text of the bare code is used.
        openStatus_.detail = culprit ? sqlite3_errmsg(culprit) : sqlite3_errstr(rc);
        sqlite3_finalize(insertRow_);
        sqlite3_finalize(insertRun_);
        // Null handles make the destructor's finalize and close calls do nothing, and make each
        // later call see no connection.
        insertRow_ = insertRun_ = nullptr;
        sqlite3_close_v2(reader_);
        sqlite3_close_v2(writer_);
        reader_ = writer_ = nullptr;
    }
    // lastStatus() reports the open result until a later call records another.
    last_ = openStatus_;
}

SqliteHistoryStore::~SqliteHistoryStore() {
    sqlite3_finalize(insertRow_);
    sqlite3_finalize(insertRun_);
    sqlite3_close_v2(reader_);
    sqlite3_close_v2(writer_);
}

// fail is only reached on an error, so a code that maps to None still records Failed; the message
// comes from the connection when one is given.
HistoryStatus SqliteHistoryStore::fail(sqlite3* db, int code) {
    HistoryStatus status;
    status.error = errorOfCode(code);
    if (status.error == HistoryError::None) status.error = HistoryError::Failed;
    status.detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    remember(status);
    return status;
}

void SqliteHistoryStore::remember(const HistoryStatus& status) {
    // A mutex of its own lets one thread read the status while another call holds a connection's
    // mutex.
    std::lock_guard guard(statusMutex_);
    last_ = status;
}

HistoryStatus SqliteHistoryStore::lastStatus() const {
    std::lock_guard guard(statusMutex_);
    return last_;
}

HistoryStatus SqliteHistoryStore::saveRun(const SavedRun& run, RunId* id) {
    if (!writer_) return openStatus_;
    std::lock_guard guard(writeMutex_);
    // IMMEDIATE: the write lock first, waited for; a read before it could not be upgraded
    // while another copy writes.
    int rc = sqlite3_exec(writer_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(writer_, rc);
    // Both cached inserts are reset before the rollback, so a statement stopped part way starts
    // from its first step on the next saveRun.
    const auto rollBack = [&](int code) {
        HistoryStatus status = fail(writer_, code);
        sqlite3_reset(insertRun_);
        sqlite3_reset(insertRow_);
        sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
        return status;
    };

    // A run comes once: saving it again (the same UUID) keeps the first.
    const std::string uuid = run.info.uuid.empty() ? newRunId() : run.info.uuid;
    RunId existing = 0;
    {
        // A run without a UUID gets a new one above, so only a run that arrives with its UUID can
        // match here.
        Statement known(writer_, "SELECT id FROM runs WHERE uuid = ?");
        bindText(known.get(), 1, uuid);
        rc = known.step();
        if (rc == SQLITE_ROW) existing = sqlite3_column_int64(known.get(), 0);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) rc = known.code();
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return rollBack(rc);
    // A duplicate commits the empty transaction and reports success with the first run's id.
    if (existing) {
        rc = sqlite3_exec(writer_, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rollBack(rc);
        if (id) *id = existing;
        remember({});
        return {};
    }

    const std::string keywords = packCells(run.info.keywords);
    const std::string titles = packCells(run.columnTitles);
    sqlite3_stmt* s = insertRun_;
    bindText(s, 1, run.info.startedAt);
    sqlite3_bind_int(s, 2, static_cast<int>(run.info.job));
    bindText(s, 3, run.info.dateFrom);
    bindText(s, 4, run.info.dateTo);
    bindText(s, 5, keywords);
    sqlite3_bind_int(s, 6, run.info.mergeMode ? 1 : 0);
    sqlite3_bind_int(s, 7, static_cast<int>(run.info.ending));
    // row_count is the number of rows handed in, the same rows inserted below.
    sqlite3_bind_int64(s, 8, static_cast<sqlite3_int64>(run.rows.size()));
    bindText(s, 9, titles);
    bindText(s, 10, uuid);
    bindText(s, 11, run.info.shop);
    bindText(s, 12, run.info.machine);
    bindText(s, 13, run.info.user);
    rc = sqlite3_step(s);
    // Reset at once: the cached statement is stepped again by the next saveRun, and the new id is
    // read from the connection, not from the statement.
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) return rollBack(rc);
    // The id SQLite gave the new runs row, which ties each run_rows row to this run.
    const RunId runId = sqlite3_last_insert_rowid(writer_);

    const int keyColumn = keywordColumn(run.info.job);
    const int place = placeColumn(run.info.job);
    std::string packed;
    s = insertRow_;
    for (std::size_t r = 0; r < run.rows.size(); ++r) {
        const std::vector<Text>& cells = run.rows[r];
        // A row too short for a column gives an empty view, stored as an empty blob for keyword or
        // place; for a figure it is NULL whenever figureValue finds no number in it.
        const auto cell = [&](int c) -> std::string_view {
            return c >= 0 && c < static_cast<int>(cells.size()) ? std::string_view(cells[c])
                                                                : std::string_view();
        };
        // packed is reused from row to row and must live until the step, since bindText binds
        // without copying.
        packed = packCells(cells);
        sqlite3_bind_int64(s, 1, runId);
        sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(r));
        bindText(s, 3, cell(keyColumn));
        bindText(s, 4, cell(place));
        bindText(s, 5, packed);
        for (int c = kFirstFigureColumn; c <= kLastFigureColumn; ++c) {
            // Placeholders 1 to 5 take run_id, row_no, keyword, place and cells, so the first
            // figure column binds ?6; for v2 .. v29 that is ?6 .. ?33.
            const int index = 6 + c - kFirstFigureColumn;
            const std::optional<double> value = figureValue(cell(c));
            if (value)
                sqlite3_bind_double(s, index, *value);
            else
                sqlite3_bind_null(s, index);
        }
        rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) return rollBack(rc);
    }
    // SQLITE_STATIC bindings point into this call's buffers, which end when it returns, so they
    // are cleared before the statements wait for the next save.
    sqlite3_clear_bindings(insertRun_);
    sqlite3_clear_bindings(insertRow_);
    rc = sqlite3_exec(writer_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rollBack(rc);
    if (id) *id = runId;
    remember({});
    return {};
}

std::vector<RunInfo> SqliteHistoryStore::listRuns(const RunFilter& filter) {
    std::vector<RunInfo> runs;
    if (!reader_) return runs;
    std::lock_guard guard(readMutex_);
    // WHERE 1 = 1 lets each filter add an AND; the numbered parameters ?1 and ?2 keep their
    // indexes whichever filters are present.
    std::string sql = std::string("SELECT ") + kRunColumns + " FROM runs WHERE 1 = 1";
    if (filter.job) sql += " AND job = ?1";
    if (!filter.shop.empty()) sql += " AND shop = ?2";
    // Newest first; id breaks ties between runs with the same start time.
    sql += " ORDER BY started_at DESC, id DESC";
    Statement list(reader_, sql);
    if (!list.prepared()) {
        fail(reader_, list.code());
        return runs;
    }
    if (filter.job) sqlite3_bind_int(list.get(), 1, static_cast<int>(*filter.job));
    if (!filter.shop.empty()) bindText(list.get(), 2, filter.shop);

    // The runs with a result row for the keyword are found by one query before the list is read.
    std::unordered_set<RunId> holdingKeyword;
    if (!filter.keyword.empty()) {
        Statement rows(reader_, "SELECT DISTINCT run_id FROM run_rows WHERE keyword = ?");
        if (!rows.prepared()) {
            fail(reader_, rows.code());
            return runs;
        }
        bindText(rows.get(), 1, filter.keyword);
        while (rows.step() == SQLITE_ROW)
            holdingKeyword.insert(sqlite3_column_int64(rows.get(), 0));
        if (rows.code() != SQLITE_OK) {
            fail(reader_, rows.code());
            return {};
        }
    }
    while (list.step() == SQLITE_ROW) {
        RunInfo info = readRunInfo(list.get());
        // A run with no such row is still listed when find matches the filter in one of the
        // keywords typed for it, so a run whose query found nothing can still turn up.
        if (!filter.keyword.empty() && !holdingKeyword.count(info.id)) {
            bool typed = false;
            for (const Text& k : info.keywords) typed = typed || find(k, filter.keyword, 1) > 0;
            if (!typed) continue;
        }
        runs.push_back(std::move(info));
    }
    // A read error returns an empty list, never the runs gathered so far.
    if (list.code() != SQLITE_OK) {
        fail(reader_, list.code());
        return {};
    }
    remember({});
    return runs;
}

// Used by openRun and compareRuns, under their readMutex_ and inside their read transaction.
std::optional<RunInfo> SqliteHistoryStore::runInfo(RunId id) {
    Statement run(reader_, std::string("SELECT ") + kRunColumns + " FROM runs WHERE id = ?");
    if (!run.prepared()) {
        fail(reader_, run.code());
        return std::nullopt;
    }
    sqlite3_bind_int64(run.get(), 1, id);
    // No row with SQLITE_OK means the id is unknown, recorded as Failed with a message of its own.
    if (run.step() != SQLITE_ROW) {
        if (run.code() != SQLITE_OK)
            fail(reader_, run.code());
        else
            remember({HistoryError::Failed, "no such run"});
        return std::nullopt;
    }
    return readRunInfo(run.get());
}

std::optional<SavedRun> SqliteHistoryStore::openRun(RunId id) {
    if (!reader_) return std::nullopt;
    std::lock_guard guard(readMutex_);
    // One read transaction, so the run and its rows come from the same moment.
    sqlite3_exec(reader_, "BEGIN", nullptr, nullptr, nullptr);
    // EndRead commits on every return path, so no read transaction stays open on the reader after
    // the call.
    struct EndRead {
        sqlite3* db;
        ~EndRead() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
    } endRead{reader_};

    std::optional<RunInfo> info = runInfo(id);
    if (!info) return std::nullopt;
    SavedRun run;
    run.info = std::move(*info);
    {
        Statement titles(reader_, "SELECT column_titles FROM runs WHERE id = ?");
        sqlite3_bind_int64(titles.get(), 1, id);
        if (titles.step() == SQLITE_ROW)
            run.columnTitles = unpackCells(columnBytes(titles.get(), 0));
    }
    // row_no gives the rows back in their saved order.
    Statement rows(reader_, "SELECT cells FROM run_rows WHERE run_id = ? ORDER BY row_no");
    if (!rows.prepared()) {
        fail(reader_, rows.code());
        return std::nullopt;
    }
    sqlite3_bind_int64(rows.get(), 1, id);
    // rowCount only sizes the reservation; the result holds the rows actually read.
    run.rows.reserve(static_cast<std::size_t>(run.info.rowCount));
    while (rows.step() == SQLITE_ROW) run.rows.push_back(unpackCells(columnBytes(rows.get(), 0)));
    if (rows.code() != SQLITE_OK) {
        fail(reader_, rows.code());
        return std::nullopt;
    }
    remember({});
    return run;
}

std::vector<SeriesPoint> SqliteHistoryStore::keywordSeries(HistoryJob job, const Text& keyword,
                                                           int column) {
    std::vector<SeriesPoint> points;
    if (!reader_ || !validColumn(job, column)) return points;
    std::lock_guard guard(readMutex_);
    // figureName is spliced in only after validColumn passed. The order is oldest run first, then
    // id, then row, as seriesByDay expects, so within a run a place's first row comes first.
    Statement series(reader_, "SELECT r.id, r.started_at, w.place, w." + figureName(column) +
                                  ", w.cells FROM run_rows w JOIN runs r ON r.id = w.run_id"
                                  " WHERE w.keyword = ? AND r.job = ?"
                                  " ORDER BY r.started_at, r.id, w.row_no");
    if (!series.prepared()) {
        fail(reader_, series.code());
        return points;
    }
    bindText(series.get(), 1, keyword);
    sqlite3_bind_int(series.get(), 2, static_cast<int>(job));
    // A keyword listed twice in one run counts once: its first row, as a reader sees it.
    std::unordered_set<std::string> seen;
    while (series.step() == SQLITE_ROW) {
        sqlite3_stmt* s = series.get();
        SeriesPoint point;
        point.runId = sqlite3_column_int64(s, 0);
        point.place = Text(columnBytes(s, 2));
        // The key is run id and place, so a run with place "x" on rows 3 and 8 yields only row 3,
        // while other places of the same run stay.
        if (!seen.insert(std::to_string(point.runId) + '\0' + point.place).second) continue;
        point.startedAt = Text(columnBytes(s, 1));
        point.value = columnNumber(s, 3);
        // shown is the cell as stored text; value is its number, empty when the cell had none.
        point.shown = Text(packedCell(columnBytes(s, 4), column));
        points.push_back(std::move(point));
    }
    if (series.code() != SQLITE_OK) {
        fail(reader_, series.code());
        return {};
    }
    remember({});
    return points;
}

RunComparison SqliteHistoryStore::compareRuns(RunId older, RunId newer, int column) {
    RunComparison result;
    if (!reader_) return result;
    std::lock_guard guard(readMutex_);
    // The same read transaction as openRun, so both runs' rows come from one moment.
    sqlite3_exec(reader_, "BEGIN", nullptr, nullptr, nullptr);
    struct EndRead {
        sqlite3* db;
        ~EndRead() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
    } endRead{reader_};

    const std::optional<RunInfo> a = runInfo(older), b = runInfo(newer);
    if (!a || !b) return result;
    // Figure columns depend on the job, so only runs of one job compare, and the column must be a
    // figure of that job.
    if (a->job != b->job || !validColumn(a->job, column)) {
        remember({HistoryError::Failed, "runs of different jobs"});
        return result;
    }
    struct Row {
        RowKey key;
        std::optional<double> value;
        Text shown;
    };
    // Reads one run's rows in row order, each with its key, the chosen figure's number and its
    // shown cell.
    const auto load = [&](RunId id, std::vector<Row>& rows) {
        Statement read(reader_, "SELECT keyword, place, " + figureName(column) +
                                    ", cells FROM run_rows WHERE run_id = ? ORDER BY row_no");
        if (!read.prepared()) return fail(reader_, read.code()).ok();
        sqlite3_bind_int64(read.get(), 1, id);
        while (read.step() == SQLITE_ROW) {
            sqlite3_stmt* s = read.get();
            rows.push_back({{Text(columnBytes(s, 0)), Text(columnBytes(s, 1))},
                            columnNumber(s, 2),
                            Text(packedCell(columnBytes(s, 3), column))});
        }
        return read.code() == SQLITE_OK || fail(reader_, read.code()).ok();
    };
    std::vector<Row> oldRows, newRows;
    if (!load(older, oldRows) || !load(newer, newRows)) return result;

    // First row of each key in the older run.
    std::unordered_map<std::string, std::size_t> oldIndex;
    oldIndex.reserve(oldRows.size());
    // emplace ignores a later duplicate: rows 0 and 4 both keyed "a\0p" keep index 0.
    for (std::size_t i = 0; i < oldRows.size(); ++i)
        oldIndex.emplace(rowKey(oldRows[i].key.keyword, oldRows[i].key.place), i);
    std::unordered_set<std::string> newKeys;
    newKeys.reserve(newRows.size());
    for (Row& row : newRows) {
        std::string key = rowKey(row.key.keyword, row.key.place);
        // A key repeated in the newer run is handled once, at its first row.
        if (!newKeys.insert(key).second) continue;
        const auto found = oldIndex.find(key);
        // Keys only in the newer run are added; keys in both become compared rows in the newer
        // run's order, with old and new number and shown text.
        if (found == oldIndex.end()) {
            result.added.push_back(std::move(row.key));
            continue;
        }
        const Row& old = oldRows[found->second];
        result.rows.push_back({std::move(row.key.keyword), std::move(row.key.place), old.value,
                               row.value, old.shown, std::move(row.shown)});
    }
    std::unordered_set<std::string> goneKeys;
    // Keys only in the older run are gone, each listed once, in the older run's order.
    for (const Row& row : oldRows) {
        std::string key = rowKey(row.key.keyword, row.key.place);
        if (!newKeys.count(key) && goneKeys.insert(std::move(key)).second)
            result.gone.push_back(row.key);
    }
    remember({});
    return result;
}

HistoryStatus SqliteHistoryStore::deleteRuns(const std::vector<RunId>& ids) {
    if (!writer_) return openStatus_;
    std::lock_guard guard(writeMutex_);
    // A plain BEGIN: no read comes before the first delete, which takes the write lock.
    int rc = sqlite3_exec(writer_, "BEGIN", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(writer_, rc);
    // Deleting a runs row also removes its run_rows through ON DELETE CASCADE, which needs the
    // foreign_keys setting made in upgradeSchema.
    Statement remove(writer_, "DELETE FROM runs WHERE id = ?");
    if (!remove.prepared()) rc = remove.code();
    // Stops at the first failed delete; an unknown id deletes nothing and is no error.
    for (std::size_t i = 0; rc == SQLITE_OK && i < ids.size(); ++i) {
        sqlite3_bind_int64(remove.get(), 1, ids[i]);
        if (remove.step() != SQLITE_DONE) rc = remove.code();
        sqlite3_reset(remove.get());
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(writer_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        HistoryStatus status = fail(writer_, rc);
        sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
        return status;
    }
    // The freed pages go back to the file system: moved to the end and cut off, then the
    // write-ahead log copied in and emptied so the file shrinks now, not at some later
    // checkpoint. A failure here leaves the delete done and only the space kept.
    sqlite3_exec(writer_, "PRAGMA incremental_vacuum", nullptr, nullptr, nullptr);
    sqlite3_exec(writer_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    remember({});
    return {};
}

// sqlite3_interrupt may be called from another thread, so this takes no mutex; the read it stops
// fails with SQLITE_INTERRUPT, which errorOfCode reports as Failed.
void SqliteHistoryStore::cancelReads() {
    if (reader_) sqlite3_interrupt(reader_);
}

std::vector<RunId> SqliteHistoryStore::runsToSend() {
    std::vector<RunId> ids;
    if (!reader_) return ids;
    std::lock_guard guard(readMutex_);
    // Runs still at sent = 0, lowest id first; saveRun leaves the column at its default 0 and
    // markSent sets it to 1.
    Statement q(reader_, "SELECT id FROM runs WHERE sent = 0 ORDER BY id");
    while (q.step() == SQLITE_ROW) ids.push_back(sqlite3_column_int64(q.get(), 0));
    if (q.code() != SQLITE_OK) {
        fail(reader_, q.code());
        return {};
    }
    return ids;
}

HistoryStatus SqliteHistoryStore::markSent(RunId id) {
    if (!writer_) return openStatus_;
    std::lock_guard guard(writeMutex_);
    // An unknown id updates nothing and still returns success.
    Statement update(writer_, "UPDATE runs SET sent = 1 WHERE id = ?");
    sqlite3_bind_int64(update.get(), 1, id);
    if (update.step() != SQLITE_DONE) return fail(writer_, update.code());
    return {};
}

namespace {

// Stored 1 and 2 read as Done and Failed; any other number, 0 included, reads as Pending.
QueuedKeywordState stateOfNumber(long long n) {
    return n == 1   ? QueuedKeywordState::Done
           : n == 2 ? QueuedKeywordState::Failed
                    : QueuedKeywordState::Pending;
}

}  // namespace

HistoryStatus SqliteHistoryStore::queueBegin(const std::string& page, const StoredRun& run,
                                             const QueueHolder& holder, const StoredRun* replaces,
                                             bool* taken) {
    // *taken is set true only when the run to replace could not be deleted under its holder.
    if (taken) *taken = false;
    if (!writer_) return openStatus_;
    std::lock_guard guard(writeMutex_);
    // IMMEDIATE: the write lock is waited for here, once, and the take-over below reads and
    // deletes under it.
    int rc = sqlite3_exec(writer_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(writer_, rc);
    const auto rollBack = [&](int code) {
        HistoryStatus status = fail(writer_, code);
        sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
        return status;
    };
    // Prepares, binds and steps one statement, turning SQLITE_DONE into SQLITE_OK and anything
    // else into its error code.
    const auto runStep = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& bind) {
        Statement st(writer_, sql);
        if (!st.prepared()) return st.code();
        bind(st.get());
        return st.step() == SQLITE_DONE ? SQLITE_OK : st.code();
    };
    if (replaces) {
        // IS matches NULL as well as text, so an empty holder, bound as NULL, matches a run no
        // session holds.
        rc = runStep("DELETE FROM queue_runs WHERE run_id = ?1 AND holder IS ?2",
                     [&](sqlite3_stmt* st) {
                         bindText(st, 1, replaces->runId);
                         if (replaces->holder.empty())
                             sqlite3_bind_null(st, 2);
                         else
                             bindText(st, 2, replaces->holder);
                     });
        if (rc != SQLITE_OK) return rollBack(rc);
        // No row deleted means the run is gone or another session holds it now: nothing is
        // written, the status is success and *taken tells the caller.
        if (sqlite3_changes(writer_) == 0) {
            sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
            if (taken) *taken = true;
            remember({});
            return {};
        }
        rc = runStep("DELETE FROM queue_keywords WHERE run_id = ?1",
                     [&](sqlite3_stmt* st) { bindText(st, 1, replaces->runId); });
        if (rc != SQLITE_OK) return rollBack(rc);
    }
    // The page's runs that ended are replaced by the new one; runs a copy still holds (or left
    // behind when it was killed) stay until continued.
    rc = runStep(
        "DELETE FROM queue_keywords WHERE run_id IN"
        " (SELECT run_id FROM queue_runs WHERE page = ?1 AND holder IS NULL)",
        [&](sqlite3_stmt* st) { bindText(st, 1, page); });
    // Keywords were deleted first because their subquery finds the page's unheld runs in
    // queue_runs, which this delete then removes.
    if (rc == SQLITE_OK)
        rc = runStep("DELETE FROM queue_runs WHERE page = ?1 AND holder IS NULL",
                     [&](sqlite3_stmt* st) { bindText(st, 1, page); });
    if (rc == SQLITE_OK)
        rc = runStep(
            "INSERT INTO queue_runs (run_id, page, start_date, end_date, delay_ms, holder,"
            " holder_machine, holder_pid) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
            [&](sqlite3_stmt* st) {
                bindText(st, 1, run.runId);
                bindText(st, 2, page);
                bindText(st, 3, run.dates.start);
                bindText(st, 4, run.dates.end);
                sqlite3_bind_int(st, 5, run.delayMs);
                // The session is bound as bytes, never NULL, so the new run counts as held until
                // queueRelease sets holder to NULL.
                bindText(st, 6, holder.session);
                bindText(st, 7, holder.machine);
                sqlite3_bind_int64(st, 8, holder.pid);
            });
    if (rc != SQLITE_OK) return rollBack(rc);
    {
        Statement insert(writer_,
                         "INSERT INTO queue_keywords (run_id, position, keyword, state)"
                         " VALUES (?1, ?2, ?3, ?4)");
        if (!insert.prepared()) return rollBack(insert.code());
        for (std::size_t i = 0; i < run.keywords.size(); ++i) {
            bindText(insert.get(), 1, run.runId);
            // Positions run 0 .. n-1 without a gap, the order queuedRuns requires when it reads
            // them back.
            sqlite3_bind_int64(insert.get(), 2, static_cast<sqlite3_int64>(i));
            bindText(insert.get(), 3, run.keywords[i]);
            // States missing from the end of run.states are stored as Pending: three keywords with
            // one state store the last two as Pending.
            const QueuedKeywordState state =
                i < run.states.size() ? run.states[i] : QueuedKeywordState::Pending;
            sqlite3_bind_int(insert.get(), 4, static_cast<int>(state));
            if (insert.step() != SQLITE_DONE) return rollBack(insert.code());
            sqlite3_reset(insert.get());
        }
    }
    rc = sqlite3_exec(writer_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rollBack(rc);
    remember({});
    return {};
}

HistoryStatus SqliteHistoryStore::queueMark(const std::string& runId, std::size_t position,
                                            QueuedKeywordState state) {
    if (!writer_) return openStatus_;
    std::lock_guard guard(writeMutex_);
    // An unknown run or position matches no row and still succeeds.
    Statement update(writer_,
                     "UPDATE queue_keywords SET state = ?1 WHERE run_id = ?2 AND position = ?3");
    if (!update.prepared()) return fail(writer_, update.code());
    sqlite3_bind_int(update.get(), 1, static_cast<int>(state));
    bindText(update.get(), 2, runId);
    sqlite3_bind_int64(update.get(), 3, static_cast<sqlite3_int64>(position));
    if (update.step() != SQLITE_DONE) return fail(writer_, update.code());
    remember({});
    return {};
}

HistoryStatus SqliteHistoryStore::queueRelease(const std::string& runId) {
    if (!writer_) return openStatus_;
    std::lock_guard guard(writeMutex_);
    // A released run stays queued but counts as ended: the next queueBegin on its page deletes it
    // with its keywords.
    Statement update(writer_, "UPDATE queue_runs SET holder = NULL WHERE run_id = ?1");
    if (!update.prepared()) return fail(writer_, update.code());
    bindText(update.get(), 1, runId);
    if (update.step() != SQLITE_DONE) return fail(writer_, update.code());
    remember({});
    return {};
}

std::optional<std::vector<QueuedRun>> SqliteHistoryStore::queuedRuns(const std::string& page,
                                                                     HistoryStatus* status) {
    const auto failed = [&](int code,
                            bool ownWords = false) -> std::optional<std::vector<QueuedRun>> {
        // With ownWords the failure is this code's own finding, so its message comes from the bare
        // code instead of the reader's last error.
        const HistoryStatus s = fail(ownWords ? nullptr : reader_, code);
        if (status) *status = s;
        return std::nullopt;
    };
    if (!reader_) {
        if (status) *status = openStatus_;
        return std::nullopt;
    }
    std::lock_guard guard(readMutex_);
    // One read transaction: the heads and their keywords from the same moment.
    sqlite3_exec(reader_, "BEGIN", nullptr, nullptr, nullptr);
    struct EndRead {
        sqlite3* db;
        ~EndRead() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
    } endRead{reader_};
    std::vector<QueuedRun> runs;
    {
        // Newest kept first, since kept_no grows with each insert.
        Statement heads(reader_,
                        "SELECT run_id, start_date, end_date, delay_ms, holder, holder_machine,"
                        " holder_pid FROM queue_runs WHERE page = ?1 ORDER BY kept_no DESC");
        if (!heads.prepared()) return failed(heads.code());
        bindText(heads.get(), 1, page);
        while (heads.step() == SQLITE_ROW) {
            sqlite3_stmt* h = heads.get();
            QueuedRun& q = runs.emplace_back();
            q.run.runId = std::string(columnBytes(h, 0));
            q.run.dates = {Text(columnBytes(h, 1)), Text(columnBytes(h, 2))};
            q.run.delayMs = sqlite3_column_int(h, 3);
            q.holder.session = std::string(columnBytes(h, 4));
            // run.holder lets a later queueBegin name this run in replaces, where an empty session
            // binds NULL and matches a run no session holds.
            q.run.holder = q.holder.session;
            q.holder.machine = Text(columnBytes(h, 5));
            q.holder.pid = sqlite3_column_int64(h, 6);
        }
        // Every step's result counts: a read that stops early is an error, never a short list.
        if (heads.code() != SQLITE_OK) return failed(heads.code());
    }
    Statement words(reader_,
                    "SELECT position, keyword, state FROM queue_keywords WHERE run_id = ?1"
                    " ORDER BY position");
    if (!words.prepared()) return failed(words.code());
    for (QueuedRun& q : runs) {
        // One prepared statement serves every run: reset, rebind, step.
        sqlite3_reset(words.get());
        bindText(words.get(), 1, q.run.runId);
        while (words.step() == SQLITE_ROW) {
            // Positions 0, 1, 3 fail at 3, where two keywords had been read, and the whole list is
            // refused rather than shortened.
            sqlite3_stmt* w = words.get();
            // Positions run 0, 1, 2 ... without a gap; anything else is a damaged queue.
            if (sqlite3_column_int64(w, 0) != static_cast<sqlite3_int64>(q.run.keywords.size()))
                return failed(SQLITE_CORRUPT, true);
            q.run.keywords.emplace_back(columnBytes(w, 1));
            q.run.states.push_back(stateOfNumber(sqlite3_column_int64(w, 2)));
        }
        if (words.code() != SQLITE_OK) return failed(words.code());
    }
    remember({});
    if (status) *status = {};
    return runs;
}

}  // namespace korvalo::history
