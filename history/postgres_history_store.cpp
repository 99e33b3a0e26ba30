/*
 * Keeps runs of results and a keyword queue in a PostgreSQL database through libpq, over two
 * connections: `writer_` for saves, deletes and queue changes, `reader_` for listings, opened
 * runs, series, comparisons and queue reads, each used only under its own mutex. Every public
 * method first asks `ready` for its connection, which reconnects on demand, stops on a deadline or
 * a cancel flag, and creates the schema once per store under an advisory lock. Statements send
 * parameters through `Params` and read binary results through `Result`, while many rows go in one
 * binary COPY built by `CopyBuffer`. Each method ends by recording its outcome through `remember`,
 * and `fail` turns a server error into a `HistoryError`, so `lastStatus` tells what the last call
 * did on either connection.
 */
#include "history/postgres_history_store.h"

#include <libpq-fe.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

#include <bit>
#include <chrono>
#include <cstring>
#include <unordered_set>

#include "history/history_rows.h"

namespace korvalo::history {
namespace {

// Serialises schema changes of copies that start at the same time.
constexpr long long kSchemaLock = 7201511;
// The version that schema_version holds after `ensureSchema`; a lower stored version makes it run
// the missing steps.
constexpr int kSchemaVersion = 1;
// Inclusive count: a figure range from 3 to 5 gives 3 columns, which is also how many float8
// fields each COPY tuple of run_rows carries after its five fixed fields.
constexpr int kFigureCount = kLastFigureColumn - kFirstFigureColumn + 1;

// The figure column names joined by ", ", each with `prefix` in front: for the range 3..5 and no
// prefix this gives "v3, v4, v5", the list the COPY into run_rows names after its fixed columns.
std::string figureColumns(const char* prefix = "") {
    std::string columns;
    for (int c = kFirstFigureColumn; c <= kLastFigureColumn; ++c)
        columns +=
            std::string(c == kFirstFigureColumn ? "" : ", ") + prefix + "v" + std::to_string(c);
    return columns;
}

// Creates the four tables and three indexes of version 1; `IF NOT EXISTS` makes a repeat harmless.
// The figure columns are spliced into run_rows before its primary key, each fragment ending in a
// comma. Sent as one multi-statement string, which only works because `run` passes no parameters.
std::string schemaStep1() {
    std::string figures;
    for (int c = kFirstFigureColumn; c <= kLastFigureColumn; ++c)
        figures += " v" + std::to_string(c) + " DOUBLE PRECISION,";
    return "CREATE TABLE IF NOT EXISTS runs ("
           " id BIGSERIAL PRIMARY KEY,"
           " uuid TEXT NOT NULL UNIQUE,"
           " started_at VARCHAR(19) NOT NULL,"
           " job INTEGER NOT NULL,"
           " date_from BYTEA NOT NULL,"
           " date_to BYTEA NOT NULL,"
           " keywords BYTEA NOT NULL,"
           " merge_mode INTEGER NOT NULL,"
           " ending INTEGER NOT NULL,"
           " row_count BIGINT NOT NULL,"
           " column_titles BYTEA NOT NULL,"
           " shop BYTEA NOT NULL,"
           " machine BYTEA NOT NULL,"
           " user_name BYTEA NOT NULL);"
           "CREATE INDEX IF NOT EXISTS runs_by_shop ON runs (shop, started_at);"
           "CREATE TABLE IF NOT EXISTS run_rows ("
           " run_id BIGINT NOT NULL REFERENCES runs (id) ON DELETE CASCADE,"
           " row_no INTEGER NOT NULL,"
           " keyword BYTEA NOT NULL,"
           " place BYTEA NOT NULL,"
           " cells BYTEA NOT NULL," +
           figures +
           " PRIMARY KEY (run_id, row_no));"
           "CREATE INDEX IF NOT EXISTS run_rows_by_keyword ON run_rows (keyword, run_id);"
           "CREATE TABLE IF NOT EXISTS queue_runs ("
           " kept_no BIGSERIAL PRIMARY KEY,"
           " run_id TEXT NOT NULL UNIQUE,"
           " page TEXT NOT NULL,"
           " start_date BYTEA NOT NULL,"
           " end_date BYTEA NOT NULL,"
           " delay_ms INTEGER NOT NULL,"
           " holder TEXT,"
           " holder_machine BYTEA NOT NULL,"
           " holder_pid BIGINT NOT NULL);"
           "CREATE INDEX IF NOT EXISTS queue_runs_by_page ON queue_runs (page, kept_no);"
           "CREATE TABLE IF NOT EXISTS queue_keywords ("
           " run_id TEXT NOT NULL,"
           " position INTEGER NOT NULL,"
           " keyword BYTEA NOT NULL,"
           " state INTEGER NOT NULL,"
           " PRIMARY KEY (run_id, position));";
}

// Columns 0 to 12 in the order `readRunInfo` reads them; `listRuns` and `openRun` append their own
// column 13 after these.
const char* const kRunColumns =
    "id, started_at, job, date_from, date_to, keywords, merge_mode, ending, row_count, uuid,"
    " shop, machine, user_name";

// Owns one PGresult and clears it when destroyed; it can be moved but not copied. Since `exec`
// asks for binary results, the accessors decode numbers from network byte order rather than from
// text.
class Result {
  public:
    explicit Result(PGresult* r = nullptr) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(Result&& other) noexcept : r_(other.r_) { other.r_ = nullptr; }
    // Swapping hands the old result to `other`, so it is cleared when the moved-from object dies
    // rather than leaked.
    Result& operator=(Result&& other) noexcept {
        std::swap(r_, other.r_);
        return *this;
    }
    PGresult* get() const { return r_; }
    // Null counts as failure; `PGRES_COPY_IN` counts as success because a COPY start result is
    // passed through here too.
    bool ok() const {
        const ExecStatusType s = PQresultStatus(r_);
        return r_ && (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_COPY_IN);
    }
    int rows() const { return PQntuples(r_); }
    bool null(int row, int column) const { return PQgetisnull(r_, row, column); }
    // A view into the result's own memory: it is only valid while this `Result` lives, so callers
    // copy it into `Text` or `std::string` before the result goes.
    std::string_view bytes(int row, int column) const {
        return {PQgetvalue(r_, row, column),
                static_cast<std::size_t>(PQgetlength(r_, row, column))};
    }
    // Binary results: integers and doubles in network order.
    long long int8(int row, int column) const {
        // The 8 bytes arrive big-endian; on a little-endian host they are reversed, so bytes 00 …
        // 00 2A read as 42.
        std::uint64_t v = 0;
        std::memcpy(&v, PQgetvalue(r_, row, column), 8);
        if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
        return static_cast<long long>(v);
    }
    int int4(int row, int column) const {
        std::uint32_t v = 0;
        std::memcpy(&v, PQgetvalue(r_, row, column), 4);
        if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
        return static_cast<int>(v);
    }
    // A SQL NULL becomes an empty optional; otherwise the 8 big-endian bytes are read as an
    // integer and their bit pattern taken as the double.
    std::optional<double> float8(int row, int column) const {
        if (null(row, column)) return std::nullopt;
        return std::bit_cast<double>(static_cast<std::uint64_t>(int8(row, column)));
    }

