// How a result-list row is kept in the history: which cells name it, which cells are figures
// and how a figure cell reads as a number, and the cells packed into one byte string.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_store.h"

namespace korvalo::history {

// Figure columns of every job lie within these list columns; each is also kept as a number.
inline constexpr int kFirstFigureColumn = 2;
inline constexpr int kLastFigureColumn = 29;

// The column holding a row's keyword, and its province (-1: none).
int keywordColumn(HistoryJob job);
int placeColumn(HistoryJob job);
// The last figure column of the job's list.
int lastFigureColumn(HistoryJob job);

// A figure cell as a number: blanks around it and one trailing "%" are allowed, the rest must
// be a plain decimal number. Empty for anything else (words, "", "-", inf, nan).
std::optional<double> figureValue(std::string_view cell);

// Cells back to back, each ended by a zero byte (a list cell never holds one), and back.
std::string packCells(const std::vector<Text>& cells);
std::vector<Text> unpackCells(std::string_view packed);
// One cell of a packed row without unpacking the rest; "" past the last.
std::string_view packedCell(std::string_view packed, int column);

}  // namespace korvalo::history
