// Writing an exported list to disk: the tab-separated text as it is, or an Excel workbook.
// Both are written atomically (a temporary file beside the target, created exclusively under a
// random name, then renamed over it), so a failed export never leaves a half-written file or
// destroys the one it was replacing, and never writes through a link planted beside it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "lists/list_store.h"

namespace korvalo::lists {

// Returns false, with a short Chinese reason (UTF-8) in `error`, when the file could not be
// written.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string* error = nullptr);

// One worksheet: the current titles in the first row, then every row and column. A cell whose
// text is a number in its plain written form becomes a number cell; every other cell is text,
// cut at the 32,767 characters a cell holds (`cutCells` counts the cells cut).
bool writeListWorkbook(const ListStore& list, const std::filesystem::path& path,
                       std::string* error = nullptr, std::size_t* cutCells = nullptr);

}  // namespace korvalo::lists
