// Puts the three market-data queries behind the advanced window's start buttons.
#pragma once

#include <filesystem>
#include <memory>

namespace korvalo {

class AdvancedWindow;
class UnfinishedRuns;

// "地域透视" (按钮8), "关键词批量查询" (按钮10) and "直通车关键词获取" (按钮34). The pages keep
// their runs in `queue` (null: only in the window, for this session) and offer what it holds.
void registerQueryJobs(AdvancedWindow& window, std::shared_ptr<UnfinishedRuns> queue = nullptr);

}  // namespace korvalo
