// Short Chinese reasons for the operating system's file errors, for the messages the user reads
// ("保存“关键词.txt”失败，原有内容未改动（磁盘已满）"). Texts are UTF-8.
#pragma once

#include <string>
#include <system_error>

namespace korvalo {

// The reason for an errno value; an error without a short text of its own gives
// "系统错误，代码 N".
std::string fileErrorReason(int errnoValue);

// The reason for an error code of std::filesystem or of the system (Win32 codes are mapped
// through their portable meaning).
std::string fileErrorReason(const std::error_code& error);

}  // namespace korvalo
