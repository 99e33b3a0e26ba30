// GBK <-> UTF-8 / UTF-16LE conversions and charset decoding, valid and invalid input.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <iconv.h>
#endif

#include <string>

#include "text/code_page.h"
#include "text/through_utf8.h"

namespace korvalo {
namespace {

using namespace std::string_literals;

// 男装 in each form.
const Text kGbkWord = "\xC4\xD0\xD7\xB0";
const Text kUtf8Word = "\xE7\x94\xB7\xE8\xA3\x85";
const Bytes kUtf16Word = "\x37\x75\xC5\x88"s;
const Text kUtf8Replacement = "\xEF\xBF\xBD";

TEST(CodePage, ValidTextsConvertBothWays) {
    struct Case {
        Text gbk, utf8;
    };
    const Case cases[] = {
        {"", ""},
        {"plain ASCII 123 \r\n\t~", "plain ASCII 123 \r\n\t~"},
        {kGbkWord, kUtf8Word},
        {"a" + kGbkWord + "b", "a" + kUtf8Word + "b"},
        {"\xA1\xA1", "\xE3\x80\x80"},                      // full-width space
        {"\x80", "\xE2\x82\xAC"},                          // euro sign, as code page 936 has it
        {"\x81\x40", "\xE4\xB8\x82"},                      // 丂: a trail byte that is "@"
        {"\xA3\xB1\xA3\xB2", "\xEF\xBC\x91\xEF\xBC\x92"},  // full-width 12
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gbkToUtf8(c.gbk), c.utf8);
        EXPECT_EQ(utf8ToGbk(c.utf8), c.gbk);
    }
}

// The trip through UTF-8 and back, read without converting where nothing changes, must give
// exactly what the two conversions give: for every character alone, between others, and for
// the odd bytes the converter reads alone.
TEST(CodePage, TripThroughUtf8AsTheTwoConversionsMakeIt) {
    const auto check = [](const Text& gbk) {
        const Text expected = utf8ToGbk(gbkToUtf8(gbk));
        ASSERT_EQ(throughUtf8(gbk), expected) << gbk;
        ASSERT_EQ(comesBackFromUtf8(gbk), expected == gbk) << gbk;
    };
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const Text character{static_cast<char>(lead), static_cast<char>(trail)};
            check(character);
            check("x" + character + kGbkWord + "\"");
        }
    }
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const char b = static_cast<char>(byte);
        check(Text(1, b));
        check(kGbkWord + b + "\"" + kGbkWord);  // a lead byte before a quote stands alone
        check(kGbkWord + b);                    // and at the end
        check(Text{b, '\x7F', 'a'});
    }
    check("");
    check("plain ascii \\/ \"quoted\"");
    check("\x80\xFF\xAA\xA1" + kGbkWord + "\xFE\xFE\xFE");
}

TEST(CodePage, Utf16EndsWithOneZeroUnit) {
    EXPECT_EQ(gbkToUtf16(""), "");
    EXPECT_EQ(gbkToUtf16(kGbkWord), kUtf16Word + "\0\0"s);
    EXPECT_EQ(gbkToUtf16("A"), "A\0\0\0"s);
    EXPECT_EQ(utf16ToGbk(kUtf16Word), kGbkWord);
    EXPECT_EQ(utf16ToGbk(kUtf16Word + "\0\0"s), kGbkWord);
    // Everything after the first zero unit is ignored.
    EXPECT_EQ(utf16ToGbk("A\0\0\0B\0"s), "A");
    EXPECT_EQ(utf16ToGbk(""), "");
    // A zero byte that is half of a unit does not end the text.
    EXPECT_EQ(utf16ToGbk("\x00\x4E"s), "\xD2\xBB");  // 一 is U+4E00
    EXPECT_EQ(utf16ToGbk(gbkToUtf16("a" + kGbkWord)), "a" + kGbkWord);
}

