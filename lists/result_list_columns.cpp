/*
 * Builds each result-list kind's column table, turning UTF-8 titles into GBK and keeping the
 * widths as given. It also answers which columns sort on a header click and what a column's title
 * is without an arrow. baseColumnTitle rebuilds and converts the whole table on every call.
 */
#include "lists/result_list_columns.h"

#include <string>

#include "text/code_page.h"

namespace korvalo::lists {
namespace {

// Converts each title with utf8ToGbk and keeps its width, in table order. The pointers in the
// table are read only during this call, so callers may pass c_str() of strings that live just as
// long as the call.
std::vector<ColumnSpec> fromUtf8(const std::vector<std::pair<const char*, int>>& table) {
    std::vector<ColumnSpec> columns;
    columns.reserve(table.size());
    for (const auto& [title, width] : table) columns.push_back({utf8ToGbk(title), width});
    return columns;
}

// Two fixed columns come first, then 7 figures × 4 groups = 28 titles, group by group: columns 2–8
// are the first group, 9–15 the second, and so on up to column 29. The Batch range 2..29 in
// isSortableColumn depends on this count.
std::vector<ColumnSpec> batchColumns() {
    static const char* const kFigures[] = {"展现占比",   "展现指数", "点击指数", "点击率",
                                           "点击转化率", "市场均价", "竞争度"};
    static const char* const kGroups[] = {"（站内）", "（站外）", "（PC）", "（无线）"};
    std::vector<std::pair<const char*, int>> table = {{"编号", 50}, {"关键词", 120}};
    std::vector<std::string> titles;
    titles.reserve(28);
    for (const char* group : kGroups)
        for (const char* figure : kFigures) titles.push_back(std::string(figure) + group);
    // The titles vector is complete before any c_str() pointer is taken, so no later growth moves
    // the strings; table must not outlive titles.
    for (const std::string& title : titles) table.push_back({title.c_str(), 120});
    return fromUtf8(table);
}

}  // namespace

const char* resultListObjectName(ResultListKind kind) {
    switch (kind) {
        case ResultListKind::Regional:
            return "超级列表框5";
        case ResultListKind::Batch:
            return "超级列表框6";
        case ResultListKind::Related:
            return "超级列表框13";
    }
    // Reached only for a value outside the enumerators the switch names.
    return "";
}

std::vector<ColumnSpec> resultListColumns(ResultListKind kind) {
    switch (kind) {
        case ResultListKind::Regional:
            return fromUtf8({{"编号", 50},
                             {"省份", 100},
                             {"展现指数", 100},
                             {"点击指数", 100},
                             {"点击率", 100},
                             {"点击转化率", 100},
                             {"市场均价", 100},
                             {"对应关键词", 150}});
        case ResultListKind::Batch:
            return batchColumns();
        case ResultListKind::Related:
            return fromUtf8({{"编号", 50},
                             {"关键词", 100},
                             {"展现指数", 100},
                             {"点击指数", 100},
                             {"点击率", 100},
                             {"点击转化率", 100},
                             {"市场均价", 100},
                             {"竞争度", 150}});
    }
    return {};
}

bool isSortableColumn(ResultListKind kind, int column) {
    switch (kind) {
        case ResultListKind::Regional:
            // Only the five figure columns from 展现指数 to 市场均价 sort; 编号, 省份 and 对应关键词 do not.
            return column >= 2 && column <= 6;
        case ResultListKind::Batch:
            return column >= 2 && column <= 29;
        case ResultListKind::Related:
            return false;
    }
    return false;
}

Text baseColumnTitle(ResultListKind kind, int column) {
    const std::vector<ColumnSpec> columns = resultListColumns(kind);
    // A negative column or one past the last gives an empty Text.
    if (column < 0 || column >= static_cast<int>(columns.size())) return {};
    return columns[column].title;
}

}  // namespace korvalo::lists
