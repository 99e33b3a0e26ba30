/*
 * Supplies the two back ends the store suite runs against: SQLite in a new temporary folder, and
 * PostgreSQL as a new database on a shared throwaway server, where each open() gives a fresh
 * connection to the same URI.
 */
#include "store_backends.h"

#include "history/postgres_history_store.h"
#include "throwaway_postgres.h"

namespace korvalo::testing {
namespace {

class PostgresDatabase final : public StoreDatabase {
  public:
    explicit PostgresDatabase(std::string uri) : uri_(std::move(uri)) {}
    std::unique_ptr<history::HistoryStore> open() override {
        return std::make_unique<history::PostgresHistoryStore>(uri_);
    }
    std::string location() const override { return uri_; }

  private:
    std::string uri_;
};

}  // namespace

std::vector<StoreBackend> storeBackends() {
    return {
        {"SQLite", [] { return std::make_unique<SqliteDatabase>(); }},
        {"PostgreSQL",
         []() -> std::unique_ptr<StoreDatabase> {
             // If either step yields nothing, make returns null and the back end counts as
             // unavailable; backendMissing then gives the server's reason, or an empty string for
             // any other name.
             ThrowawayPostgres* server = ThrowawayPostgres::shared();
             if (!server) return nullptr;
             std::string uri = server->newDatabase();
             if (uri.empty()) return nullptr;
             return std::make_unique<PostgresDatabase>(std::move(uri));
         }},
    };
}

std::string backendMissing(const std::string& name) {
    return name == "PostgreSQL" ? ThrowawayPostgres::why() : std::string();
}

}  // namespace korvalo::testing
