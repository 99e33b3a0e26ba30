// The data folder's store settings: the shop this copy's runs are made for and the team
// database, if any. Kept in <data folder>/store.ini as UTF-8 "name=value" lines; the server
// address never holds a password (the dialog refuses one, and libpq's password file or a
// question at start supplies it).
#pragma once

#include <filesystem>
#include <string>

#include "text/text.h"

namespace korvalo::history {

struct StoreSettings {
    Text shop;           // GBK; empty: not named yet
    std::string server;  // a libpq connection URI; empty: no team database
};

inline constexpr const char* kStoreSettingsFileName = "store.ini";

// Missing or unreadable: empty settings.
StoreSettings readStoreSettings(const std::filesystem::path& dataRoot);
// Writes the file whole or not at all; false with the system's reason in `error`.
bool writeStoreSettings(const std::filesystem::path& dataRoot, const StoreSettings& settings,
                        std::string* error = nullptr);

// The shop name runs are saved under: the setting, or "未命名店铺" (GBK).
Text shopNameOf(const StoreSettings& settings);

// True when a libpq connection URI or key=value string names a password.
bool serverNamesPassword(const std::string& server);

}  // namespace korvalo::history
