/*
 * Checks that RegexObject finds, numbers and replaces matches in GBK text the way the program
 * relies on. Each test runs execute and then reads that call's results. Matches and groups are
 * numbered from 1, and any number out of range reads as empty text. A failed execute clears the
 * results but keeps the rejected pattern. A later execute on one object leaves its copies and any
 * shared RegexSubject untouched.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "text/code_page.h"
#include "web/regex_object.h"

namespace korvalo {
namespace {

// Test texts are written in UTF-8 and handed to the object as GBK, as the program does.
Text gbk(std::string_view utf8) {
    // Every UTF-8 literal in MatchCase and ReplaceForms passes through here, on both the input and
    // the expected side, so comparisons are byte for byte in GBK.
    return utf8ToGbk(utf8);
}

// Reads matchText for 1 through matchCount in order. An empty vector means no match, while an
// empty Text inside it is a zero-length match.
std::vector<Text> allMatches(const RegexObject& re) {
    std::vector<Text> out;
    for (int n = 1; n <= re.matchCount(); ++n) out.push_back(re.matchText(n));
    return out;
}

// One row of the parameterized suite. The flags default to case-insensitive, multi-line and
// global, so most rows give only the name, pattern, subject and expected matches.
struct MatchCase {
    const char* name;
    std::string pattern;               // UTF-8
    std::string subject;               // UTF-8
    std::vector<std::string> matches;  // UTF-8
    bool caseSensitive = false;
    bool multiLine = true;
    bool global = true;
};

class RegexMatches : public testing::TestWithParam<MatchCase> {};

TEST_P(RegexMatches, FindsExactlyTheseMatches) {
    const MatchCase& c = GetParam();
    RegexObject re;
    // ASSERT ends the case when execute fails, so the expected list is never compared against the
    // results a bad pattern leaves empty.
    ASSERT_TRUE(re.execute(gbk(c.pattern), gbk(c.subject), c.caseSensitive, c.multiLine, c.global));
    std::vector<Text> expected;
    for (const auto& m : c.matches) expected.push_back(gbk(m));
    EXPECT_EQ(allMatches(re), expected);
}

// The lambda at the end turns each name into the test name, so names must be unique identifiers.
// For example, x* over axxb gives a zero-length match before a, then xx, then zero-length matches
// before b and at the end: four in all. cessionrate still matches in the first row because
// matching ignores case and the pattern starts mid-word.
INSTANTIATE_TEST_SUITE_P(
    Patterns, RegexMatches,
    testing::Values(
        MatchCase{"LazyFieldEveryOccurrenceAnyCase",
                  R"(ssionRate":".*?")",
                  R"({"sessionRate":"1.5","x":"y","SESSIONRATE":"2","cessionrate":"3%"})",
                  {R"(ssionRate":"1.5")", R"(SSIONRATE":"2")", R"(ssionrate":"3%")"}},
        MatchCase{"CaseSensitiveWhenAsked", "abc", "ABC abc Abc", {"abc"}, true},
        MatchCase{"DotStopsAtLineFeed", "a.b", "a\nb a\rb axb", {"a\rb", "axb"}},
        MatchCase{"GreedyDotStaysOnItsLine", "x.*", "x1\nx2\r\nx3", {"x1", "x2\r", "x3"}},
        MatchCase{"MultiLineAnchorsPerLine", "^\\w+$", "ab\ncd", {"ab", "cd"}},
        MatchCase{"SingleLineAnchorsWholeText", "^\\w+$", "ab\ncd", {}, false, false},
        MatchCase{"DollarOutsideMultiLineOnlyAtVeryEnd", "b$", "ab\n", {}, false, false},
        MatchCase{"NonGlobalTakesTheFirstOnly", "\\d+", "a12b345", {"12"}, false, true, false},
        MatchCase{"WordCharactersAreAscii", "\\w+", "中文abc_1ＡＢ", {"abc_1"}},
        MatchCase{
            "NonWordIsOneOptionalCharacter", "=[^\\w]?x", "=x ='x =中x", {"=x", "='x", "=中x"}},
        MatchCase{
            "ChinesePatternAndSubject", "连衣裙", "<b>连衣裙<\\/b>女 连衣裙", {"连衣裙", "连衣裙"}},
        MatchCase{"UnicodeEscapeNamesACharacter",
                  "[\\u4e00-\\u9fa5]+",
                  "abc连衣裙def女",
                  {"连衣裙", "女"}},
        MatchCase{"FullWidthLettersFoldCase", "ａｂ", "ＡＢ", {"ＡＢ"}},
        MatchCase{"RelatedWordWithBoldMarks",
                  R"(word":".*?",)",
                  R"({"word":"<b>连衣裙<\/b>女","click":"250"},{"word":"裙","ctr":"5"})",
                  {R"(word":"<b>连衣裙<\/b>女",)", R"(word":"裙",)"}},
        MatchCase{"EmptyMatchesAdvanceByCharacter", "x*", "a中", {"", "", ""}},
        MatchCase{"EmptyMatchThenNonEmptyAtSamePlace", "x*", "axxb", {"", "xx", "", ""}}),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// A GBK trail byte in 0x40-0x7E is half of a character, never an ASCII letter of its own.
TEST(RegexObject, TrailByteNeverStartsAMatch) {
    const Text subject = "\xB0\x77\xB0\x40 w@";  // two characters with trail bytes 'w' and '@'
    RegexObject re;
    // Only the ASCII characters after the space are found, because each earlier w and @ belongs to
    // the character whose lead byte comes before it.
    ASSERT_TRUE(re.execute("w|@", subject));
    EXPECT_EQ(allMatches(re), (std::vector<Text>{"w", "@"}));
    // \w+ stops at @ and never runs into a trail byte, so only the lone w is returned.
    ASSERT_TRUE(re.execute("\\w+", subject));
    EXPECT_EQ(allMatches(re), (std::vector<Text>{"w"}));
}

TEST(RegexObject, MetaCharsetCases) {
    // [^\w]? allows one optional quote or other character between charset= and the name. The group
    // takes letters, digits, underscore and hyphen.
    const Text pattern = "<meta.+?charset=[^\\w]?([-\\w]+)";
    struct Case {
        Text subject;
        Text charset;
    };
    // In the third subject a line feed comes before charset, and .+? cannot cross it. execute
    // still returns true, and group 1 of match 1 reads empty.
    const Case cases[] = {
        {"<meta http-equiv=Content-Type content=text/html;charset=gbk>", "gbk"},
        {"<META charset='utf-8'>", "utf-8"},
        {"<meta http-equiv=Content-Type\ncontent=text/html;charset=gbk>", ""},
    };
    for (const Case& c : cases) {
        RegexObject re;
        EXPECT_TRUE(re.execute(pattern, c.subject)) << c.subject;
        EXPECT_EQ(re.subMatchText(1, 1), c.charset) << c.subject;
    }
}

TEST(RegexObject, MatchTextByNumber) {
    RegexObject re;
    ASSERT_TRUE(
        re.execute(R"(ssionRate":".*?")", R"("ssionRate":"1","ssionRate":"2","ssionRate":"3")"));
    ASSERT_EQ(re.matchCount(), 3);
    EXPECT_EQ(re.matchText(3), R"(ssionRate":"3")");
    // Numbers below 1 and above matchCount give empty text rather than an error.
    for (int n : {0, -1, 4, 1000}) EXPECT_EQ(re.matchText(n), "") << n;
}

TEST(RegexObject, SecondExecuteDiscardsTheFirst) {
    RegexObject re;
    ASSERT_TRUE(re.execute("(a)(b)", "ab ab ab"));
    ASSERT_EQ(re.matchCount(), 3);
    // The second execute drops the three earlier matches and their two groups. replace then works
    // on the new subject ccxx.
    ASSERT_TRUE(re.execute("c", "ccxx"));
    EXPECT_EQ(re.pattern(), "c");
    EXPECT_EQ(re.matchCount(), 2);
    EXPECT_EQ(re.subMatchCount(), 0);
    EXPECT_EQ(re.matchText(3), "");
    EXPECT_EQ(re.replace("d"), "ddxx");
    // A pattern that finds nothing still makes execute return true; only the results are empty.
    ASSERT_TRUE(re.execute("z", "ccxx"));
    EXPECT_EQ(re.matchCount(), 0);
    EXPECT_EQ(re.matchText(1), "");
}

TEST(RegexObject, SubMatches) {
    RegexObject re;
    ASSERT_TRUE(re.execute("(\\d+)(x)?-(\\w+)", "12-ab 3x-c"));
    EXPECT_EQ(re.subMatchCount(), 3);
    EXPECT_EQ(re.subMatchText(1, 1), "12");
    EXPECT_EQ(re.subMatchText(1, 2), "");  // group took no part
    EXPECT_EQ(re.subMatchText(2, 2), "x");
    EXPECT_EQ(re.subMatchText(2, 3), "c");
    // (0,1) and (1,0) are below the range, (1,4) is past the three groups, and (3,1) is past the
    // two matches.
    for (auto [n, k] : std::initializer_list<std::pair<int, int>>{{0, 1}, {1, 0}, {1, 4}, {3, 1}})
        EXPECT_EQ(re.subMatchText(n, k), "");

    ASSERT_TRUE(re.execute("(q)", "abc"));
    // The group count is read from the first match, so a one-group pattern that matches nothing
    // reports 0.
    EXPECT_EQ(re.subMatchCount(), 0);  // no first match to count the groups of
}

TEST(RegexObject, ReplaceBeforeAnyExecuteIsEmpty) {
    RegexObject re;
    // Before any execute, replace gives empty text, not the subject.
    EXPECT_EQ(re.replace("x"), "");
    EXPECT_EQ(re.pattern(), "");
    EXPECT_EQ(re.matchCount(), 0);
    EXPECT_EQ(re.subMatchCount(), 0);
    EXPECT_EQ(re.matchText(1), "");
}

TEST(RegexObject, ReplaceForms) {
    struct Case {
        std::string pattern, subject, replacement, result;  // UTF-8
        bool global = true;
    };
    // $& is the whole match, $` the text before it, $' the text after it, and $$ a literal dollar.
    // With one group, $01 names group 1 and gives b. There is no group 11, so $11 becomes $1 plus
    // a literal 1, giving b1. The result is a, b, b1, c. Non-global replaces only the first o, and
    // x* over a中 inserts three dashes, stepping over the two-byte character whole.
    const Case cases[] = {
        {"(\\w+)@(\\w+)", "a@b c@d", "$2@$1", "b@a d@c"},
        {"b", "abc", "[$&]", "a[b]c"},
        {"b", "abc", "[$`|$']", "a[a|c]c"},
        {"b", "abc", "$$1", "a$1c"},
        {"(b)", "abc", "$0$2$", "a$0$2$c"},  // groups that do not exist stay as written
        {"(b)", "abc", "$01$11", "abb1c"},   // two digits only when they name a group
        {"o", "foo", "0", "f0o", false},
        {"z", "abc", "y", "abc"},
        {"x*", "a中", "-", "-a-中-"},
        {"<b>|<\\\\/b>", "<b>连衣裙<\\/b>女", "", "连衣裙女"},
        {"(裙)", "连衣裙", "[$1]", "连衣[裙]"},
    };
    for (const Case& c : cases) {
        RegexObject re;
        ASSERT_TRUE(re.execute(gbk(c.pattern), gbk(c.subject), false, true, c.global)) << c.pattern;
        EXPECT_EQ(re.replace(gbk(c.replacement)), gbk(c.result))
            << c.pattern << " " << c.replacement;
    }
}

TEST(RegexObject, MalformedPatternGivesFalseAndEmptyResults) {
    // Before the failing call the object holds a good result, so each check shows that a failed
    // execute clears it. The last pattern repeats a group name.
    for (const Text pattern : {"(", "[a-", "a{2,1}", "*", "\\", "(?<n>a)(?<n>b)"}) {
        RegexObject re;
        ASSERT_TRUE(re.execute("(a)", "a"));
        EXPECT_FALSE(re.execute(pattern, "a(b[a-*")) << pattern;
        EXPECT_EQ(re.pattern(), pattern);
        EXPECT_EQ(re.matchCount(), 0);
        EXPECT_EQ(re.subMatchCount(), 0);
        EXPECT_EQ(re.matchText(1), "");
        EXPECT_EQ(re.subMatchText(1, 1), "");
        EXPECT_EQ(re.replace("x"), "");
    }
}

TEST(RegexObject, QuoteMarkerStandsForADoubleQuote) {
    const Text pattern = gbk("ctr#引号:#引号.*?#引号");
    RegexObject re;
    // The sixth argument rewrites each marker in the pattern into a double quote before matching,
    // and pattern() returns the rewritten text.
    ASSERT_TRUE(re.execute(pattern, R"({"ctr":"523"})", false, true, true, true));
    EXPECT_EQ(re.pattern(), R"(ctr":".*?")");
    EXPECT_EQ(re.matchText(1), R"(ctr":"523")");
    ASSERT_TRUE(re.execute(pattern, R"({"ctr":"523"})"));
    EXPECT_EQ(re.matchCount(), 0);  // without the flag the marker is literal text
}

// Invalid GBK (lone lead bytes, bytes with no character) and byte runs that would be invalid
// UTF-8 go through without harm; the ASCII around them is still found.
TEST(RegexObject, BadBytesInSubjectOrPattern) {
    std::string everyByte;
    // The zero byte is left out here and tried on its own in the last subject.
    for (int b = 1; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
    // "\x81" before a byte in 0x40-0xFE would be a whole character, so the lone ones stand
    // before a space or at the end.
    const Text subjects[] = {
        "\x81 =abc=",
        "=abc=\x81",
        "\xFF=abc=\xFF\x80",
        "\xC0\xAF=abc=\xED\xA0\x80",
        "\xF8\xA1=abc=\xFE\x50",
        everyByte + "=abc=" + everyByte,
        std::string("=ab\0c= =abc=", 13),
    };
    for (const Text& subject : subjects) {
        RegexObject re;
        ASSERT_TRUE(re.execute("=abc=", subject));
        EXPECT_EQ(re.matchCount(), 1);
        EXPECT_EQ(re.matchText(1), "=abc=");
        ASSERT_TRUE(re.execute(".", subject));
        // No dot match is zero-length, so bad bytes are always consumed as at least one byte.
        for (int n = 1; n <= re.matchCount(); ++n) EXPECT_FALSE(re.matchText(n).empty());
        EXPECT_FALSE(re.replace("$&").empty());
    }
    RegexObject re;
    // Bytes that start no valid character still leave the pattern compilable; it simply finds
    // nothing in ab.
    EXPECT_TRUE(re.execute("a\x81|b\xFF", "ab"));
    EXPECT_EQ(re.matchCount(), 0);
}

TEST(RegexObject, CopySharesResultsUntilOneExecutesAgain) {
    RegexObject original;
    ASSERT_TRUE(original.execute("(\\d)", "1 2 3"));
    RegexObject copy(original);
    EXPECT_EQ(copy.pattern(), "(\\d)");
    EXPECT_EQ(allMatches(copy), allMatches(original));
    EXPECT_EQ(copy.subMatchText(2, 1), "2");
    EXPECT_EQ(copy.replace("<$1>"), "<1> <2> <3>");

    // A new execute on the copy leaves the original's three matches as they were.
    ASSERT_TRUE(copy.execute("x", "xx"));
    EXPECT_EQ(copy.matchCount(), 2);
    EXPECT_EQ(original.matchCount(), 3);
    EXPECT_EQ(original.matchText(3), "3");

    RegexObject assigned;
    assigned = original;
    // The failed execute clears only the original; the assigned object keeps its own results.
    EXPECT_FALSE(original.execute("(", "x"));
    EXPECT_EQ(assigned.matchText(1), "1");

    const RegexObject empty;
    // Copying a never-executed object gives another empty object whose replace also returns empty.
    RegexObject copyOfEmpty(empty);
    EXPECT_EQ(copyOfEmpty.pattern(), "");
    EXPECT_EQ(copyOfEmpty.replace("a"), "");
}

TEST(RegexObject, ObjectsShareOneConvertedSubject) {
    const Text reply =
        gbk(R"({"word":"<b>连衣裙<\/b>女","click":"250"},{"word":"裙","click":"3"})");
    // One converted RegexSubject is shared by several objects. Its results must equal those from
    // passing the reply text itself.
    const RegexSubject subject(reply);
    RegexObject words, clicks, plain;
    ASSERT_TRUE(words.execute(R"(word":".*?",)", subject));
    ASSERT_TRUE(clicks.execute(R"(click":".*?")", subject));
    ASSERT_TRUE(plain.execute(R"(word":".*?",)", reply));
    EXPECT_EQ(allMatches(words), allMatches(plain));
    EXPECT_EQ(clicks.matchText(2), R"(click":"3")");
    EXPECT_EQ(words.replace("[$&]"), plain.replace("[$&]"));

    RegexObject empty;
    // An empty subject still gives x* one zero-length match, so replace returns just the
    // replacement.
    ASSERT_TRUE(empty.execute("x*", RegexSubject()));
    EXPECT_EQ(empty.matchCount(), 1);
    EXPECT_EQ(empty.replace("y"), "y");
}

// A pattern that backtracks without end stops at the engine's limits instead of hanging.
TEST(RegexObject, RunawayPatternFailsQuickly) {
    const auto start = std::chrono::steady_clock::now();
    RegexObject re;
    // Sixty a's followed by ! never match, and the alternation offers exponentially many ways to
    // split the run. Hitting the engine limit makes execute return false, not true with zero
    // matches.
    EXPECT_FALSE(re.execute("(a|aa)+$", std::string(60, 'a') + "!"));
    EXPECT_EQ(re.matchCount(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(RegexObject, LargeSubjectKeepsEveryMatch) {
    std::string subject;
    // 50000 lines with one click field each. Checking the first and last match shows none were
    // dropped or reordered.
    for (int i = 0; i < 50000; ++i) subject += "{\"click\":\"" + std::to_string(i) + "\"}\n";
    RegexObject re;
    ASSERT_TRUE(re.execute(R"(click":".*?")", subject));
    ASSERT_EQ(re.matchCount(), 50000);
    EXPECT_EQ(re.matchText(1), R"(click":"0")");
    EXPECT_EQ(re.matchText(50000), R"(click":"49999")");
}

}  // namespace
}  // namespace korvalo