  private:
    PGresult* r_;
};

// Parameters of one statement: bytes go binary (bytea), the rest as text.
class Params {
  public:
    // Format 1 sends the bytes as they are, so bytea values may hold zero bytes and need no
    // escaping.
    Params& bytes(std::string_view v) {
        add(std::string(v), 1);
        return *this;
    }
    Params& text(std::string v) {
        add(std::move(v), 0);
        return *this;
    }
    // Numbers go as text and the server converts them to the column's or cast's type, e.g. "42"
    // for 42.
    Params& number(long long v) { return text(std::to_string(v)); }
    // An empty string stands in the value list only to keep the vectors aligned; `exec` passes a
    // null pointer for it, which the server reads as SQL NULL.
    Params& null() {
        values_.emplace_back();
        nulls_.push_back(true);
        formats_.push_back(0);
        return *this;
    }
    // The pointers are taken after all parameters are added, so no later push can move the strings
    // under them. The last argument asks for every result column in binary, which `Result` depends
    // on.
    Result exec(PGconn* conn, const std::string& sql) {
        std::vector<const char*> values;
        std::vector<int> lengths;
        for (std::size_t i = 0; i < values_.size(); ++i) {
            values.push_back(nulls_[i] ? nullptr : values_[i].data());
            // libpq reads lengths only for binary parameters; text ones are read up to their
            // terminating zero.
            lengths.push_back(static_cast<int>(values_[i].size()));
        }
        return Result(PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                   values.data(), lengths.data(), formats_.data(), 1));
    }

  private:
    void add(std::string v, int format) {
        values_.push_back(std::move(v));
        nulls_.push_back(false);
        formats_.push_back(format);
    }
    std::vector<std::string> values_;
    std::vector<bool> nulls_;
    std::vector<int> formats_;
};

// Plain query without parameters, result in text form: used for transaction control, SET and the
// schema steps, never for reads decoded by `Result`'s binary accessors.
Result run(PGconn* conn, const char* sql) {
    return Result(PQexec(conn, sql));
}

// Binary COPY tuples.
class CopyBuffer {
  public:
    // Starts the binary COPY stream: the 11-byte signature, then a 32-bit flags field and a 32-bit
    // header extension length, both zero.
    CopyBuffer() {
        static const char header[] = "PGCOPY\n\377\r\n\0";
        data_.append(header, 11);
        be32(0);
        be32(0);
    }
    // Each tuple starts with its field count in 16 bits; the caller must then add exactly that
    // many fields, in table column order.
    void tuple(int fields) { be16(static_cast<std::uint16_t>(fields)); }
    void int8(long long v) {
        be32(8);
        be64(static_cast<std::uint64_t>(v));
    }
    void int4(int v) {
        be32(4);
        be32(static_cast<std::uint32_t>(v));
    }
    // Length in 32 bits followed by the raw bytes; an empty view writes length 0, an empty value
    // rather than NULL.
    void bytes(std::string_view v) {
        be32(static_cast<std::uint32_t>(v.size()));
        data_.append(v);
    }
    // NULL is written as length -1 (all bits set) with no data.
    void float8(std::optional<double> v) {
        if (!v) {
            be32(0xFFFFFFFFu);
            return;
        }
        be32(8);
        be64(std::bit_cast<std::uint64_t>(*v));
    }
    // Appends the trailer (16-bit -1); calling it twice would append a second trailer, so a buffer
    // is finished only once, inside `copyIn`.
    std::string& finish() {
        be16(0xFFFF);
        return data_;
    }
    std::string& data() { return data_; }

  private:
    void be16(std::uint16_t v) {
        data_ += static_cast<char>(v >> 8);
        data_ += static_cast<char>(v);
    }
    void be32(std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) data_ += static_cast<char>(v >> s);
    }
    void be64(std::uint64_t v) {
        for (int s = 56; s >= 0; s -= 8) data_ += static_cast<char>(v >> s);
    }
    std::string data_;
};

