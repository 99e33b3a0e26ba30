// URL encoding of query values and percent-decoding of replies.
#include <gtest/gtest.h>

#include <string>

#include "text/code_page.h"
#include "text/url_coding.h"

namespace korvalo {
namespace {

using namespace std::string_literals;

// 男 is two GBK bytes, and its UTF-8 form is E7 94 B7.
const Text kMan = "\xC4\xD0";  // 男 in GBK

// With safe set, only ASCII letters, digits, "-" and "." stay as they are. "/", "_", "~", "*",
// space and "+" are escaped. Without safe, every byte is escaped, even letters and "%". utf8 first
// converts GBK to UTF-8, so 男 gives three escapes. Hex digits are upper case.
TEST(UrlEncode, Modes) {
    struct Case {
        Text text;
        bool safe, utf8;
        Text expected;
    };
    const Case cases[] = {
        {"", false, false, ""},
        {"", true, false, ""},
        {"", false, true, ""},
        {"", true, true, ""},
        {"ab", false, false, "%61%62"},
        {"ab", true, false, "ab"},
        {"ab", false, true, "%61%62"},
        {"ab", true, true, "ab"},
        {kMan, false, false, "%C4%D0"},
        {kMan, true, false, "%C4%D0"},
        {kMan, false, true, "%E7%94%B7"},
        {kMan, true, true, "%E7%94%B7"},
        {"%E7", true, false, "%25E7"},
        {"%E7", false, false, "%25%45%37"},
        {"\x01\x0F", false, false, "%01%0F"},
        {"-.09AZaz", true, false, "-.09AZaz"},
        {"/_~* +", true, false, "%2F%5F%7E%2A%20%2B"},
        {"\xFF", true, false, "%FF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(urlEncode(c.text, c.safe, c.utf8), c.expected) << c.text << c.safe << c.utf8;
}

// Each escape's value is first digit * 16 + second, kept to the low eight bits. A missing digit
// counts 0 and "z" counts -2. In "%%41", the second "%" counts -2 like "z": -2 * 16 + 4 = -28,
// which is E4, and "1" follows. A zero result appends nothing, and "+" is left as "+".
TEST(PercentDecode, DigitRules) {
    struct Case {
        Text text;
        Text expected;
    };
    const Case cases[] = {
        {"%41%42", "AB"},
        {"%4", "\x40"},  // the missing digit counts 0
        {"x%4", "x\x40"},
        {"%", ""},  // both missing: a zero byte, which appends nothing
        {"ab%", "ab"},
        {"%zz", "\xDE"},  // -2 * 16 + -2, low eight bits
        {"%z", "\xE0"},   // -2 * 16 + 0
        {"%4z", "\x3E"},  // 4 * 16 - 2
        {"%z4", "\xE4"},  // -2 * 16 + 4
        {"%00", ""},
        {"a%00b", "ab"},
        {"%0", ""},
        {"a+b", "a+b"},
        {"%2B%20", "+ "},
        {"%e7%94%b7", "\xE7\x94\xB7"},  // lower-case digits count too
        {"%%41",
         "\xE4"
         "1"},  // "%" then "%4": the second "%" is a digit of the first
        {"100%", "100"},
        {"", ""},
        {"plain text", "plain text"},
        {"\xC4\xD0%C4%D0", "\xC4\xD0\xC4\xD0"},
    };
    for (const Case& c : cases) EXPECT_EQ(percentDecode(c.text), c.expected) << c.text;
}

// The decoded bytes are read as UTF-8 and converted to GBK. The cut-off E7 94 and the DE from
// "%zz" each become "?".
TEST(PercentDecode, Utf8ModeConvertsToGbk) {
    EXPECT_EQ(percentDecode("%E7%94%B7", true), kMan);
    EXPECT_EQ(percentDecode("{\"k\":\"%E7%94%B7%E8%A3%85\"}", true),
              "{\"k\":\"" + utf8ToGbk("\xE7\x94\xB7\xE8\xA3\x85") + "\"}");
    // A broken escape inside UTF-8 becomes a replacement, not a stop.
    EXPECT_EQ(percentDecode("%E7%94a%zzb", true), "?a?b");
    EXPECT_EQ(percentDecode("a+b%20c", true), "a+b c");
}

// Bytes 1-255 survive encoding and decoding in both modes. Zero is left out because a decoded zero
// appends nothing.
TEST(PercentDecode, RoundTripOfEveryByte) {
    Text all;
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(percentDecode(urlEncode(all)), all);
    EXPECT_EQ(percentDecode(urlEncode(all, true)), all);
    EXPECT_EQ(percentDecode(urlEncode(kMan + "ab", true, true), true), kMan + "ab");
}

// The 18 escape bytes of each record decode to four GBK bytes (C4 D0 D7 B0). The reply holds only
// whole records, so the decoded size is exactly records times the decoded record size.
TEST(PercentDecode, TenMegabyteReplyInOnePass) {
    Text reply;
    const Text record = "{\"word\":\"%E7%94%B7%E8%A3%85\",\"pv\":\"123\"},";
    while (reply.size() < (10u << 20)) reply += record;
    const Text decoded = percentDecode(reply, true);
    const Text decodedRecord = "{\"word\":\"\xC4\xD0\xD7\xB0\",\"pv\":\"123\"},";
    EXPECT_EQ(decoded.size(), reply.size() / record.size() * decodedRecord.size());
    EXPECT_EQ(decoded.substr(0, decodedRecord.size()), decodedRecord);
}

}  // namespace
}  // namespace korvalo
