// Code page 936 through the Win32 converter, against the table of the iconv layer on Linux:
// every one- and two-byte GBK sequence to Unicode and back, and every UTF-16 unit to GBK.
// Every difference is written to code_page_differences.txt beside the test; what the program
// must do alike on both systems is checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "gbk_table.h"

namespace korvalo::testing {
namespace {

const std::string kReplacementUnit = "FFFD";

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool replaced(const std::string& units) {
    return units.find(kReplacementUnit) != std::string::npos;
}

std::string kindOf(const std::string& iconvUnits, const std::string& windowsUnits) {
    if (replaced(iconvUnits) && !replaced(windowsUnits)) return "Windows maps, iconv replaces";
    if (!replaced(iconvUnits) && replaced(windowsUnits)) return "iconv maps, Windows replaces";
    if (replaced(iconvUnits)) return "both replace, differently";
    return "both map, differently";
}

class CodePageBothWays : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        linuxGbk_ = parseTable(readFile(tables() / "gbk_to_unicode.txt"));
        linuxUnicode_ = parseTable(readFile(tables() / "unicode_to_gbk.txt"));
        windowsGbk_ = parseTable(gbkTableText());
        windowsUnicode_ = parseTable(unicodeTableText());
    }
    static std::filesystem::path tables() { return KORVALO_LINUX_CODE_PAGE_TABLES; }

    // Differences land in one file; each kind is counted and its first inputs kept for the
    // summary.
    static void note(const std::string& line, const std::string& kind) {
        differences_ += line + '\n';
        auto& [count, examples] = kinds_[kind];
        if (++count <= 6) examples += ' ' + line.substr(0, line.find('\t'));
    }

    static inline std::vector<TableLine> linuxGbk_, linuxUnicode_, windowsGbk_, windowsUnicode_;
    static inline std::string differences_;
    static inline std::map<std::string, std::pair<int, std::string>> kinds_;
};

TEST_F(CodePageBothWays, TablesCoverTheSameInputs) {
    ASSERT_EQ(linuxGbk_.size(), windowsGbk_.size()) << "no Linux table in " << tables();
    ASSERT_EQ(linuxUnicode_.size(), windowsUnicode_.size());
    EXPECT_EQ(windowsGbk_.size(), 255u + 126u * 255u);
    EXPECT_EQ(windowsUnicode_.size(), 0xFFFFu);
    for (std::size_t i = 0; i < windowsGbk_.size(); ++i)
        ASSERT_EQ(linuxGbk_[i].input, windowsGbk_[i].input);
    for (std::size_t i = 0; i < windowsUnicode_.size(); ++i)
        ASSERT_EQ(linuxUnicode_[i].input, windowsUnicode_[i].input);
}

TEST_F(CodePageBothWays, GbkToUnicodeAndBack) {
    ASSERT_EQ(linuxGbk_.size(), windowsGbk_.size());
    for (std::size_t i = 0; i < windowsGbk_.size(); ++i) {
        const TableLine& w = windowsGbk_[i];
        const TableLine& l = linuxGbk_[i];
        ASSERT_EQ(w.fields.size(), 2u);
        ASSERT_EQ(l.fields.size(), 2u);
        const std::string& units = w.fields[0];
        // What Windows reads as characters converts back to the same bytes.
        if (!replaced(units)) {
            EXPECT_EQ(w.fields[1], w.input) << w.input << " -> " << units;
        }
        // A sequence that is malformed on Windows is malformed on Linux too, and both replace it
        // the same way: one U+FFFD per bad character, the rest kept.
        if (replaced(units)) {
            EXPECT_EQ(l.fields[0], units) << w.input;
        } else if (!replaced(l.fields[0])) {
            // What both read as a character, they read as the same one.
            EXPECT_EQ(l.fields[0], units) << w.input;
        }
        if (w.fields != l.fields) {
            note("gbk " + w.input + "\tLinux " + l.fields[0] + " -> " + l.fields[1] + "\tWindows " +
                     units + " -> " + w.fields[1],
                 "GBK to Unicode: " + kindOf(l.fields[0], units));
        }
    }
}

TEST_F(CodePageBothWays, UnicodeToGbk) {
    ASSERT_EQ(linuxUnicode_.size(), windowsUnicode_.size());
    std::map<std::string, std::string> windowsRead;  // GBK hex -> units hex
    for (const TableLine& line : windowsGbk_) windowsRead[line.input] = line.fields.at(0);
    for (std::size_t i = 0; i < windowsUnicode_.size(); ++i) {
        const TableLine& w = windowsUnicode_[i];
        const TableLine& l = linuxUnicode_[i];
        ASSERT_EQ(w.fields.size(), 1u);
        ASSERT_EQ(l.fields.size(), 1u);
        // What Windows writes reads back as the same character.
        if (w.fields[0] != "3F") {
            EXPECT_EQ(windowsRead[w.fields[0]], w.input) << w.input << " -> " << w.fields[0];
        }
        // Whatever GBK cannot hold is one '?' on both, never a look-alike or nothing.
        EXPECT_FALSE(w.fields[0].empty()) << w.input;
        // A character that Windows cannot put into GBK has no GBK form on Linux either; one
        // that both can, they put the same way.
        if (w.fields[0] == "3F") {
            EXPECT_EQ(l.fields[0], "3F") << w.input;
        } else if (l.fields[0] != "3F") {
            EXPECT_EQ(l.fields[0], w.fields[0]) << w.input;
        }
        if (w.fields != l.fields) {
            const bool linuxMaps = l.fields[0] != "3F";
            const bool windowsMaps = w.fields[0] != "3F";
            note("U+" + w.input + "\tLinux " + l.fields[0] + "\tWindows " + w.fields[0],
                 std::string("Unicode to GBK: ") + (linuxMaps && windowsMaps
                                                        ? "both map, differently"
                                                    : windowsMaps ? "Windows maps, iconv gives ?"
                                                                  : "iconv maps, Windows gives ?"));
        }
    }
}

// Runs last (gtest keeps the order of a file): writes what the two tests above found.
TEST_F(CodePageBothWays, DifferencesAreWrittenDown) {
    std::ofstream out("code_page_differences.txt", std::ios::binary | std::ios::trunc);
    out << differences_;
    out.close();
    EXPECT_TRUE(out.good());
    for (const auto& [kind, found] : kinds_)
        std::printf("%-55s %6d   e.g.%s\n", kind.c_str(), found.first, found.second.c_str());
}

}  // namespace
}  // namespace korvalo::testing