// Sends a COPY ... FROM STDIN (FORMAT binary) whole.
bool copyIn(PGconn* conn, const std::string& sql, CopyBuffer& buffer, Result& end) {
    // If the COPY cannot start (bad SQL, aborted transaction), that error result goes to `end` for
    // `fail` to read.
    Result start(PQexec(conn, sql.c_str()));
    if (PQresultStatus(start.get()) != PGRES_COPY_IN) {
        end = std::move(start);
        return false;
    }
    // The buffer is finished here, so callers pass it unfinished.
    std::string& data = buffer.finish();
    bool sent = true;
    // Sent in 1 MiB (1,048,576-byte) pieces: a 2.5 MiB buffer takes three calls, the last one
    // carrying half a MiB. The first failed piece stops the loop.
    for (std::size_t at = 0; sent && at < data.size(); at += 1 << 20) {
        const std::size_t n = std::min<std::size_t>(1 << 20, data.size() - at);
        sent = PQputCopyData(conn, data.data() + at, static_cast<int>(n)) == 1;
    }
    // A non-null message ends the COPY with an error, so the server drops the partial data instead
    // of taking it.
    sent = PQputCopyEnd(conn, sent ? nullptr : "not sent") == 1 && sent;
    // The first result is the COPY's outcome; any others are drained so the connection is free for
    // the next statement, such as COMMIT.
    end = Result(PQgetResult(conn));
    while (PGresult* more = PQgetResult(conn)) PQclear(more);
    return sent && end.ok();
}

// Sorts a SQLSTATE into the errors the user is told about; a missing state gives an empty string
// and so `Failed`.
HistoryError errorOfState(const char* state) {
    const std::string s = state ? state : "";
    // Class 08 covers connection exceptions, whichever code within it.
    if (s.rfind("08", 0) == 0) return HistoryError::ConnectionLost;
    if (s == "53100") return HistoryError::DiskFull;
    if (s == "57014" || s == "55P03" || s == "40P01" || s == "40001")
        return HistoryError::Busy;  // timed out, lock not available, deadlock, serialization
    if (s == "XX001" || s == "XX002") return HistoryError::Damaged;
    if (s.rfind("28", 0) == 0 || s == "3D000" || s == "42501") return HistoryError::CannotOpen;
    return HistoryError::Failed;
}

// Every field is decoded as binary: ids and counts as int8, job, merge mode and ending as int4,
// texts as raw bytes, keywords unpacked from one packed cell list.
RunInfo readRunInfo(const Result& r, int row) {
    RunInfo info;
    info.id = r.int8(row, 0);
    info.startedAt = Text(r.bytes(row, 1));
    info.job = static_cast<HistoryJob>(r.int4(row, 2));
    info.dateFrom = Text(r.bytes(row, 3));
    info.dateTo = Text(r.bytes(row, 4));
    info.keywords = unpackCells(r.bytes(row, 5));
    info.mergeMode = r.int4(row, 6) != 0;
    info.ending = static_cast<RunEnding>(r.int4(row, 7));
    info.rowCount = r.int8(row, 8);
    info.uuid = std::string(r.bytes(row, 9));
    info.shop = Text(r.bytes(row, 10));
    info.machine = Text(r.bytes(row, 11));
    info.user = Text(r.bytes(row, 12));
    return info;
}

// Guards the figure column against the range of `job`, so `figureName` only ever produces an
// existing column.
bool validColumn(HistoryJob job, int column) {
    return column >= kFirstFigureColumn && column <= lastFigureColumn(job);
}

std::string figureName(int column) {
    return "v" + std::to_string(column);  // checked by validColumn: never outside text
}

// Any number other than 1 or 2 reads as pending.
QueuedKeywordState stateOfNumber(int n) {
    return n == 1   ? QueuedKeywordState::Done
           : n == 2 ? QueuedKeywordState::Failed
                    : QueuedKeywordState::Pending;
}

// Ends a transaction on leaving scope unless committed.
class Transaction {
  public:
    // `ok_` records whether BEGIN succeeded; only then does the destructor roll back.
    Transaction(PGconn* conn, const char* begin = "BEGIN") : conn_(conn) {
        ok_ = run(conn_, begin).ok();
    }
    // An early return after a failed statement ends here, leaving the connection out of the
    // aborted transaction for its next use.
    ~Transaction() {
        if (ok_ && !done_) run(conn_, "ROLLBACK");
    }
    bool ok() const { return ok_; }
    // Marked done before COMMIT runs, so a failed COMMIT is not followed by a ROLLBACK; the caller
    // reads the returned result.
    Result commit() {
        done_ = true;
        return run(conn_, "COMMIT");
    }

  private:
    PGconn* conn_;
    bool ok_ = false;
    bool done_ = false;
};

}  // namespace

// With `connectNow` the writer connects at once, so a server that cannot be reached is known from
// the start; otherwise the first call connects.
PostgresHistoryStore::PostgresHistoryStore(std::string server, int timeoutSeconds,
                                           std::string password, bool connectNow)
    : server_(std::move(server)), password_(std::move(password)), timeoutSeconds_(timeoutSeconds) {
    if (!connectNow) return;
    std::lock_guard guard(writer_.mutex);
    if (!ready(writer_)) {
        // Kept apart from `last_`, which later calls overwrite.
        openStatus_ = lastStatus();
        return;
    }
    remember({});
}

