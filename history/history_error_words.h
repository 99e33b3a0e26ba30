// The database's own words ("file is not a database", "database or disk is full", ...) as a
// reason a seller can read. The store keeps the original words for whoever debugs it; only
// this reason reaches a window.
#pragma once

#include <string>
#include <string_view>

namespace korvalo::history {

// A short Chinese reason (UTF-8) for the database's message; a message it does not know
// becomes "历史数据库出错" rather than English.
std::string databaseReasonInChinese(std::string_view databaseWords);

}  // namespace korvalo::history
