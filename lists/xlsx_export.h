// Writing a result list as an Excel workbook (.xlsx): one worksheet holding the current titles
// in the first row, then every row and column.
//
// The package is written in one streaming pass: the sheet's XML is made in blocks and each
// block is compressed as soon as it is made, so 100,000 rows of 30 columns never sit in memory
// as XML and never wait for a second pass.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "lists/list_store.h"
#include "text/clock.h"

namespace korvalo::lists {

// The most rows (titles included) and columns a worksheet holds.
inline constexpr int kWorkbookMaxRows = 1048576;
inline constexpr int kWorkbookMaxColumns = 16384;

// Writes the workbook to `path` (created or truncated). A cell whose text is a number in its
// plain written form ("12", "-3.5", "0.25") becomes a number cell; every other non-empty cell
// is a text cell; empty cells are left out. Columns with a width get it (pixels / 7 as
// character widths). A cell holds at most 32,767 characters (UTF-16 units): longer texts are
// cut there and counted in `cutCells`. Returns false, with a short reason in `error` (a full
// disk, the format's limits, ...), when the file could not be written; the caller removes
// what is left of it.
bool writeXlsxWorkbook(const ListStore& list, const std::filesystem::path& path,
                       std::string* error = nullptr, std::size_t* cutCells = nullptr);
// The same, with the members' time stamps taken from `clock`.
bool writeXlsxWorkbook(const ListStore& list, const std::filesystem::path& path, const Clock& clock,
                       std::string* error = nullptr, std::size_t* cutCells = nullptr);

// Why `list` cannot be a worksheet (too many rows or columns), or "" when it can (UTF-8).
std::string workbookLimitsReason(const ListStore& list);

// Whether a cell text becomes a number cell, and its value when it does.
bool isPlainNumberCell(std::string_view text, double& value);

}  // namespace korvalo::lists