// Creates or upgrades the schema on connection `c` inside one transaction, so a failed step leaves
// none of it behind. Returns false after remembering why; any error not classified otherwise is
// reported as `CannotOpen`, because the store cannot be used without its schema.
bool PostgresHistoryStore::ensureSchema(pg_conn* c) {
    // Created or brought forward by one copy at a time.
    Transaction t(c);
    // A transaction-level advisory lock, released at commit or rollback: a second copy starting at
    // the same moment waits here and then sees version 1 already written.
    Result step = Params().number(kSchemaLock).exec(c, "SELECT pg_advisory_xact_lock($1::int8)");
    if (step.ok())
        step = run(c, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    Result version =
        step.ok() ? run(c, "SELECT coalesce(max(version), 0) FROM schema_version") : Result();
    if (step.ok() && version.ok()) {
        // `coalesce` makes an empty table read as 0, which runs step 1; this result is text, since
        // `run` does not ask for binary.
        const int current = std::atoi(PQgetvalue(version.get(), 0, 0));
        // The version row is replaced, not added, so the table holds a single row after each step.
        if (current < 1) {
            step = run(c, schemaStep1().c_str());
            if (step.ok())
                step = run(c,
                           "DELETE FROM schema_version;"
                           " INSERT INTO schema_version (version) VALUES (1)");
        }
        // A new schema version must add its own `if (current < N)` step before this line.
        static_assert(kSchemaVersion == 1, "add the new step above");
        if (step.ok()) step = t.commit();
    }
    if (step.ok() && version.ok()) return true;
    HistoryStatus status = fail(c, step.ok() ? version.get() : step.get());
    // `fail` has already remembered the unmapped status, so it is remembered again with the
    // changed error.
    if (status.error == HistoryError::Failed) status.error = HistoryError::CannotOpen;
    remember(status);
    return false;
}

// The cancel handle is freed before the reader connection it belongs to.
PostgresHistoryStore::~PostgresHistoryStore() {
    PQfreeCancel(readerCancel_);
    PQfinish(writer_.conn);
    PQfinish(reader_.conn);
}

// Returns a usable connection for `c`, reconnecting when it is missing or broken; null after
// remembering why. Callers hold `c.mutex`.
pg_conn* PostgresHistoryStore::ready(Connection& c) {
    // A connection in good state is reused as is; a broken one is closed and replaced.
    if (c.conn && PQstatus(c.conn) == CONNECTION_OK) return c.conn;
    if (c.conn) {
        PQfinish(c.conn);
        c.conn = nullptr;
    }
    const std::string timeout = std::to_string(timeoutSeconds_);
    // The per-statement limit is three times the timeout and the lock wait one times it, in
    // milliseconds: a timeout of 10 gives statement_timeout 30000 and lock_timeout 10000, with
    // connect_timeout "10".
    const std::string options = "-c statement_timeout=" + std::to_string(timeoutSeconds_ * 3000) +
                                " -c lock_timeout=" + std::to_string(timeoutSeconds_ * 1000);
    std::vector<const char*> keys = {"dbname",          "connect_timeout",     "keepalives",
                                     "keepalives_idle", "keepalives_interval", "keepalives_count",
                                     "options",         "application_name"};
    std::vector<const char*> values = {server_.c_str(), timeout.c_str(), "1", "5", "2", "3",
                                       options.c_str(), "korvalo"};
    // The password is added only when set, so libpq's other ways of finding one stay in use
    // otherwise.
    if (!password_.empty()) {
        keys.push_back("password");
        values.push_back(password_.c_str());
    }
    // libpq reads both arrays up to a null entry.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // Connected step by step, so that a reader's cancel stops a connection that hangs too.
    const bool reading = &c == &reader_;
    // Only the reader's flag is reset: `cancelReads` raises it to stop a reader connecting, and a
    // new attempt must not see an old request.
    if (reading) cancelConnect_ = false;
    // `expand_dbname` is 1, so `server_` may be a full connection string rather than a bare
    // database name.
    c.conn = PQconnectStartParams(keys.data(), values.data(), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds_);
    std::string stopped;
    // Polling starts by waiting to write, as libpq expects after a started connection.
    PostgresPollingStatusType step = PGRES_POLLING_WRITING;
    while (c.conn && PQstatus(c.conn) != CONNECTION_BAD && step != PGRES_POLLING_OK &&
           step != PGRES_POLLING_FAILED) {
        if ((reading && cancelConnect_.load()) || abandoned_.load()) {
            stopped = "cancelled";
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            stopped = "timeout expired";
            break;
        }
        // Each wait lasts at most 50 ms, so cancel flags and the deadline are checked at least
        // that often even when the server does not answer.
        pollfd wait{};
        wait.fd = PQsocket(c.conn);
        wait.events = step == PGRES_POLLING_READING ? POLLIN : POLLOUT;
#ifdef _WIN32
        const int ready = WSAPoll(&wait, 1, 50);
#else
        const int ready = poll(&wait, 1, 50);
#endif
        // Only a ready socket advances the handshake; the next wait's direction comes from the
        // step returned.
        if (ready > 0) step = PQconnectPoll(c.conn);
    }
    // A stopped attempt counts as failure even when the connection has just come up.
    if (!c.conn || PQstatus(c.conn) != CONNECTION_OK || !stopped.empty()) {
        HistoryStatus status;
        // A connection that worked before reports a lost connection; one that never opened reports
        // that it cannot be opened.
        status.error = c.everOpen ? HistoryError::ConnectionLost : HistoryError::CannotOpen;
        status.detail = !stopped.empty() ? stopped : c.conn ? PQerrorMessage(c.conn) : "";
        while (!status.detail.empty() && (status.detail.back() == '\n')) status.detail.pop_back();
        remember(status);
        PQfinish(c.conn);
        c.conn = nullptr;
        return nullptr;
    }
    // The server's notices ("already exists, skipping") are not for the user's terminal.
    PQsetNoticeProcessor(
        c.conn, [](void*, const char*) {}, nullptr);
    // `schemaReady_` is shared by both connections, so only the first connection of this store
    // checks the schema.
    if (!schemaReady_.load() && !ensureSchema(c.conn)) {
        PQfinish(c.conn);
        c.conn = nullptr;
        return nullptr;
    }
    schemaReady_ = true;
    c.everOpen = true;
    // The cancel handle always belongs to the current reader connection; it is swapped under
    // `cancelMutex_` because `cancelReads` uses it from another thread.
    if (&c == &reader_) {
        std::lock_guard guard(cancelMutex_);
        PQfreeCancel(readerCancel_);
        readerCancel_ = PQgetCancel(c.conn);
    }
    return c.conn;
}

// Stops any connection attempt, on either connection, and cancels the reader's running statement;
// `abandoned_` is never reset here, so later connects stop at once as well.
void PostgresHistoryStore::abandon() {
    abandoned_ = true;
    cancelReads();
}

// Works from another thread while a read holds `reader_.mutex`: it stops a reader that is still
// connecting and asks the server to cancel the reader's current statement, which then fails in its
// own thread.
void PostgresHistoryStore::cancelReads() {
    cancelConnect_ = true;
    std::lock_guard guard(cancelMutex_);
    char error[256];
    // The cancel request's own error text is not used.
    if (readerCancel_) PQcancel(readerCancel_, error, sizeof error);
}

// Builds the status of a failed statement from its result and the connection, remembers it and
// returns it; `result` may be null, as when BEGIN failed.
HistoryStatus PostgresHistoryStore::fail(pg_conn* conn, const void* result) {
    const PGresult* r = static_cast<const PGresult*>(result);
    HistoryStatus status;
    // A broken connection outranks the statement's SQLSTATE, so a read cut off midway reports
    // `ConnectionLost`.
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        status.error = HistoryError::ConnectionLost;
    } else {
        status.error = errorOfState(r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr);
    }
    // The result's message is preferred; the connection's message covers a null result or an empty
    // message.
    status.detail = r && *PQresultErrorMessage(r) ? PQresultErrorMessage(r)
                                                  : (conn ? PQerrorMessage(conn) : "");
    while (!status.detail.empty() && status.detail.back() == '\n') status.detail.pop_back();
    remember(status);
    return status;
}

