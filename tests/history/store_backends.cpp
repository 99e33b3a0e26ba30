#include "store_backends.h"

namespace korvalo::testing {

std::vector<StoreBackend> storeBackends() {
    return {
        {"SQLite", [] { return std::make_unique<SqliteDatabase>(); }},
    };
}

}  // namespace korvalo::testing