TEST(CodePage, InvalidGbkIsReplacedAndConversionGoesOn) {
    struct Case {
        const char* name;
        Text gbk;
        Text utf8;
    };
    const Text r = kUtf8Replacement;
    const Case cases[] = {
        {"lone lead byte at the end", "ab\xC4", "ab" + r},
        {"lone lead byte alone", "\xC4", r},
        {"lead byte before ASCII",
         "\xC4"
         "0x",
         r + "0x"},
        {"byte FF",
         "a\xFF"
         "b",
         "a" + r + "b"},
#ifndef _WIN32
        // iconv has no characters for the user-defined areas; Windows maps them to the private
        // use area.
        {"user-defined area AAA1",
         "a\xAA\xA1"
         "b",
         "a" + r + "b"},
        {"user-defined area F8A1", "\xF8\xA1" + kGbkWord, r + kUtf8Word},
        {"user-defined area A140",
         "\xA1\x40"
         "z",
         r + "z"},
#endif
        {"many in a row", "\xFF\xFF\xFF", r + r + r},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gbkToUtf8(c.gbk), c.utf8) << c.name;
        // The same positions become U+FFFD in UTF-16 and the zero unit still ends it.
        const Bytes utf16 = gbkToUtf16(c.gbk);
        ASSERT_GE(utf16.size(), 2u) << c.name;
        EXPECT_EQ(utf16.substr(utf16.size() - 2), "\0\0"s) << c.name;
        EXPECT_NE(utf16.find("\xFD\xFF"), std::string::npos) << c.name;
    }
}

