// Reading and writing numbers, independent of the process locale.
#include <gtest/gtest.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>

#include "text/code_page.h"
#include "text/numbers.h"

namespace korvalo {
namespace {

// Expected values are written in UTF-8 and converted to GBK, the form numberOfText reads.
Text gbk(std::string_view utf8) {
    return utf8ToGbk(utf8);
}

// "%.13g" as the C library writes it in the "C" locale.
std::string printfReference(double value) {
#ifdef _WIN32
    // The tests that use it run in the "C" locale; MinGW's snprintf writes C99 exponents.
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%.13g", value);
#else
    // A "C" locale object is made once and put in force only for this thread with uselocale. The
    // reference output therefore stays the same while the locale test has a comma locale set, and
    // the thread's previous locale is restored afterwards.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t previous = uselocale(c);
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%.13g", value);
    uselocale(previous);
#endif
    return buffer;
}

TEST(NumberOfText, ReadsTheLeadingNumber) {
    struct Case {
        Text text;
        double expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Only ASCII blanks are skipped before the number. Full-width digits, signs and point in GBK
    // count as their ASCII forms. Reading stops at the first byte that cannot continue the number:
    // "1e+" reads 1 because an unfinished exponent is not taken, and "1,5" reads 1. Hex with a
    // binary exponent works: "0x.8p1" is 0.5 times 2, giving 1. Too large gives infinity and too
    // small gives 0. The embedded zero byte ends the number at 7.
    const Case cases[] = {
        {"123", 123},
        {"123abc", 123},
        {"  42", 42},
        {"\t\n 7", 7},
        {"-1.5e3x", -1500},
        {"+.5", 0.5},
        {"1.", 1},
        {"1e", 1},
        {"1e+", 1},
        {"1,5", 1},
        {"12.34%", 12.34},
        {"0x1A", 26},
        {"inf", inf},
        {"-INFINITY", -inf},
        {"1e999", inf},
        {"-1e999", -inf},
        {"1e-999", 0},
        {"0.00000000000000000000000000000000000000000000000000000000000000001e999", inf},
        {"0x.8p1", 1},
        {"0x1p-2000", 0},
        {"-0x10", -16},
        {"0x", 0},
        {"0xg", 0},
        {"+-1", 0},
        {"\v\f\r3", 3},
        {"abc", 0},
        {"", 0},
        {".e1", 0},
        {"-", 0},
        {"\xA1\xA1"
         "5",
         0},  // a full-width space is not a blank
        {gbk("１２３"), 123},
        {gbk("－１．５"), -1.5},
        {gbk("＋２"), 2},
        {gbk("1２.５元"), 12.5},
        {gbk("．５"), 0.5},
        {gbk("１e２"), 100},
        {gbk("男１"), 0},
        {Text("7\0"
              "8",
              3),
         7},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(numberOfText(c.text), c.expected) << c.text;
    // NaN equals nothing, not even itself, so it cannot go through EXPECT_DOUBLE_EQ and is checked
    // apart.
    EXPECT_TRUE(std::isnan(numberOfText("nan")));
}

TEST(NumberText, MatchesPercentPoint13g) {
    struct Case {
        double value;
        const char* expected;
    };
    // %.13g uses exponent form when the decimal exponent is below -4 or at least 13: 0.0001 stays
    // plain but 0.00001 is "1e-05", and 1e12 is plain but 1e13 is "1e+13". Trailing zeros are
    // dropped. 12.34*100 is not exactly 1234 in binary, but it rounds to 1234 at 13 digits.
    const Case cases[] = {
        {0, "0"},
        {-0.0, "-0"},
        {1, "1"},
        {100, "100"},
        {-1.5, "-1.5"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333"},
        {2.0 / 3, "0.6666666666667"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {0.000123, "0.000123"},
        {1e12, "1000000000000"},
        {1e13, "1e+13"},
        {123456789012.5, "123456789012.5"},
        {1234567890123.4, "1234567890123"},
        {12345678901234, "1.234567890123e+13"},
        {1e100, "1e+100"},
        {5e-324, "4.940656458412e-324"},
        {DBL_MAX, "1.797693134862e+308"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {3.14159, "3.14159"},
        {12.34 * 100, "1234"},
        {0.07 * 100, "7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(numberText(c.value), c.expected) << c.expected;
        // Checking printfReference as well confirms that each expected string really is what
        // printf writes.
        EXPECT_EQ(printfReference(c.value), c.expected) << c.expected;
    }
}

TEST(NumberText, AgreesWithPrintfOnManyValues) {
    // A fixed seed makes any mismatch repeat on every run.
    std::mt19937_64 random(20160310);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-310, 310);
    std::uniform_int_distribution<std::uint64_t> bits;
    int mismatches = 0;
    for (int i = 0; i < 200000; ++i) {
        double value;
        // Each third of the values is of one kind: decimal magnitudes across the whole exponent
        // range, raw 64-bit patterns with NaNs skipped, or 13-digit integers scaled down by up to
        // 19 powers of ten.
        if (i % 3 == 0) {
            value = mantissa(random) * std::pow(10.0, exponent(random));
        } else if (i % 3 == 1) {
            const std::uint64_t b = bits(random);
            std::memcpy(&value, &b, sizeof value);
            if (std::isnan(value)) continue;
        } else {
            // Values that sit near a rounding point of 13 digits, and small fractions.
            value = std::round(mantissa(random) * 1e13) / std::pow(10.0, i % 20);
        }
        // Every mismatch is counted, but only the first nine are reported one by one.
        if (numberText(value) != printfReference(value) && ++mismatches < 10)
            ADD_FAILURE() << numberText(value) << " vs " << printfReference(value);
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(CountText, PlainIntegers) {
    EXPECT_EQ(countText(0), "0");
    EXPECT_EQ(countText(-5), "-5");
    EXPECT_EQ(countText(12345678901234567LL), "12345678901234567");
}

// Finds or builds a locale whose decimal point is a comma.
bool switchToCommaLocale() {
#ifdef _WIN32
    for (const char* name : {"de-DE", "German_Germany.1252", "French_France.1252"})
        if (std::setlocale(LC_ALL, name) != nullptr) return true;
    return false;
#else
    // Installed locales are tried first.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_ALL, name) != nullptr) return true;
    const auto dir =
        std::filesystem::temp_directory_path() / ("korvalo-locale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Otherwise a de_DE locale is built with localedef into a temporary folder. LOCPATH points
    // there only for the setlocale call.
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    ::setenv("LOCPATH", dir.c_str(), 1);
    const bool ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    ::unsetenv("LOCPATH");
    // The locale's data stays loaded after its files are gone.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return ok;
#endif
}

TEST(Numbers, IndependentOfTheProcessLocale) {
    if (!switchToCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma available";
    // The locale really is in force: the C library now reads and writes a comma.
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%g", 1.5);
    EXPECT_STREQ(buffer, "1,5");
    // Both checks show the comma locale is in force: printf writes "1,5", and atof stops at the
    // '.' and returns 1.
    EXPECT_DOUBLE_EQ(atof("1.5"), 1.0);

    EXPECT_DOUBLE_EQ(numberOfText("1.5"), 1.5);
    // numberOfText takes only '.' as the decimal point whatever the locale, so here the comma ends
    // the number.
    EXPECT_DOUBLE_EQ(numberOfText("1,5"), 1.0);
    EXPECT_DOUBLE_EQ(numberOfText(gbk("－１．２５")), -1.25);
    EXPECT_EQ(numberText(1.5), "1.5");
    EXPECT_EQ(numberText(0.00001), "1e-05");
    EXPECT_EQ(numberText(1234567.25), "1234567.25");
    // The "C" locale is restored so that later tests in the same process run as before.
    std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace korvalo
