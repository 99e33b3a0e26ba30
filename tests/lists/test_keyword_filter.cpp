// The keyword filter's word list and its "keyword contains a word" test, checked against the
// program's own text search on many random texts.
#include <gtest/gtest.h>

#include <random>

#include "lists/keyword_filter.h"
#include "text/code_page.h"

namespace korvalo {
namespace {

Text gbk(const char* utf8) {
    return utf8ToGbk(utf8);
}

TEST(KeywordFilterWords, OneWordPerLineAsTyped) {
    struct Case {
        Text list;
        std::vector<Text> words;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\r\n", {"a"}},                // a final line break adds no word
        {"a\r\n\r\nb", {"a", "", "b"}},  // an empty line between two is an empty word
        {"\r\n", {""}},                  // one empty line
        {" a \r\n\xA1\xA1"
         "b",
         {" a ",
          "\xA1\xA1"
          "b"}},  // no trimming, half or full width
    };
    for (const Case& c : cases) EXPECT_EQ(filterWords(c.list), c.words) << c.list;
}

TEST(KeywordFilterMatch, BrandCaseAndEmptyWords) {
    const WordMatcher brand({gbk("品牌")});
    const std::vector<Text> rows = {gbk("品牌连衣裙"), gbk("连衣裙"), gbk("大品牌女装")};
    const std::vector<std::string_view> views(rows.begin(), rows.end());
    EXPECT_EQ(keywordsToFilter(views, brand), (std::vector<int>{0, 2}));

    // Case-sensitive: abc does not catch ABC鞋.
    EXPECT_FALSE(WordMatcher({"abc"}).matches(gbk("ABC鞋")));
    EXPECT_TRUE(WordMatcher({"ABC"}).matches(gbk("ABC鞋")));

    // The empty word is in every keyword but the empty one; no word catches nothing.
    const WordMatcher withEmpty({"x", "", "y"});
    EXPECT_TRUE(withEmpty.matches("q"));
    EXPECT_FALSE(withEmpty.matches(""));
    EXPECT_FALSE(WordMatcher({}).matches("q"));
    EXPECT_FALSE(WordMatcher({"q"}).matches(""));
}

TEST(KeywordFilterMatch, NeverStartsOnATrailByte) {
    // 0x81 0x40 is one character whose trail byte is "@"; "@" alone is not in it.
    const WordMatcher at({"@"});
    EXPECT_FALSE(at.matches("\x81@"));
    EXPECT_TRUE(at.matches("\x81@@"));
    EXPECT_TRUE(at.matches("@\x81@"));
    // A word may end inside a character: the lead byte alone is found at a boundary.
    EXPECT_TRUE(WordMatcher({"\x81"}).matches("\x81@"));
    // Overlapping words, one on a trail byte and one on a boundary.
    EXPECT_TRUE(WordMatcher({"@a", "\x81@a"}).matches("\x81@a"));
    EXPECT_FALSE(WordMatcher({"@a", "@"}).matches("\x81@a"));
}

// The matcher must agree with "some word is found by the text search" on any input: random
// keywords and word lists over a few bytes that make lead/trail mix-ups and overlaps likely.
TEST(KeywordFilterMatch, AgreesWithTextSearch) {
    const char alphabet[] = {'\x81', '@', 'a', 'b', '\xC1', '\xAC'};
    std::mt19937 random(7);
    auto randomText = [&](int maxLength) {
        Text t;
        const int length = static_cast<int>(random() % (maxLength + 1));
        for (int i = 0; i < length; ++i) t += alphabet[random() % sizeof alphabet];
        return t;
    };
    int matched = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<Text> words(random() % 6);
        for (Text& w : words) w = randomText(4);
        const WordMatcher matcher(words);
        for (int k = 0; k < 10; ++k) {
            const Text keyword = randomText(12);
            bool expected = false;
            for (const Text& w : words) expected = expected || find(keyword, w) != kNotFound;
            ASSERT_EQ(matcher.matches(keyword), expected)
                << "keyword " << testing::PrintToString(keyword) << " words "
                << testing::PrintToString(words);
            matched += expected;
        }
    }
    EXPECT_GT(matched, 1000);  // both outcomes were well exercised
    EXPECT_LT(matched, 29000);
}

TEST(KeywordFilterMatch, LongKeywordsAndManyWords) {
    std::vector<Text> words;
    for (int i = 0; i < 1000; ++i) words.push_back(gbk("品牌") + std::to_string(i));
    const WordMatcher matcher(words);
    const Text longKeyword = Text(3000, 'x') + gbk("品牌999") + "y";
    EXPECT_TRUE(matcher.matches(longKeyword));
    EXPECT_FALSE(matcher.matches(Text(3000, 'x') + gbk("品牌") + "y"));
}

}  // namespace
}  // namespace korvalo
