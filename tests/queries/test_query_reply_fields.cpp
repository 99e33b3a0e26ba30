// Reading report replies: cleaning a matched field, the cell forms of the figures, and items
// whose fields are missing.
#include <gtest/gtest.h>

#include <vector>

#include "queries/reply_fields.h"
#include "text/code_page.h"
#include "text/numbers.h"

namespace korvalo {
namespace {

TEST(QueryReplyFields, HundredthsAndOneDecimalForms) {
    struct Case {
        const char* value;
        const char* hundredths;
        const char* oneDecimal;  // of the hundredths
    };
    const Case cases[] = {
        {"523", "5.23", "5.2"},    {"1299", "12.99", "12.9"}, {"500", "5", "5.0"},
        {"150", "1.5", "1.5"},     {"100", "1", "1.0"},       {"0", "0", "0.0"},
        {"1234", "12.34", "12.3"}, {"abc", "0", "0.0"},       {"", "0", "0.0"},
        {"-250", "-2.5", "-2.5"},  {"7", "0.07", "0.0"},      {"12.5x", "0.125", "0.1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hundredthsText(c.value), c.hundredths) << c.value;
        EXPECT_EQ(hundredthsPercentText(c.value), std::string(c.hundredths) + "%") << c.value;
        EXPECT_EQ(oneDecimalForm(hundredthsText(c.value)), c.oneDecimal) << c.value;
    }
    // Truncated, never rounded.
    EXPECT_EQ(oneDecimalForm("1.5234"), "1.5");
    EXPECT_EQ(oneDecimalForm("12.39"), "12.3");
    EXPECT_EQ(oneDecimalForm("6"), "6.0");
}

TEST(QueryReplyFields, HundredthsOfWholeNumbersAsTheGeneralFormWritesThem) {
    // Whole numbers take a short way; it must write exactly what number text of the number
    // times 0.01 writes, over every magnitude and cent pattern.
    std::vector<Text> values = {"0",   "-0",  "1",          "-1",          "10",      "99",
                                "100", "101", "110",        "-250",        "007",     "0001",
                                "5",   "50",  "9999999999", "-9999999999", "12345678"};
    for (long long n = 0; n < 100000; n += 7) values.push_back(std::to_string(n));
    for (long long n = 1; n < 10000000000LL; n = n * 3 + 1) {
        values.push_back(std::to_string(n));
        values.push_back("-" + std::to_string(n));
    }
    for (const Text& v : values)
        ASSERT_EQ(hundredthsText(v), numberText(numberOfText(v) * 0.01)) << v;
}

TEST(QueryReplyFields, CleaningRemovesKeyThenClosingOnce) {
    EXPECT_EQ(cleanMatch(R"(ctr":"523")", quotedField("ctr")), "523");
    EXPECT_EQ(cleanMatch(R"(ctr":"")", quotedField("ctr")), "");
    // The removals are case-sensitive: a match found ignoring case keeps its key, and only
    // its first double quote goes.
    EXPECT_EQ(cleanMatch(R"(CTR":"523")", quotedField("ctr")), R"(CTR:"523")");
    EXPECT_EQ(cleanMatch(utf8ToGbk(R"(word":"<b>连衣裙<\/b>女",)"), relatedWordField()),
              utf8ToGbk("连衣裙女"));
    EXPECT_EQ(cleanMatch(utf8ToGbk(R"(word":"春<b>T恤<\/b><b>男<\/b>",)"), relatedWordField()),
              utf8ToGbk("春T恤男"));
}

TEST(QueryReplyFields, CleaningEdgeShapes) {
    struct Case {
        Text match;
        bool word;
        Text expected;
    };
    const Case cases[] = {
        // The key text twice: only the first goes, then the first quote behind it.
        {R"(ctr":"ctr":"5")", false, R"(ctr:"5")"},
        // A closing quote inside the value: only the first goes, wherever it stands.
        {R"(ctr":"a"b")", false, R"(ab")"},
        // No closing text at all: nothing more is removed.
        {R"(ctr":"5)", false, "5"},
        // A quote as the trail byte of a character is not the closing text.
        {"ctr\":\"\x81\x22x\"", false, "\x81\x22x"},
        // Bold marks go in two passes: taking out "<b>" can join a closing mark.
        {R"(word":"<\/<b>b>x",)", true, "x"},
        {R"(word":"<B>x<\/B>",)", true, "<B>x<\\/B>"},
        {R"(word":"<b><b>",)", true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleanMatch(c.match, c.word ? relatedWordField() : quotedField("ctr")), c.expected)
            << c.match;
}

TEST(QueryReplyFields, ItemsByIndexAndMissingFields) {
    const Text reply = utf8ToGbk(
        R"({"result":[{"word":"<b>男装<\/b>夏","impression":"10","click":"250","ctr":"523"},)"
        R"({"word":"b","IMPRESSION":"20","CLICK":"7"},{"word":"c","click":"9"}]})");
    const std::vector<FieldSpec> fields = {relatedWordField(), quotedField("impression"),
                                           quotedField("click"), quotedField("ctr")};
    EXPECT_EQ(itemCount(reply, fields[2]), 3);  // case ignored
    const ReplyFields parsed(reply, fields);
    EXPECT_EQ(parsed.value(0, 1), utf8ToGbk("男装夏"));
    EXPECT_EQ(parsed.value(0, 2), "b");
    EXPECT_EQ(parsed.value(2, 1), "250");
    EXPECT_EQ(parsed.value(3, 1), "523");
    // Fewer ctr matches than items: the missing ones are empty.
    EXPECT_EQ(parsed.value(3, 2), "");
    EXPECT_EQ(parsed.value(3, 3), "");
    // Out of range.
    EXPECT_EQ(parsed.value(2, 4), "");
    EXPECT_EQ(parsed.value(9, 1), "");
}

}  // namespace
}  // namespace korvalo