TEST(CodePage, InvalidUtf8AndUnmappableCharactersBecomeQuestionMarks) {
    struct Case {
        const char* name;
        Text utf8;
        Text gbk;
    };
    const Case cases[] = {
        {"stray continuation byte",
         "a\x80"
         "b",
         "a?b"},
        {"truncated sequence at the end", "a\xE7\x94", "a?"},
        {"truncated sequence in the middle",
         "\xE7\x94"
         "a" +
             kUtf8Word,
         "?a" + kGbkWord},
        {"overlong slash",
         "\xC0\xAF"
         "x",
         "??x"},
        {"encoded surrogate",
         "\xED\xA0\x80"
         "x",
         "???x"},
        {"emoji outside GBK",
         "a\xF0\x9F\x98\x80"
         "b",
         "a?b"},
        {"Hangul outside GBK", "\xED\x95\x9C", "?"},
        {"byte FE", "\xFE", "?"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8ToGbk(c.utf8), c.gbk) << c.name;
}

TEST(CodePage, BadUtf16IsReplaced) {
    // A lone high surrogate, then "A"; a lone low surrogate; a pair outside GBK; an odd byte.
    EXPECT_EQ(utf16ToGbk("\x00\xD8"
                         "A\0"s),
              "?A");
    EXPECT_EQ(utf16ToGbk("\x00\xDC"
                         "A\0"s),
              "?A");
    EXPECT_EQ(utf16ToGbk("\x3D\xD8\x00\xDE"
                         "A\0"s),
              "?A");
    EXPECT_EQ(utf16ToGbk("A\0B"s), "A");
}

TEST(CodePage, CharsetToGbk) {
    struct Case {
        const char* charset;
        Bytes bytes;
        Text gbk;
    };
    const Case cases[] = {
        {"utf-8", kUtf8Word, kGbkWord},
        {"UTF-8", kUtf8Word, kGbkWord},
        {" utf8 ", kUtf8Word, kGbkWord},
        {"gbk", kGbkWord, kGbkWord},
        {"GB2312", kGbkWord, kGbkWord},
        {"gb18030", kGbkWord, kGbkWord},
        {"big5", "\xC1\x63\xC5\xE9", utf8ToGbk("\xE7\xB9\x81\xE9\xAB\x94")},  // 繁體
        {"iso-8859-1", "caf\xE9", utf8ToGbk("caf\xC3\xA9")},
    };
    for (const Case& c : cases) {
        Text out = "old";
        EXPECT_TRUE(charsetToGbk(c.bytes, c.charset, out)) << c.charset;
        EXPECT_EQ(out, c.gbk) << c.charset;
    }
    for (const char* unknown : {"", "no-such-charset", "utf-8//TRANSLIT", "../../etc/x"}) {
        Text out = "untouched";
        EXPECT_FALSE(charsetToGbk(kUtf8Word, unknown, out)) << unknown;
        EXPECT_EQ(out, "untouched");
    }
}

TEST(CodePage, LongTextsConvertWhole) {
    // Characters of every width at every offset, over many kilobytes, and a bad byte far in.
    for (const Text& prefix : {Text(""), Text("a"), Text("ab"), Text("abc")}) {
        Text gbk = prefix, utf8 = prefix;
        for (int i = 0; i < 5000; ++i) {
            gbk += kGbkWord + "x";
            utf8 += kUtf8Word + "x";
        }
        EXPECT_EQ(gbkToUtf8(gbk), utf8);
        EXPECT_EQ(utf8ToGbk(utf8), gbk);
        EXPECT_EQ(utf16ToGbk(gbkToUtf16(gbk)), gbk);
        EXPECT_EQ(gbkToUtf8(gbk + "\xFF" + gbk), utf8 + kUtf8Replacement + utf8);
        EXPECT_EQ(utf8ToGbk(utf8 + "\xE7\x94"), gbk + "?");
    }
}

TEST(CodePage, EveryByteSequenceConvertsWithoutStopping) {
    // All 65,536 byte pairs, and every byte value once, in one text: nothing is dropped silently
    // and the conversion reaches the end.
    Bytes all;
    for (int a = 1; a < 256; ++a) {
        for (int b = 1; b < 256; ++b) {
            all.push_back(static_cast<char>(a));
            all.push_back(static_cast<char>(b));
            all.push_back('|');
        }
    }
    const Text utf8 = gbkToUtf8(all);
    EXPECT_EQ(utf8.substr(utf8.size() - 1), "|");
    const Text back = utf8ToGbk(utf8);
    EXPECT_EQ(back.substr(back.size() - 1), "|");
    EXPECT_EQ(utf16ToGbk(gbkToUtf16(all)), back);
    // Raw bytes read as UTF-8 also reach the end.
    EXPECT_EQ(utf8ToGbk(all).substr(utf8ToGbk(all).size() - 1), "|");
}

#ifndef _WIN32  // the Windows branch has its own check against the system's tables
// Every character converts as the system converter converts it alone, whether it stands alone,
// between ASCII or repeats (the second time it is looked up rather than converted): a check of
// the fast paths against the converter itself.
std::string systemConversion(const char* to, const char* from, std::string_view in,
                             std::string_view refused) {
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return "no converter";
    char out[16];
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0) return std::string(refused);
    return std::string(out, sizeof out - outLeft);
}

TEST(CodePage, EachCharacterAsTheSystemConverterHasIt) {
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const Text gbk{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string expected = systemConversion("UTF-8", "CP936", gbk, kUtf8Replacement);
            ASSERT_EQ(gbkToUtf8("a" + gbk + gbk + "b"), "a" + expected + expected + "b")
                << std::hex << lead << " " << trail;
        }
    }
    for (unsigned cp = 0x80; cp <= 0xFFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string utf8;
        if (cp < 0x800) {
            utf8 = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
        } else {
            utf8 = {static_cast<char>(0xE0 | (cp >> 12)),
                    static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (cp & 0x3F))};
        }
        const std::string expected = systemConversion("CP936", "UTF-8", utf8, "?");
        ASSERT_EQ(utf8ToGbk("a" + utf8 + utf8 + "b"), "a" + expected + expected + "b")
            << std::hex << cp;
    }
}

#endif

}  // namespace
}  // namespace korvalo