// Reader and writer run on different threads, so the shared status is guarded by its own mutex.
void PostgresHistoryStore::remember(const HistoryStatus& status) {
    std::lock_guard guard(statusMutex_);
    last_ = status;
}

HistoryStatus PostgresHistoryStore::lastStatus() const {
    std::lock_guard guard(statusMutex_);
    return last_;
}

// Saves `run` with its head row and all its rows in one transaction, so a failure anywhere leaves
// nothing saved. A run already kept under the same UUID is not stored twice: its existing id is
// returned instead.
HistoryStatus PostgresHistoryStore::saveRun(const SavedRun& run, RunId* id) {
    std::lock_guard guard(writer_.mutex);
    PGconn* c = ready(writer_);
    if (!c) return lastStatus();
    Transaction t(c);
    if (!t.ok()) return fail(c, nullptr);
    // A run without a UUID gets a new one, which only this call can know, so its resend cannot be
    // recognised.
    const std::string uuid = run.info.uuid.empty() ? newRunId() : run.info.uuid;
    // Kept once by its UUID: a second send of the same run finds the first.
    Result head = Params()
                      .text(uuid)
                      .text(std::string(run.info.startedAt))
                      .number(static_cast<int>(run.info.job))
                      .bytes(run.info.dateFrom)
                      .bytes(run.info.dateTo)
                      .bytes(packCells(run.info.keywords))
                      .number(run.info.mergeMode ? 1 : 0)
                      .number(static_cast<int>(run.info.ending))
                      .number(static_cast<long long>(run.rows.size()))
                      .bytes(packCells(run.columnTitles))
                      .bytes(run.info.shop)
                      .bytes(run.info.machine)
                      .bytes(run.info.user)
                      .exec(c,
                            "INSERT INTO runs (uuid, started_at, job, date_from, date_to,"
                            " keywords, merge_mode, ending, row_count, column_titles, shop,"
                            " machine, user_name) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9,"
                            " $10, $11, $12, $13) ON CONFLICT (uuid) DO NOTHING RETURNING id");
    // On a UUID conflict `DO NOTHING` returns no row rather than an error, which the next branch
    // handles.
    if (!head.ok()) return fail(c, head.get());
    if (head.rows() == 0) {
        Result known = Params().text(uuid).exec(c, "SELECT id FROM runs WHERE uuid = $1");
        if (!known.ok() || known.rows() != 1) return fail(c, known.get());
        if (id) *id = known.int8(0, 0);
        Result done = t.commit();
        if (!done.ok()) return fail(c, done.get());
        remember({});
        return {};
    }
    const RunId runId = head.int8(0, 0);

    // These columns are copied out into the indexed keyword and place fields of each row, which
    // series and comparisons look up.
    const int keyColumn = keywordColumn(run.info.job);
    const int place = placeColumn(run.info.job);
    CopyBuffer copy;
    for (std::size_t r = 0; r < run.rows.size(); ++r) {
        const std::vector<Text>& cells = run.rows[r];
        // A column outside the row, negative or past its end, gives an empty value, so short rows
        // and jobs without a place column still copy.
        const auto cell = [&](int col) -> std::string_view {
            return col >= 0 && col < static_cast<int>(cells.size()) ? std::string_view(cells[col])
                                                                    : std::string_view();
        };
        // Five fixed fields (run id, row number, keyword, place, packed cells) plus one per figure
        // column, matching the column list of the COPY below.
        copy.tuple(5 + kFigureCount);
        copy.int8(runId);
        copy.int4(static_cast<int>(r));
        copy.bytes(cell(keyColumn));
        copy.bytes(cell(place));
        copy.bytes(packCells(cells));
        // Each figure column stores the parsed number of its cell, or NULL as `figureValue`
        // decides.
        for (int col = kFirstFigureColumn; col <= kLastFigureColumn; ++col)
            copy.float8(figureValue(cell(col)));
    }
    Result end;
    // On failure `end` holds the failed COPY start or end, and `t` rolls back, removing the head
    // row too.
    if (!copyIn(c,
                "COPY run_rows (run_id, row_no, keyword, place, cells, " + figureColumns() +
                    ") FROM STDIN (FORMAT binary)",
                copy, end))
        return fail(c, end.get());
    Result done = t.commit();
    if (!done.ok()) return fail(c, done.get());
    if (id) *id = runId;
    remember({});
    return {};
}

// Empty on failure, so a caller can tell "not kept" from "could not ask".
std::optional<bool> PostgresHistoryStore::hasRun(const std::string& uuid) {
    std::lock_guard guard(reader_.mutex);
    PGconn* c = ready(reader_);
    if (!c) return std::nullopt;
    Result r = Params().text(uuid).exec(c, "SELECT 1 FROM runs WHERE uuid = $1");
    if (!r.ok()) {
        fail(c, r.get());
        return std::nullopt;
    }
    return r.rows() > 0;
}

