/*
 * Lower-cases the database's message and returns the Chinese reason of the first table entry whose
 * English words occur anywhere in it, or a general reason. Example: "database or disk is full"
 * matches "disk is full" and becomes "磁盘已满".
 */
#include "history/history_error_words.h"

#include <algorithm>
#include <cctype>

namespace korvalo::history {

std::string databaseReasonInChinese(std::string_view databaseWords) {
    std::string words(databaseWords);
    // The cast to unsigned char keeps bytes above 0x7F valid input for std::tolower.
    std::transform(words.begin(), words.end(), words.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The first match wins: the more telling words come first.
    static const std::pair<const char*, const char*> kReasons[] = {
        {"not a database", "历史数据文件已损坏"},
        {"malformed", "历史数据文件已损坏"},
        {"corrupt", "历史数据文件已损坏"},
        {"disk is full", "磁盘已满"},
        {"readonly", "历史数据文件是只读的"},
        {"read-only", "历史数据文件是只读的"},
        {"locked", "历史数据文件正被另一个程序占用"},
        {"busy", "历史数据文件正被另一个程序占用"},
        {"permission", "没有访问历史数据文件的权限"},
        {"authorization", "没有访问历史数据文件的权限"},
        {"unable to open", "无法打开历史数据文件"},
        {"cannot open", "无法打开历史数据文件"},
        {"i/o error", "磁盘读写出错"},
        {"out of memory", "内存不足"},
        {"too big", "历史数据太大"},
        {"no such table", "历史数据文件不完整"},
        {"no such column", "历史数据文件不完整"},
    };
    // A plain substring test, so "database is locked" matches "locked".
    for (const auto& [english, chinese] : kReasons)
        if (words.find(english) != std::string::npos) return chinese;
    return "历史数据库出错";
}

}  // namespace korvalo::history
