// Text primitives: positions, character boundaries, cutting, splitting and replacing.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "text/code_page.h"
#include "text/text.h"

namespace korvalo {
namespace {

// Tests are written in UTF-8; the routines work on GBK.
Text gbk(std::string_view utf8) {
    // Converts the UTF-8 literals of the tests into GBK bytes, so expected positions count GBK
    // bytes: each Chinese character used here takes two bytes.
    return utf8ToGbk(utf8);
}

// One row of the find table. start and expected are 1-based byte positions, and name labels the
// row in failure messages and in the generated test name.
struct FindCase {
    const char* name;
    Text text;
    Text what;
    int start;
    bool ignoreCase;
    int expected;
};

class FindTest : public ::testing::TestWithParam<FindCase> {};

// The rows pin down the edge rules. A start below 1 counts as 1 (-7 still finds "bc" at 2). An
// empty what gives 1 while start is inside the text (start 3 in "abc" gives 1), but kNotFound past
// the end or on empty text. A match never begins on a trail byte: in 81 40 40 the "@" is found at
// 3, not 2.
TEST_P(FindTest, FindsOnCharacterBoundaries) {
    const FindCase& c = GetParam();
    EXPECT_EQ(find(c.text, c.what, c.start, c.ignoreCase), c.expected) << c.name;
}

// 乔 is C7 C7; 丂 is 81 40: its trail byte is "@". 十 is CA AE; 癨 is F0 5C: its trail is "\".
INSTANTIATE_TEST_SUITE_P(
    Cases, FindTest,
    ::testing::Values(
        FindCase{"plain", "abcabc", "bc", 1, false, 2},
        FindCase{"from start", "abcabc", "bc", 3, false, 5},
        FindCase{"start on the match", "abcabc", "bc", 5, false, 5},
        FindCase{"start below 1", "abcabc", "bc", -7, false, 2},
        FindCase{"start 0", "abcabc", "a", 0, false, 1},
        FindCase{"start beyond the end", "abcabc", "a", 7, false, kNotFound},
        FindCase{"absent", "abcabc", "x", 1, false, kNotFound},
        FindCase{"longer than text", "ab", "abc", 1, false, kNotFound},
        FindCase{"empty what", "abc", "", 1, false, 1},
        FindCase{"empty what later start", "abc", "", 3, false, 1},
        FindCase{"empty what past end", "abc", "", 4, false, kNotFound},
        FindCase{"empty what empty text", "", "", 1, false, kNotFound},
        FindCase{"empty text", "", "a", 1, false, kNotFound},
        FindCase{"case differs", "xClick", "click", 1, false, kNotFound},
        FindCase{"ignore case", "xClick", "cLICK", 1, true, 2},
        FindCase{"trail @ is no match", "\x81\x40", "@", 1, false, kNotFound},
        FindCase{"trail @ then real @", "\x81\x40@", "@", 1, false, 3},
        FindCase{"trail backslash", "\xF0\x5C\\", "\\", 1, false, 3},
        FindCase{"trail byte as letter",
                 "\x81\x41"
                 "a",
                 "A", 1, false, kNotFound},
        FindCase{"trail letter ignore case",
                 "\x81\x61"
                 "A",
                 "a", 1, true, 3},
        // Ignoring case folds ASCII letters only: a trail byte that looks like a letter is
        // compared as it is (B0 61 and B0 41 are two different characters).
        FindCase{"trail byte never folded", "\xB0\x61", "\xB0\x41", 1, true, kNotFound},
        FindCase{"trail byte exact, letters folded",
                 "\xB0\x61"
                 "x\xB0\x41Y",
                 "\xB0\x41y", 1, true, 4},
        FindCase{"second of two equal characters", "\xC7\xC7\xC7\xC7", "\xC7\xC7", 3, false, 3},
        FindCase{"pair straddling two chars", "\xB0\xA1\xA1\xA1", "\xA1\xA1", 1, false, 3},
        FindCase{"whole character",
                 "ab\xC4\xD0"
                 "c",
                 "\xC4\xD0", 1, false, 3},
        FindCase{"lone lead at end", "ab\xC4", "\xC4", 1, false, 3},
        FindCase{"after lead at end", "\xC4", "x", 1, false, kNotFound}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so every other
        // byte becomes '_' ("start below 1" becomes "start_below_1"). The cast to unsigned char
        // keeps isalnum defined for bytes above 127.
        std::string n;
        for (char ch : std::string(info.param.name))
            n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

// 关键词 takes bytes 1-6 and the space is byte 7, so 男装 starts at 8. Byte 12 is a space, so 外套 starts
// at 13. Starting at 9 skips nothing before it.
TEST(Find, ChineseWordInText) {
    const Text text = gbk("关键词 男装 外套");
    EXPECT_EQ(find(text, gbk("男装")), 8);
    EXPECT_EQ(find(text, gbk("外套"), 9), 13);
    EXPECT_EQ(find(text, gbk("女")), kNotFound);
}

// Each repetition is 4 bytes, so 1000 of them fill bytes 1-4000, and the real "@" and "\" land at
// 4001 and 4002. Bytes 40 95 do occur, as the trail of 81 40 followed by the lead of 95 5C, but
// they straddle two characters, so they must not match.
TEST(Find, TrailBytesNeverStartAMatchInLongRuns) {
    // Many two-byte characters whose trail byte is "@" or "\", then the real ones.
    Text text;
    for (int i = 0; i < 1000; ++i) text += "\x81\x40\x95\x5C";
    text += "@\\";
    EXPECT_EQ(find(text, "@"), 4001);
    EXPECT_EQ(find(text, "\\"), 4002);
    EXPECT_EQ(find(text, "@", 1, true), 4001);
    EXPECT_EQ(find(text, "\x40\x95"), kNotFound);
}

// Every mix of Text, string literal and string_view must resolve to the same find. In "abcabc",
// "c" is at 3 from the start and at 6 when searching from 4.
TEST(Find, CallableWithEveryKindOfString) {
    // Unqualified calls as callers write them; two std::strings must not reach std::find.
    const Text text = "abcabc", what = "c";
    const std::string_view view = text;
    EXPECT_EQ(find(text, what), 3);
    EXPECT_EQ(find(text, what, 4), 6);
    EXPECT_EQ(find(text, what, 4, true), 6);
    EXPECT_EQ(find(text, "c", 4), 6);
    EXPECT_EQ(find("abcabc", what, 4), 6);
    EXPECT_EQ(find("abcabc", "c", 4), 6);
    EXPECT_EQ(find("abcabc", "c"), 3);
    EXPECT_EQ(find(view, what, 4), 6);
    EXPECT_EQ(find(text, view.substr(2, 1), 4), 6);
}

// cut points at left or right, which share this signature, so one table covers both.
struct CutCase {
    Text (*cut)(std::string_view, int);
    const char* text;
    int n;
    const char* expected;
};

// A zero or negative n gives an empty text, and an n larger than the text gives the whole text,
// for both directions and for empty input.
TEST(Cut, LeftAndRight) {
    const CutCase cases[] = {
        {left, "abcdef", 2, "ab"},      {left, "abcdef", 0, ""},         {left, "abcdef", -3, ""},
        {left, "abcdef", 6, "abcdef"},  {left, "abcdef", 99, "abcdef"},  {left, "", 3, ""},
        {right, "abcdef", 2, "ef"},     {right, "abcdef", 0, ""},        {right, "abcdef", -1, ""},
        {right, "abcdef", 6, "abcdef"}, {right, "abcdef", 99, "abcdef"}, {right, "", 1, ""},
    };
    for (const CutCase& c : cases)
        EXPECT_EQ(c.cut(c.text, c.n), c.expected) << c.text << " " << c.n;
}

// pos is 1-based. Unlike find's start, a pos of 0 or below gives an empty text instead of counting
// as 1. From pos 5 only "ef" remains, so n 99 gives two bytes, and pos 7 is past the six bytes,
// giving empty.
TEST(Cut, Mid) {
    struct Case {
        int pos, n;
        const char* expected;
    };
    const Case cases[] = {
        {1, 3, "abc"}, {4, 3, "def"}, {5, 99, "ef"}, {6, 1, "f"}, {7, 1, ""},
        {0, 3, ""},    {-1, 3, ""},   {2, 0, ""},    {2, -1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(mid("abcdef", c.pos, c.n), c.expected) << c.pos;
    EXPECT_EQ(mid("", 1, 1), "");
}

TEST(Spaces, TrimAndRemove) {
    struct Case {
        Text text, trimmed, removed;
    };
    // The pair A1 A1 counts as a space only when it forms one whole character. The later rows show
    // trim and removeSpaces treat it like an ASCII space but leave tabs, CR and LF alone.
    const Text fw = "\xA1\xA1";  // full-width space
    const Case cases[] = {
        {"  ab c  ", "ab c", "abc"},
        {fw + " a" + fw + "b " + fw, "a" + fw + "b", "ab"},
        {"\tab\r\n", "\tab\r\n", "\tab\r\n"},
        {" \t ", "\t", "\t"},
        {"   ", "", ""},
        {fw + fw, "", ""},
        {"", "", ""},
        // B0 A1 is one character followed by a lone A1: its trail byte and the lone byte are
        // not a full-width space.
        {"\xB0\xA1\xA1", "\xB0\xA1\xA1", "\xB0\xA1\xA1"},
        {"\xB0\xA1\xA1\xA1 ", "\xB0\xA1", "\xB0\xA1"},
        {"x\xA1", "x\xA1", "x\xA1"},
    };
    // Row "\xB0\xA1\xA1\xA1 " splits into B0A1, a full-width space and an ASCII space. Both
    // trailing spaces go, leaving B0A1, while the plain row B0 A1 A1 keeps its lone A1.
    for (const Case& c : cases) {
        EXPECT_EQ(trim(c.text), c.trimmed) << c.text;
        EXPECT_EQ(removeSpaces(c.text), c.removed) << c.text;
    }
}

TEST(Split, Pieces) {
    using V = std::vector<Text>;
    struct Case {
        Text text, separator;
        V expected;
    };
    const Case cases[] = {
        {"a\r\nb\r\nc", "\r\n", V{"a", "b", "c"}},
        {"a\r\nb\r\n", "\r\n", V{"a", "b"}},
        {"a\r\n\r\nb", "\r\n", V{"a", "", "b"}},
        {"\r\na", "\r\n", V{"", "a"}},
        {"\r\n", "\r\n", V{""}},
        {"\r\n\r\n", "\r\n", V{"", ""}},
        {"", "\r\n", V{}},
        {"abc", "\r\n", V{"abc"}},
        {"a\rb\nc", "\r\n", V{"a\rb\nc"}},
        {"a;b;;c;", ";", V{"a", "b", "", "c"}},
        // The separator "@" inside a two-byte character does not split it.
        {"\x81\x40"
         "@x",
         "@", V{"\x81\x40", "x"}},
        {"abc", "", V{"abc"}},
    };
    // A trailing separator adds no empty last piece, but a leading one does. So "\r\n" gives one
    // empty piece, "\r\n\r\n" gives two, and empty text gives none. An empty separator returns the
    // whole text as one piece.
    for (const Case& c : cases) EXPECT_EQ(split(c.text, c.separator), c.expected) << c.text;
    EXPECT_EQ(splitLines("k1\r\nk2"), (V{"k1", "k2"}));
}

// A count of -1 replaces every match, 0 replaces none, and 2 replaces only the first two. Matches
// do not overlap and are taken left to right: "aaaa" with "aa" matches at 1 and 3, and each
// becomes "a", giving "aa" and 2 replacements.
TEST(Replace, CountsAndCase) {
    struct Case {
        Text text, what, with;
        int count;
        bool ignoreCase;
        Text expected;
        int replaced;
    };
    const Case cases[] = {
        {"aXbXc", "X", "--", -1, false, "a--b--c", 2},
        {"aXbXc", "X", "", -1, false, "abc", 2},
        {"aXbXcX", "X", "y", 2, false, "aybycX", 2},
        {"aXbXc", "X", "y", 0, false, "aXbXc", 0},
        {"aXbxc", "x", "y", -1, false, "aXbyc", 1},
        {"aXbxc", "x", "y", -1, true, "aybyc", 2},
        {"aaaa", "aa", "a", -1, false, "aa", 2},
        {"abc", "", "z", -1, false, "abc", 0},
        {"", "a", "z", -1, false, "", 0},
        // The replacement is not searched again.
        {"ab", "a", "aa", -1, false, "aab", 1},
        // A trail byte equal to the pattern is left alone, with or without case.
        {"\x81\x40@", "@", "#", -1, false, "\x81\x40#", 1},
        {"\x81\x61"
         "a",
         "A", "#", -1, true, "\x81\x61#", 1},
        // Ignoring case never folds the trail byte of a pattern's character.
        {"\xB0\x61\xB0\x41", "\xB0\x41", "#", -1, true, "\xB0\x61#", 1},
    };
    for (const Case& c : cases) {
        // Starts at -5 so the test sees replaceCounted overwrite the count even when nothing is
        // replaced.
        int replaced = -5;
        EXPECT_EQ(replaceCounted(c.text, c.what, c.with, replaced, c.count, c.ignoreCase),
                  c.expected)
            << c.text;
        EXPECT_EQ(replaced, c.replaced) << c.text;
        // replace must produce the same text as replaceCounted for every row.
        EXPECT_EQ(replace(c.text, c.what, c.with, c.count, c.ignoreCase), c.expected);
    }
}

// Only ASCII letters that are single-byte characters change case. The trail bytes 61 and 41 after
// 81 stay as they are, and so do digits and punctuation.
TEST(Case, AsciiLettersOnlyAndTrailBytesUntouched) {
    // 81 61 and 81 41: trail bytes that look like "a" and "A".
    const Text text =
        "aZ\x81\x61\x81\x41"
        "b1!";
    EXPECT_EQ(toUpper(text),
              "AZ\x81\x61\x81\x41"
              "B1!");
    EXPECT_EQ(toLower(text),
              "az\x81\x61\x81\x41"
              "b1!");
    EXPECT_EQ(toUpper(gbk("男装abc")), gbk("男装ABC"));
    EXPECT_EQ(toLower(""), "");
}

TEST(Bytes, TextOfBytesEndsAtFirstZero) {
    // The explicit length 5 is needed: building a string_view from the bare literal would stop at
    // the zero itself, and textOfBytes would never see it.
    EXPECT_EQ(textOfBytes(std::string_view("ab\0cd", 5)), "ab");
    EXPECT_EQ(textOfBytes(std::string_view("\0cd", 3)), "");
    EXPECT_EQ(textOfBytes("abc"), "abc");
}

TEST(Performance, LinearOverTenMegabytes) {
    // 10 MB of mixed text with a separator every 10 bytes: a quadratic routine would not
    // finish inside the test's time.
    const Text record =
        "ab\xC4\xD0"
        "cd\x81\x40;\r\n";
    Text big;
    // One extra record of capacity covers the final append, which can pass 10 MiB by less than a
    // record, so the loop never reallocates.
    big.reserve((10u << 20) + record.size());
    while (big.size() < (10u << 20)) big += record;
    // big holds only whole records, so this division is exact.
    const std::size_t records = big.size() / record.size();
    const auto started = std::chrono::steady_clock::now();
    // One piece per record because the trailing CRLF adds no empty piece. "@" appears only as the
    // trail of 81 40, so splitting on it leaves one piece.
    EXPECT_EQ(split(big, "\r\n").size(), records);
    EXPECT_EQ(split(big, "@").size(), 1u);
    int replaced = 0;
    EXPECT_EQ(replaceCounted(big, ";", "", replaced).size(), big.size() - records);
    EXPECT_EQ(static_cast<std::size_t>(replaced), records);
    // "CD" with case ignored matches the "cd" of each record, and "x" is one byte shorter, so the
    // size drops by one per record.
    EXPECT_EQ(replace(big, "CD", "x", -1, true).size(), big.size() - records);
    EXPECT_EQ(find(big, "zz"), kNotFound);
    EXPECT_EQ(find(big, "@"), kNotFound);
    EXPECT_EQ(toUpper(big).size(), big.size());
    // big starts with "a" and ends with CRLF, which trim keeps, so the text is unchanged.
    EXPECT_EQ(trim(big), big);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);
    EXPECT_LT(seconds.count(), 30.0);
}

}  // namespace
}  // namespace korvalo