// Runs newest first, filtered by job, shop and keyword; an empty list on failure as well, with the
// reason in `lastStatus`.
std::vector<RunInfo> PostgresHistoryStore::listRuns(const RunFilter& filter) {
    std::lock_guard guard(reader_.mutex);
    PGconn* c = ready(reader_);
    if (!c) return {};
    // Column 13 says whether any row of the run has exactly the keyword; without a keyword it is
    // the constant false and no `$3` appears.
    std::string sql =
        std::string("SELECT ") + kRunColumns + ", (" +
        (filter.keyword.empty() ? std::string("false")
                                : "EXISTS (SELECT 1 FROM run_rows w WHERE w.keyword = $3"
                                  " AND w.run_id = runs.id)") +
        ") FROM runs WHERE ($1::int4 IS NULL OR job = $1) AND ($2::bytea IS NULL"
        " OR shop = $2) ORDER BY started_at DESC, id DESC";
    // $1 and $2 are always sent, NULL standing for "any"; the casts in the SQL give those NULLs a
    // type.
    Params p;
    if (filter.job)
        p.number(static_cast<int>(*filter.job));
    else
        p.null();
    if (!filter.shop.empty())
        p.bytes(filter.shop);
    else
        p.null();
    // $3 is sent only when the SQL names it, since the parameter count must match what the
    // statement uses.
    if (!filter.keyword.empty()) p.bytes(filter.keyword);
    Result r = p.exec(c, sql);
    if (!r.ok()) {
        fail(c, r.get());
        return {};
    }
    std::vector<RunInfo> runs;
    for (int i = 0; i < r.rows(); ++i) {
        RunInfo info = readRunInfo(r, i);
        // A binary boolean arrives as a single byte, nonzero for true.
        const bool holds = *r.bytes(i, 13).data() != 0;
        // A run whose rows lack the keyword is still listed when one of the keywords it was
        // started with matches through `find(k, keyword, 1) > 0`.
        if (!filter.keyword.empty() && !holds) {
            bool typed = false;
            for (const Text& k : info.keywords) typed = typed || find(k, filter.keyword, 1) > 0;
            if (!typed) continue;
        }
        runs.push_back(std::move(info));
    }
    remember({});
    return runs;
}

