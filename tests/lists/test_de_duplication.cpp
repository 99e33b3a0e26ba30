// De-duplication: only a keyword equal to one kept above it goes; the status text.
#include <gtest/gtest.h>

#include "lists/de_duplication.h"
#include "text/code_page.h"

namespace korvalo {
namespace {

std::vector<int> repeatsOf(const std::vector<Text>& keywords) {
    const std::vector<std::string_view> views(keywords.begin(), keywords.end());
    return repeatedKeywords(views);
}

TEST(DeDuplication, RemovesOnlyEqualKeywordsKeptAbove) {
    const Text dress = utf8ToGbk("连衣裙");
    const Text dressWoman = utf8ToGbk("连衣裙女");
    struct Case {
        std::vector<Text> keywords;
        std::vector<int> repeats;
    };
    const Case cases[] = {
        {{}, {}},
        {{"a", "b", "a", "ab"}, {2}},
        {{"ab", "a"}, {}},          // a part of a kept keyword is no repeat
        {{dressWoman, dress}, {}},  // 连衣裙 stays after 连衣裙女
        {{dress, dressWoman, dress}, {2}},
        {{"x", ""}, {}},              // an empty keyword is no repeat of x
        {{"", "x", "", ""}, {2, 3}},  // the first empty keyword stays
        {{"A", "a"}, {}},             // case counts
        {{"k", "k", "k"}, {1, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(repeatsOf(c.keywords), c.repeats) << testing::PrintToString(c.keywords);
}

TEST(DeDuplication, ProgressTellsTheRunningCounts) {
    const std::vector<Text> keywords = {"a", "a", "b", "b", "b", "c", "d"};
    const std::vector<std::string_view> views(keywords.begin(), keywords.end());
    std::vector<std::pair<int, int>> told;
    const auto repeats = repeatedKeywords(
        views, [&](int rows, int removed) { told.emplace_back(rows, removed); }, 2);
    EXPECT_EQ(repeats, (std::vector<int>{1, 3, 4}));
    // After 2, 4 and 6 keywords: the list then holds 7 - removed rows.
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{6, 1}, {5, 2}, {4, 3}}));
}

TEST(DeDuplication, StatusText) {
    EXPECT_EQ(gbkToUtf8(deduplicationStatus(37, 3)), "提示:共37/去除3");
    EXPECT_EQ(gbkToUtf8(deduplicationStatus(100000, 0)), "提示:共100000/去除0");
}

}  // namespace
}  // namespace korvalo
