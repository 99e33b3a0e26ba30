// Puts the three market-data queries behind the advanced window's start buttons.
#pragma once

#include <filesystem>

namespace korvalo {

class AdvancedWindow;

// "地域透视" (按钮8), "关键词批量查询" (按钮10) and "直通车关键词获取" (按钮34).
void registerQueryJobs(AdvancedWindow& window, const std::filesystem::path& dataRoot);

}  // namespace korvalo
