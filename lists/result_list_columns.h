// The columns of the advanced window's three result lists. The lists differ only here:
// titles, initial widths, and which columns sort on a header click.
#pragma once

#include <vector>

#include "lists/list_store.h"

namespace korvalo::lists {

enum class ResultListKind {
    Regional,  // 超级列表框5: provinces of a keyword
    Batch,     // 超级列表框6: four traffic groups per keyword
    Related,   // 超级列表框13: related keywords
};

// The form name the list carries as objectName (UTF-8).
const char* resultListObjectName(ResultListKind kind);

// Titles (GBK) and initial widths in column order.
std::vector<ColumnSpec> resultListColumns(ResultListKind kind);

// Whether a header click on `column` sorts the list.
bool isSortableColumn(ResultListKind kind, int column);

// The title without a sort arrow (GBK); "" outside the columns.
Text baseColumnTitle(ResultListKind kind, int column);

}  // namespace korvalo::lists
