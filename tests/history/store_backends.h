// The databases the store suite runs against: each makes a fresh, empty database and opens
// connections to it as copies of the program would.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "history/sqlite_history_store.h"

namespace korvalo::testing {

class StoreDatabase {
  public:
    virtual ~StoreDatabase() = default;
    // A new connection to the database, as another copy of the program opens it.
    virtual std::unique_ptr<history::HistoryStore> open() = 0;
    // Where another process finds it: a libpq URI or the SQLite file.
    virtual std::string location() const = 0;
};

struct StoreBackend {
    std::string name;
    // A fresh database; null when the back end cannot run here (the test then says so).
    std::function<std::unique_ptr<StoreDatabase>()> make;
};

class SqliteDatabase final : public StoreDatabase {
  public:
    SqliteDatabase()
        : folder_(std::filesystem::temp_directory_path() /
                  ("korvalo-suite-" + std::to_string(std::random_device{}()))) {
        std::filesystem::create_directories(folder_);
    }
    ~SqliteDatabase() override { std::filesystem::remove_all(folder_); }
    std::unique_ptr<history::HistoryStore> open() override {
        return std::make_unique<history::SqliteHistoryStore>(location());
    }
    std::string location() const override { return (folder_ / history::kHistoryFileName).string(); }

  private:
    std::filesystem::path folder_;
};

std::vector<StoreBackend> storeBackends();
// Why a back end could not make a database.
std::string backendMissing(const std::string& name);

}  // namespace korvalo::testing
