/*
 * Fixes, per job, the list columns of the keyword, the province and the figures. It reads a figure
 * cell as a number and packs a row's cells into one byte string and back. packedCell reads one
 * cell straight from the packed form.
 */
#include "history/history_rows.h"

#include <charconv>
#include <cmath>

namespace korvalo::history {

int keywordColumn(HistoryJob job) {
    return job == HistoryJob::Regional ? 7 : 1;
}

int placeColumn(HistoryJob job) {
    return job == HistoryJob::Regional ? 1 : -1;
}

int lastFigureColumn(HistoryJob job) {
    switch (job) {
        case HistoryJob::Regional:
            return 6;
        case HistoryJob::Batch:
            return 29;
        case HistoryJob::Related:
            return 7;
    }
    // Reached only with a value outside the enum.
    return kFirstFigureColumn;
}

std::optional<double> figureValue(std::string_view cell) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!cell.empty() && blank(cell.front())) cell.remove_prefix(1);
    while (!cell.empty() && blank(cell.back())) cell.remove_suffix(1);
    // Only one "%" and one leading "+" are removed, and only after blanks are trimmed.
    if (!cell.empty() && cell.back() == '%') cell.remove_suffix(1);
    if (!cell.empty() && cell.front() == '+') cell.remove_prefix(1);
    if (cell.empty()) return std::nullopt;
    // Decimal digits, one point, an optional exponent: what the platform's figures look like.
    const char first = cell.front() == '-' ? (cell.size() > 1 ? cell[1] : 'x') : cell.front();
    if (!(first >= '0' && first <= '9') && first != '.') return std::nullopt;
    double value = 0;
    const auto [end, error] =
        std::from_chars(cell.data(), cell.data() + cell.size(), value, std::chars_format::general);
    // The whole cell must be read: "12abc" and numbers out of the double's range give nothing.
    if (error != std::errc() || end != cell.data() + cell.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string packCells(const std::vector<Text>& cells) {
    std::size_t size = 0;
    // Each cell takes its length plus one terminator.
    for (const Text& cell : cells) size += cell.size() + 1;
    std::string packed;
    packed.reserve(size);
    for (const Text& cell : cells) {
        packed += cell;
        packed += '\0';
    }
    return packed;
}

std::vector<Text> unpackCells(std::string_view packed) {
    std::vector<Text> cells;
    std::size_t from = 0;
    // The final terminator ends the loop without adding an empty cell. Example: {"a", ""} packs to
    // "a\0\0" and unpacks to the same two cells.
    while (from < packed.size()) {
        std::size_t end = packed.find('\0', from);
        // An unterminated last cell runs to the end.
        if (end == std::string_view::npos) end = packed.size();
        cells.emplace_back(packed.substr(from, end - from));
        from = end + 1;
    }
    return cells;
}

std::string_view packedCell(std::string_view packed, int column) {
    std::size_t from = 0;
    // A negative column never matches and gives "".
    for (int c = 0; from < packed.size(); ++c) {
        std::size_t end = packed.find('\0', from);
        if (end == std::string_view::npos) end = packed.size();
        if (c == column) return packed.substr(from, end - from);
        from = end + 1;
    }
    return {};
}

}  // namespace korvalo::history
