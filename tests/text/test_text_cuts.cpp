// Occurrence count, text before, text between and the quote marker.
#include <gtest/gtest.h>

#include "text/code_page.h"
#include "text/text_cuts.h"

namespace korvalo {
namespace {

Text gbk(std::string_view utf8) {
    return utf8ToGbk(utf8);
}

// kQuoteMarker is the GBK bytes of "#引号". applyQuoteMarker turns each whole marker into a double
// quote and leaves a partial "#引" as it is.
TEST(QuoteMarker, IsTheGbkWordAndBecomesADoubleQuote) {
    EXPECT_EQ(Text(kQuoteMarker), gbk("#引号"));
    EXPECT_EQ(applyQuoteMarker(gbk("\"token#引号:#引号")), "\"token\":\"");
    EXPECT_EQ(applyQuoteMarker(gbk("#引")), gbk("#引"));
    EXPECT_EQ(applyQuoteMarker(""), "");
}

// The third field is case sensitivity, so false folds ASCII letters ("Click" counts 3 in the mixed
// row). Matches do not overlap: "aaaa" holds "aa" twice, but "aaa" holds it only once. An empty
// what counts 0.
TEST(OccurrenceCount, Cases) {
    struct Case {
        Text text, what;
        bool caseSensitive;
        int expected;
    };
    const Case cases[] = {
        {"aaaa", "aa", false, 2},
        {"aaa", "aa", false, 1},
        {"click Click CLICK", "Click", false, 3},
        {"click Click CLICK", "Click", true, 1},
        {"", "a", false, 0},
        {"abc", "", false, 0},
        {"", "", true, 0},
        {"abc", "abcd", false, 0},
        // Trail bytes "@" (81 40) and "a" (81 61) are not occurrences.
        {"\x81\x40@\x81\x40@", "@", true, 2},
        {"\x81\x61"
         "A\x81\x61",
         "a", false, 1},
        {gbk("男装,男装;女装"), gbk("男装"), false, 2},
        // B0 61 is not B0 41 with case ignored: only ASCII letters fold.
        {"\xB0\x61\xB0\x41\xB0\x61", "\xB0\x41", false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(occurrenceCount(c.text, c.what, c.caseSensitive), c.expected) << c.text;
}

// Returns the bytes before the first marker, matched exactly and only on character boundaries. A
// missing marker gives an empty text.
TEST(TextBefore, Cases) {
    struct Case {
        Text text, marker, expected;
    };
    const Case cases[] = {
        {gbk("abc------正常"), "------", "abc"},
        {"------x", "------", ""},  // marker at position 1
        {"abc", "x", ""},           // absent: empty, not the whole text
        {"aXbX", "X", "a"},
        {"abc", "B", ""},  // case-sensitive
        {"\x81\x40@x", "@", "\x81\x40"},
        {"", "x", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(textBefore(c.text, c.marker), c.expected) << c.text;
}

// Finds the first front, then the first end after it. If either is missing, the result is empty.
// An empty end after a front at the very end of the text also gives empty.
TEST(TextBetween, Cases) {
    struct Case {
        Text text, front, end, expected;
    };
    const Text q = kQuoteMarker;
    const Case cases[] = {
        {"<a>x</a>", "<a>", "</a>", "x"},
        {"<a></a>", "<a>", "</a>", ""},             // markers touch
        {"<a>x", "<a>", "</a>", ""},                // end missing
        {"x</a>", "<a>", "</a>", ""},               // front missing
        {"abc<a>", "<a>", "", ""},                  // front at the very end
        {"</a><a>y</a>z</a>", "<a>", "</a>", "y"},  // end searched only behind the front
        {"<a>1<a>2</a>", "<a>", "</a>", "1<a>2"},   // first front, first end behind it
        {"<A>x</A>", "<a>", "</a>", ""},            // case-sensitive
        {"{\"token\":\"T-1\",}", q + "token" + q + ":" + q, q + ",", "T-1"},
        {"k=\"v\"", "=" + q, q, "v"},
        {"\x81\x40@body@", "@", "@", "body"},  // "@" as a trail byte is not a marker
        {"", "a", "b", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textBetween(c.text, c.front, c.end), c.expected) << c.text;
}

// Only ASCII letters fold. In B0 61 x B0 41 a Y, the front B0 41 matches only the second character
// (byte 4), and "y" matches the "Y" behind it, so "a" is left between them.
TEST(TextBetweenIgnoringCase, Cases) {
    struct Case {
        Text text, front, end, expected;
    };
    const Text q = kQuoteMarker;
    const Case cases[] = {
        {"<A>x</A>", "<a>", "</a>", "x"},
        {"Charset=GBK\"", "charset=", q, "GBK"},
        {"<a>x", "<A>", "</A>", ""},
        {"x</a>", "<A>", "</A>", ""},
        {"abc<a>", "<A>", "x", ""},
        {"\x81\x61"
         "A-z",
         "a", "Z", "-"},
        {"\xB0\x61"
         "x\xB0\x41"
         "aY",
         "\xB0\x41", "y", "a"},
        {"", "", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textBetweenIgnoringCase(c.text, c.front, c.end), c.expected) << c.text;
}

// Each record holds one "click", which "\"CLICK\"" counts because false means case is ignored. "@"
// occurs only as the trail of 81 40, so it counts 0 and is no front.
TEST(TextCuts, LinearOnLargeReplies) {
    Text reply;
    const Text record = "{\"word\":\"\xC4\xD0\x81\x40\",\"click\":\"7\"},";
    while (reply.size() < (10u << 20)) reply += record;
    const int records = static_cast<int>(reply.size() / record.size());
    EXPECT_EQ(occurrenceCount(reply, "\"CLICK\""), records);
    EXPECT_EQ(occurrenceCount(reply, "@"), 0);
    EXPECT_EQ(textBetween(reply, "\"click\":\"", "\""), "7");
    EXPECT_EQ(textBetween(reply, "@", "\""), "");
}

}  // namespace
}  // namespace korvalo
