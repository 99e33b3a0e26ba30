// The de-duplication of the related keyword list: a row goes when its keyword equals the
// keyword of a row kept above it. The first occurrence of every keyword stays, the order of
// the rows that stay is unchanged, and a keyword that is only part of another one is never
// taken for a repeat (连衣裙 after 连衣裙女 stays; so does the first empty keyword).
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace korvalo {

// Told the figures of the status text now and then while the rows are examined: the number
// of rows the list would have at this point and how many were removed so far.
using DeduplicationProgress = std::function<void(int rowsNow, int removed)>;

// Indexes (ascending) of the keywords that repeat one kept above them. `progress`, when
// given, is called every `progressEvery` keywords (not after the last one).
std::vector<int> repeatedKeywords(const std::vector<std::string_view>& keywords,
                                  const DeduplicationProgress& progress = {},
                                  int progressEvery = 4096);

// Status label text: 提示:共<rows>/去除<removed> (GBK), e.g. 提示:共37/去除3.
Text deduplicationStatus(int rows, int removed);

}  // namespace korvalo
