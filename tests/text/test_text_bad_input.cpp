// Every text routine takes any byte sequence: invalid GBK, lone lead bytes, zero bytes,
// invalid UTF-8, huge texts. None may crash, throw or read outside its input (the sanitizer
// build checks the last).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/clock.h"
#include "text/code_page.h"
#include "text/numbers.h"
#include "text/text.h"
#include "text/text_cuts.h"
#include "text/url_coding.h"
#include "web/cookie_text.h"

namespace korvalo {
namespace {

using namespace std::string_literals;

std::vector<Bytes> nastyInputs() {
    std::vector<Bytes> inputs = {
        ""s,
        "\0"s,
        "a\0b\0"s,
        "\x81"s,     // lone lead byte
        "abc\xFE"s,  // lone lead byte at the end
        "\xFF\xFF\xFF"s,
        "\x80\x80"s,
        "\xC4\x00\xD0"s,  // lead byte before a zero
        "%"s,
        "%%"s,
        "%0"s,
        "%\xC4"s,
        "%\xC4\xD0%"s,
        "\xED\xA0\x80\xC0\xAF\xF4\x90\x80\x80"s,  // invalid UTF-8
        "\xE7\x94"s,                              // truncated UTF-8
        "#\xD2\xFD\xBA\xC5#\xD2\xFD"s,            // quote marker, then half of one
        "\xA1\xA1\xA1"s,                          // full-width space and a lone A1
        "=deleted;;=;; ;\xA1\xA1;"s,
        "\xA3\xB1\xA3\xAE\xA3"s,  // full-width 1. and a lone A3
        "\x00\xD8\x00\xDC"s,      // UTF-16 surrogates the wrong way round
    };
    std::mt19937 random(936);
    for (int n = 0; n < 200; ++n) {
        Bytes b(random() % 64, '\0');
        for (char& c : b) c = static_cast<char>(random());
        inputs.push_back(b);
    }
    return inputs;
}

// Runs every routine with a and b in each argument position.
void exercise(const Bytes& a, const Bytes& b) {
    const Bytes* texts[] = {&a, &b};
    for (const Bytes* x : texts) {
        for (const Bytes* y : texts) {
            for (int start : {-1, 0, 1, 2, 1000})
                for (bool ic : {false, true}) (void)find(*x, *y, start, ic);
            for (int n : {-1, 0, 1, 2, 1000}) {
                (void)left(*x, n);
                (void)right(*x, n);
                (void)mid(*x, n, 2);
                (void)mid(*x, 1, n);
            }
            (void)split(*x, *y);
            int replaced = 0;
            (void)replaceCounted(*x, *y, *x, replaced, -1, true);
            (void)replace(*x, *y, "", 1);
            (void)occurrenceCount(*x, *y, true);
            (void)occurrenceCount(*x, *y, false);
            (void)textBefore(*x, *y);
            (void)textBetween(*x, *y, *x);
            (void)textBetween(*x, *y, *y);
            (void)textBetweenIgnoringCase(*x, *y, *y);
            Text cookies = *x;
            (void)mergeCookieLists(cookies, *y);
            Text out;
            (void)charsetToGbk(*x, *y, out);
        }
        (void)textOfBytes(*x);
        (void)trim(*x);
        (void)removeSpaces(*x);
        (void)toUpper(*x);
        (void)toLower(*x);
        (void)applyQuoteMarker(*x);
        (void)cookieName(*x);
        (void)gbkToUtf8(*x);
        (void)utf8ToGbk(*x);
        (void)gbkToUtf16(*x);
        (void)utf16ToGbk(*x);
        for (bool safe : {false, true})
            for (bool utf8 : {false, true}) (void)urlEncode(*x, safe, utf8);
        (void)percentDecode(*x, false);
        (void)percentDecode(*x, true);
        (void)numberOfText(*x);
    }
}

TEST(BadInput, EveryRoutineTakesAnyBytes) {
    const std::vector<Bytes> inputs = nastyInputs();
    for (std::size_t i = 0; i < inputs.size(); ++i)
        for (std::size_t j = i; j < inputs.size() && j < i + 8; ++j) exercise(inputs[i], inputs[j]);
}

TEST(BadInput, ConversionsOfGarbageStillGiveTexts) {
    // Converted texts hold no zero byte, whatever came in (a zero unit ends UTF-16 input).
    for (const Bytes& b : nastyInputs()) {
        const Text fromUtf16 = utf16ToGbk(b);
        EXPECT_EQ(fromUtf16.find('\0'), Text::npos);
        if (b.find('\0') == Bytes::npos) {
            EXPECT_EQ(percentDecode(b).find('\0'), Text::npos);
            EXPECT_EQ(percentDecode(b, true).find('\0'), Text::npos);
        }
        // Round trips through UTF-8 and UTF-16 agree on what they replace.
        const Text text = textOfBytes(b);
        EXPECT_EQ(utf8ToGbk(gbkToUtf8(text)), utf16ToGbk(gbkToUtf16(text)));
    }
}

TEST(BadInput, HugeGarbageGoesThroughInLinearTime) {
    std::mt19937 random(65001);
    Bytes huge(4u << 20, '\0');
    for (char& c : huge) c = static_cast<char>(random());
    EXPECT_FALSE(gbkToUtf8(huge).empty());
    EXPECT_FALSE(utf8ToGbk(huge).empty());
    EXPECT_FALSE(utf16ToGbk(huge).empty());
    EXPECT_FALSE(percentDecode(huge, true).empty());
    EXPECT_GE(occurrenceCount(huge, "a"), 0);
    EXPECT_FALSE(split(huge, "\r\n").empty());
    EXPECT_EQ(numberText(numberOfText(huge)).empty(), false);
}

TEST(BadInput, DatesOutsideTheCalendarDoNotCrash) {
    for (const LocalDateTime& t :
         {LocalDateTime{2016, 2, 31, 25, 61, 61}, LocalDateTime{0, 0, 0, -1, -1, -1},
          LocalDateTime{-40000, 13, 99, 0, 0, 0}}) {
        EXPECT_FALSE(timeText(t).empty());
        EXPECT_FALSE(reportDateText(t, 7).empty());
        EXPECT_FALSE(reportDateText(t, -2000000000).empty());
    }
}

}  // namespace
}  // namespace korvalo
