// Reading report replies: cleaning a matched field, the cell forms of the figures, and items
// whose fields are missing.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "queries/reply_fields.h"
#include "text/code_page.h"
#include "text/numbers.h"
#include "web/regex_object.h"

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

// The fields of the usual shape are found by a scan of the GBK text instead of the engine; what
// the engine finds over the text's UTF-8 form must come out, field by field and byte by byte.
// The last field has a pattern of another shape, which the engine still reads, beside them.
std::vector<FieldSpec> scannedFields() {
    FieldSpec digits;
    digits.pattern = R"(ctr":"\d+")";
    digits.keyText = R"(ctr":")";
    digits.closing = "\"";
    return {relatedWordField(),  quotedField("impression"),  quotedField("click"),
            quotedField("ctr"),  quotedField("cvr"),         quotedField("avgPrice"),
            quotedField("area"), quotedField("competition"), digits};
}

void expectAsTheEngineReads(const Text& reply, const std::vector<FieldSpec>& fields) {
    const ReplyFields parsed(reply, fields);
    for (std::size_t f = 0; f < fields.size(); ++f) {
        RegexObject engine;
        ASSERT_TRUE(engine.execute(fields[f].pattern, reply));
        for (int n = 1; n <= engine.matchCount() + 1; ++n) {
            const Text match = engine.matchText(n);
            const Text expected = match.empty() ? Text() : cleanMatch(match, fields[f]);
            ASSERT_EQ(parsed.value(f, n), expected)
                << "field " << fields[f].pattern << " item " << n << " of " << reply;
        }
    }
}

TEST(QueryReplyFields, ScannedFieldsAsTheEngineFindsThem) {
    const Text word = utf8ToGbk("连衣裙");
    const Text cases[] = {
        // Keys in any case, and inside longer keys.
        R"({"WORD":"a","Click":"1","keyword":"b","doubleclick":"2","CTR":"3"})",
        // A line feed ends the value: that key has no match, the next one does.
        "{\"ctr\":\"1\n2\",\"ctr\":\"3\"}",
        // A quote inside the word, the closing being a quote and a comma.
        R"({"word":"a"b","word":"c",})",
        // Keys overlapping: the value of one holds the next key.
        R"({"click":":"5","ctr":"ctr":"6"})",
        // Empty values and a last key without its closing.
        R"({"ctr":"","click":"","ctr":"7)",
        // The first byte of a key as the trail byte of a character: no key there ...
        "{\"x\":\"\xB5word\":\"a\",\"\xB5"
        "click\":\"1\"}",
        // ... but after a whole character it is one.
        "{\"x\":\"\xB5\xB5word\":\"a\",\"\xB5\xB5"
        "click\":\"1\"}",
        "{\"x\":\"" + word + "word\":\"a\"," + word +
            "\xB5"
            "click\":\"1\"}",
        // A lead byte without its trail before a quote stands alone: the quote closes.
        "{\"ctr\":\"\x81\",\"word\":\"\xFE\",\"click\":\"\x81\x22x\"}",
        // Bytes that do not come back from UTF-8 as they were: user-defined characters, 0xFF.
        "{\"word\":\"<b>\xAA\xA1" + word + "<\\/b>\xFF\x80\",\"area\":\"\xFE\xFE\xA1\"}",
        // Colons and quotes everywhere.
        R"(::"":":"":"word":::"ctr"":"":"ctr":"1":"2")",
        "",
        "no fields at all",
    };
    for (const Text& reply : cases) expectAsTheEngineReads(reply, scannedFields());
}

TEST(QueryReplyFields, ScannedFieldsAsTheEngineFindsThemInMixedTexts) {
    // Texts pieced together from keys, their parts, quotes, colons, line feeds, characters and
    // odd bytes, so that keys land on and off character boundaries and values end every way.
    const Text pieces[] = {
        "word\":\"", "click\":\"", "CTR\":\"", "cvr\":\"", "area\":\"",
        "\"",        "\",",        ":",        "\":\"",    "\n",
        "\r",        "w",          "ord",      "k",        "5",
        "12",        "\xB5",       "\xC1\xAC", "\xAA\xA1", "\x80",
        "\xFF",      ",",          "<b>",      "<\\/b>",   "impression\":\"",
        "{",         "}",          "\x81",
    };
    std::mt19937 random(2024);
    const std::vector<FieldSpec> fields = scannedFields();
    for (int round = 0; round < 3000; ++round) {
        Text reply;
        const int count = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) reply += pieces[random() % std::size(pieces)];
        expectAsTheEngineReads(reply, fields);
    }
}

// The scan compares key letters as ASCII only. That is all the engine does on these texts: no
// character GBK can hold matches an ASCII letter ignoring case (as the Kelvin sign would "k").
TEST(QueryReplyFields, NoGbkCharacterMatchesAnAsciiLetterIgnoringCase) {
    Text every;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F) every += {static_cast<char>(lead), static_cast<char>(trail)};
    for (int byte = 0x80; byte <= 0xFF; ++byte) every += static_cast<char>(byte);
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        RegexObject engine;
        ASSERT_TRUE(engine.execute(Text(1, letter), every));
        EXPECT_EQ(engine.matchCount(), 0) << letter << ": " << engine.matchText(1);
    }
}

}  // namespace
}  // namespace korvalo