// A read-only repeatable-read transaction makes the head and the rows come from one snapshot, so a
// run deleted in between cannot give a head without rows.
std::optional<SavedRun> PostgresHistoryStore::openRun(RunId id) {
    std::lock_guard guard(reader_.mutex);
    PGconn* c = ready(reader_);
    if (!c) return std::nullopt;
    Transaction t(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    Result head = Params().number(id).exec(
        c, std::string("SELECT ") + kRunColumns + ", column_titles FROM runs WHERE id = $1");
    if (!head.ok()) {
        fail(c, head.get());
        return std::nullopt;
    }
    // A missing id is remembered as a failure with its own text, so the caller can report it.
    if (head.rows() != 1) {
        remember({HistoryError::Failed, "no such run"});
        return std::nullopt;
    }
    SavedRun run;
    run.info = readRunInfo(head, 0);
    // Column 13 here is `column_titles`, appended after the common columns.
    run.columnTitles = unpackCells(head.bytes(0, 13));
    Result rows =
        Params().number(id).exec(c, "SELECT cells FROM run_rows WHERE run_id = $1 ORDER BY row_no");
    if (!rows.ok()) {
        fail(c, rows.get());
        return std::nullopt;
    }
    run.rows.reserve(static_cast<std::size_t>(rows.rows()));
    for (int i = 0; i < rows.rows(); ++i) run.rows.push_back(unpackCells(rows.bytes(i, 0)));
    t.commit();
    remember({});
    return run;
}

// One point per run and place of `job` whose rows hold exactly `keyword`, oldest run first;
// `value` is the stored figure of `column` and `shown` the cell text as the run showed it. A
// column outside the job's range gives no points and touches no connection.
std::vector<SeriesPoint> PostgresHistoryStore::keywordSeries(HistoryJob job, const Text& keyword,
                                                             int column) {
    if (!validColumn(job, column)) return {};
    std::lock_guard guard(reader_.mutex);
    PGconn* c = ready(reader_);
    if (!c) return {};
    // One point per run and province: the run's first row of the keyword, as a reader sees it.
    Result r = Params()
                   .bytes(keyword)
                   .number(static_cast<int>(job))
                   .exec(c,
                         "SELECT id, started_at, place, v, cells FROM ("
                         " SELECT DISTINCT ON (w.run_id, w.place) r.id, r.started_at, w.place, w." +
                             figureName(column) +
                             " AS v, w.row_no, w.cells"
                             " FROM run_rows w JOIN runs r ON r.id = w.run_id"
                             " WHERE w.keyword = $1 AND r.job = $2"
                             " ORDER BY w.run_id, w.place, w.row_no) s"
                             " ORDER BY started_at, id, row_no");
    if (!r.ok()) {
        fail(c, r.get());
        return {};
    }
    std::vector<SeriesPoint> points;
    points.reserve(static_cast<std::size_t>(r.rows()));
    for (int i = 0; i < r.rows(); ++i) {
        SeriesPoint p;
        p.runId = r.int8(i, 0);
        p.startedAt = Text(r.bytes(i, 1));
        p.place = Text(r.bytes(i, 2));
        p.value = r.float8(i, 3);
        // The cell is taken from the packed row, so the point shows the same text the run's list
        // showed, not the rounded figure.
        p.shown = Text(packedCell(r.bytes(i, 4), column));
        points.push_back(std::move(p));
    }
    remember({});
    return points;
}

// Pairs the rows of two runs of one job by keyword and place: rows in both go to `rows` with both
// figures and texts, rows only in the newer run to `added`, only in the older to `gone`. On any
// failure the result stays empty and `lastStatus` says why.
RunComparison PostgresHistoryStore::compareRuns(RunId older, RunId newer, int column) {
    RunComparison result;
    std::lock_guard guard(reader_.mutex);
    PGconn* c = ready(reader_);
    if (!c) return result;
    Transaction t(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    // Two runs' rows are sorted by key: in memory, not in temporary files.
    run(c, "SET LOCAL work_mem = '64MB'");
    // One row per existing id; `older == newer` matches one row only.
    Result jobs = Params().number(older).number(newer).exec(
        c, "SELECT job FROM runs WHERE id = $1 OR id = $2");
    if (!jobs.ok()) {
        fail(c, jobs.get());
        return result;
    }
    // Fewer rows means one of the ids no longer exists.
    if (jobs.rows() != (older == newer ? 1 : 2)) {
        remember({HistoryError::Failed, "no such run"});
        return result;
    }
    const auto job = static_cast<HistoryJob>(jobs.int4(0, 0));
    // With two rows, the first and last jobs must agree; with one, it is compared to itself.
    if (jobs.int4(jobs.rows() - 1, 0) != static_cast<int>(job) || !validColumn(job, column)) {
        remember({HistoryError::Failed, "runs of different jobs"});
        return result;
    }
    // `DISTINCT ON (keyword, place)` ordered by row number keeps each pair's first row, so a
    // keyword listed twice for one place counts once, as in `keywordSeries`.
    const std::string firstRows = " SELECT DISTINCT ON (keyword, place) keyword, place, " +
                                  figureName(column) +
                                  " AS v, row_no, cells FROM run_rows WHERE run_id = ";
    // Kind 0: in both runs; 1: only in the newer; 2: only in the older. In the newer run's
    // order, then the older's.
    Result r = Params().number(older).number(newer).exec(
        c, "WITH o AS (" + firstRows + "$1 ORDER BY keyword, place, row_no), n AS (" + firstRows +
               "$2 ORDER BY keyword, place, row_no)"
               " SELECT CASE WHEN o.row_no IS NULL THEN 1 WHEN n.row_no IS NULL THEN 2 ELSE 0 END,"
               " coalesce(n.keyword, o.keyword), coalesce(n.place, o.place), o.v, n.v,"
               " coalesce(o.cells, ''), coalesce(n.cells, '')"
               " FROM o FULL JOIN n ON o.keyword = n.keyword AND o.place = n.place"
               " ORDER BY n.row_no IS NULL, n.row_no, o.row_no");
    if (!r.ok()) {
        fail(c, r.get());
        return result;
    }
    // Rows come in the newer run's order, then the gone ones in the older's: `n.row_no IS NULL`
    // sorts false first, so newer rows 0, 1, 2 lead and older-only rows follow.
    for (int i = 0; i < r.rows(); ++i) {
        const int kind = r.int4(i, 0);
        RowKey key{Text(r.bytes(i, 1)), Text(r.bytes(i, 2))};
        // Kind 1 has no older row and kind 2 no newer one, so their figure columns are NULL and
        // only the key is kept.
        if (kind == 1)
            result.added.push_back(std::move(key));
        else if (kind == 2)
            result.gone.push_back(std::move(key));
        else
            result.rows.push_back({std::move(key.keyword), std::move(key.place), r.float8(i, 3),
                                   r.float8(i, 4), Text(packedCell(r.bytes(i, 5), column)),
                                   Text(packedCell(r.bytes(i, 6), column))});
    }
    t.commit();
    remember({});
    return result;
}

// Deleting a run removes its rows through the foreign key's cascade. An empty `ids` deletes
// nothing and succeeds; ids that do not exist are passed over.
HistoryStatus PostgresHistoryStore::deleteRuns(const std::vector<RunId>& ids) {
    std::lock_guard guard(writer_.mutex);
    PGconn* c = ready(writer_);
    if (!c) return lastStatus();
    // Ids are sent as one array literal, e.g. ids 3 and 7 give "{3,7}", so any count needs a
    // single statement.
    std::string list = "{";
    for (std::size_t i = 0; i < ids.size(); ++i) list += (i ? "," : "") + std::to_string(ids[i]);
    list += "}";
    Result r = Params().text(list).exec(c, "DELETE FROM runs WHERE id = ANY ($1::int8[])");
    if (!r.ok()) return fail(c, r.get());
    remember({});
    return {};
}

// Queues `run` for `page` in one transaction: it first removes `replaces` if this holder still
// owns it, then every unheld run of the page, then inserts the run and its keywords. `*taken`
// turns true when `replaces` was already gone, and nothing is written then.
HistoryStatus PostgresHistoryStore::queueBegin(const std::string& page, const StoredRun& run,
                                               const QueueHolder& holder, const StoredRun* replaces,
                                               bool* taken) {
    if (taken) *taken = false;
    std::lock_guard guard(writer_.mutex);
    PGconn* c = ready(writer_);
    if (!c) return lastStatus();
    Transaction t(c);
    if (!t.ok()) return fail(c, nullptr);
    if (replaces) {
        // The row lock makes a second copy wait here and then find the run gone.
        Params p;
        // `IS NOT DISTINCT FROM` also matches a NULL holder, so an empty holder string deletes
        // only an unheld run.
        p.text(replaces->runId);
        if (replaces->holder.empty())
            p.null();
        else
            p.text(replaces->holder);
        Result gone = p.exec(c,
                             "DELETE FROM queue_runs WHERE run_id = $1"
                             " AND holder IS NOT DISTINCT FROM $2::text");
        if (!gone.ok()) return fail(c, gone.get());
        // No row deleted means another copy removed or took the run first; this is reported as
        // success with `*taken` set, and `t` rolls back.
        if (std::string(PQcmdTuples(gone.get())) == "0") {
            if (taken) *taken = true;
            remember({});
            return {};
        }
        Result words =
            Params().text(replaces->runId).exec(c, "DELETE FROM queue_keywords WHERE run_id = $1");
        if (!words.ok()) return fail(c, words.get());
    }
    // Runs of the page left without a holder are cleared together with their keywords, so each
    // page keeps at most the runs still held.
    Result ended = Params().text(page).exec(
        c,
        "WITH gone AS (DELETE FROM queue_runs WHERE page = $1 AND holder IS NULL"
        " RETURNING run_id) DELETE FROM queue_keywords WHERE run_id IN (SELECT run_id FROM gone)");
    if (!ended.ok()) return fail(c, ended.get());
    // An empty session is stored as NULL, which makes the run unheld at once and thus removed by
    // the page's next `queueBegin`.
    Result head = Params()
                      .text(run.runId)
                      .text(page)
                      .bytes(run.dates.start)
                      .bytes(run.dates.end)
                      .number(run.delayMs)
                      .text(holder.session)
                      .bytes(holder.machine)
                      .number(holder.pid)
                      .exec(c,
                            "INSERT INTO queue_runs (run_id, page, start_date, end_date, delay_ms,"
                            " holder, holder_machine, holder_pid)"
                            " VALUES ($1, $2, $3, $4, $5, nullif($6, ''), $7, $8)");
    if (!head.ok()) return fail(c, head.get());
    // Each keyword keeps its list position; a keyword without a state entry is stored as pending.
    CopyBuffer copy;
    for (std::size_t i = 0; i < run.keywords.size(); ++i) {
        copy.tuple(4);
        copy.bytes(run.runId);
        copy.int4(static_cast<int>(i));
        copy.bytes(run.keywords[i]);
        copy.int4(
            static_cast<int>(i < run.states.size() ? run.states[i] : QueuedKeywordState::Pending));
    }
    Result end;
    if (!copyIn(c,
                "COPY queue_keywords (run_id, position, keyword, state) FROM STDIN (FORMAT binary)",
                copy, end))
        return fail(c, end.get());
    Result done = t.commit();
    if (!done.ok()) return fail(c, done.get());
    remember({});
    return {};
}

// Sets the state of one keyword of a queued run; a run or position that does not exist updates
// nothing and still reports success.
HistoryStatus PostgresHistoryStore::queueMark(const std::string& runId, std::size_t position,
                                              QueuedKeywordState state) {
    std::lock_guard guard(writer_.mutex);
    PGconn* c = ready(writer_);
    if (!c) return lastStatus();
    Result r = Params()
                   .number(static_cast<int>(state))
                   .text(runId)
                   .number(static_cast<long long>(position))
                   .exec(c,
                         "UPDATE queue_keywords SET state = $1 WHERE run_id = $2"
                         " AND position = $3");
    if (!r.ok()) return fail(c, r.get());
    remember({});
    return {};
}

// Clearing the holder makes the run unheld, so the next `queueBegin` for its page deletes it.
HistoryStatus PostgresHistoryStore::queueRelease(const std::string& runId) {
    std::lock_guard guard(writer_.mutex);
    PGconn* c = ready(writer_);
    if (!c) return lastStatus();
    Result r =
        Params().text(runId).exec(c, "UPDATE queue_runs SET holder = NULL WHERE run_id = $1");
    if (!r.ok()) return fail(c, r.get());
    remember({});
    return {};
}

// The queued runs of `page`, newest first, each with its keywords in position order; empty on
// failure, with the reason in `*status` when given.
std::optional<std::vector<QueuedRun>> PostgresHistoryStore::queuedRuns(const std::string& page,
                                                                       HistoryStatus* status) {
    std::lock_guard guard(reader_.mutex);
    PGconn* c = ready(reader_);
    // Failures are returned through `*status` as well as by the empty result.
    const auto failed = [&](const HistoryStatus& s) -> std::optional<std::vector<QueuedRun>> {
        if (status) *status = s;
        return std::nullopt;
    };
    if (!c) return failed(lastStatus());
    // Both reads share one snapshot, so the keywords match the run heads read just before them.
    Transaction t(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    Result heads = Params().text(page).exec(
        c,
        "SELECT run_id, start_date, end_date, delay_ms, coalesce(holder, ''), holder_machine,"
        " holder_pid FROM queue_runs WHERE page = $1 ORDER BY kept_no DESC");
    if (!heads.ok()) return failed(fail(c, heads.get()));
    Result words = Params().text(page).exec(
        c,
        "SELECT k.run_id, k.position, k.keyword, k.state FROM queue_keywords k"
        " JOIN queue_runs r ON r.run_id = k.run_id WHERE r.page = $1"
        " ORDER BY r.kept_no DESC, k.position");
    if (!words.ok()) return failed(fail(c, words.get()));
    t.commit();
    std::vector<QueuedRun> runs;
    // `w` walks the keyword rows alongside the heads: both are ordered by `kept_no` descending, so
    // each run's keywords follow on from the previous run's.
    int w = 0;
    for (int i = 0; i < heads.rows(); ++i) {
        QueuedRun& q = runs.emplace_back();
        q.run.runId = std::string(heads.bytes(i, 0));
        q.run.dates = {Text(heads.bytes(i, 1)), Text(heads.bytes(i, 2))};
        q.run.delayMs = heads.int4(i, 3);
        q.holder.session = std::string(heads.bytes(i, 4));
        q.run.holder = q.holder.session;
        q.holder.machine = Text(heads.bytes(i, 5));
        q.holder.pid = heads.int8(i, 6);
        // The walk stops at the first keyword row of another run, which belongs to the next head.
        for (; w < words.rows() && words.bytes(w, 0) == q.run.runId; ++w) {
            // Positions must run 0, 1, 2 … without gaps, since a keyword's index is its position;
            // a missing one fails the whole read as damaged.
            if (words.int4(w, 1) != static_cast<int>(q.run.keywords.size()))
                return failed(HistoryStatus{HistoryError::Damaged, "queue positions out of order"});
            q.run.keywords.emplace_back(words.bytes(w, 2));
            q.run.states.push_back(stateOfNumber(words.int4(w, 3)));
        }
    }
    remember({});
    // Success clears `*status`, so a caller reusing it sees no old error.
    if (status) *status = {};
    return runs;
}

}  // namespace korvalo::history
