// The workbook writer: which cells become numbers, and texts that XML or Excel would read
// differently unless written with care. The package is checked with unzip, as a reader would.
#include "lists/xlsx_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "text/code_page.h"
#include "text/numbers.h"

namespace korvalo::lists {
namespace {

namespace fs = std::filesystem;

std::string commandOutput(const std::string& command, int* status = nullptr) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        const int rc = pclose(pipe);
        if (status != nullptr) *status = rc;
    }
    return out;
}

TEST(XlsxExport, NumberCellsAreTextsThatReadBackAsTheSameNumber) {
    struct Case {
        const char* text;
        bool number;
    };
    const Case cases[] = {
        {"12", true},     {"-3.5", true}, {"0.25", true},   {"1e-05", true},   {"1e+20", true},
        {"-0", true},     {"007", false}, {"2.35%", false}, {" 12", false},    {"12 ", false},
        {"+1", false},    {"1.", false},  {".5", false},    {"0.10", false},   {"1E+20", false},
        {"inf", false},   {"nan", false}, {"0x1A", false},  {"", false},       {"-", false},
        {"1e400", false}, {"12a", false}, {"1,000", false}, {"1e+020", false},
    };
    for (const Case& c : cases) {
        double value = 0;
        EXPECT_EQ(isPlainNumberCell(c.text, value), c.number) << c.text;
        // The rule the cells follow: the text is the plain written form of its own number.
        const double read = numberOfText(c.text);
        EXPECT_EQ(std::isfinite(read) && !std::string(c.text).empty() && numberText(read) == c.text,
                  c.number)
            << c.text;
        if (c.number) {
            EXPECT_EQ(value, read) << c.text;
        }
    }
    // Full-width digits read as a number but are not its plain form.
    double value = 0;
    EXPECT_FALSE(isPlainNumberCell(utf8ToGbk("１２"), value));
}

TEST(XlsxExport, TextsSurviveXmlAndExcelEscapes) {
    const fs::path path =
        fs::temp_directory_path() /
        ("korvalo-xlsx-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         ".xlsx");
    ListStore store({{"k", 70}, {"v", 0}});
    store.appendRow({"a&b<c>d", "\x01x"});
    store.appendRow({"_x0041_", " lead"});
    store.appendRow({utf8ToGbk("连衣裙"), "12"});
    std::string error;
    ASSERT_TRUE(writeXlsxWorkbook(store, path, &error)) << error;

    int status = -1;
    commandOutput("unzip -tq '" + path.string() + "'", &status);
    EXPECT_EQ(status, 0);
    const std::string xml =
        commandOutput("unzip -p '" + path.string() + "' xl/worksheets/sheet1.xml");
    fs::remove(path);
    ASSERT_FALSE(xml.empty());
    EXPECT_NE(xml.find("<t>a&amp;b&lt;c&gt;d</t>"), std::string::npos);
    // A control character XML cannot hold, and a text that looks like Excel's escape of one.
    EXPECT_NE(xml.find("<t>_x0001_x</t>"), std::string::npos);
    EXPECT_NE(xml.find("<t>_x005F_x0041_</t>"), std::string::npos);
    EXPECT_NE(xml.find("<t xml:space=\"preserve\"> lead</t>"), std::string::npos);
    EXPECT_NE(xml.find("<t>连衣裙</t>"), std::string::npos);
    EXPECT_NE(xml.find("<c r=\"B4\"><v>12</v></c>"), std::string::npos);
    // Only the column with a width gets one (70 pixels = 10 characters, plus Excel's padding).
    EXPECT_NE(xml.find("<col min=\"1\" max=\"1\" width=\"10.7109375\" customWidth=\"1\"/>"),
              std::string::npos);
    EXPECT_EQ(xml.find("<col min=\"2\""), std::string::npos);
}

// Texts over the 32,767 characters a cell holds are cut there (a Chinese character counts as
// one) and counted; a full disk and a list over the format's limits say so.
TEST(XlsxExport, LongCellsAreCutAndFailuresSayWhy) {
    const fs::path path =
        fs::temp_directory_path() /
        ("korvalo-xlsx-cut-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         ".xlsx");
    std::string chinese;
    for (int i = 0; i < 40000; ++i) chinese += "\xC1\xAC";  // 连
    ListStore store({{"k", 0}, {"v", 0}});
    store.appendRow({std::string(32767, 'a'), std::string(32768, 'b')});
    store.appendRow({chinese, "short"});
    std::string error;
    std::size_t cut = 99;
    ASSERT_TRUE(writeXlsxWorkbook(store, path, &error, &cut)) << error;
    EXPECT_EQ(cut, 2u);
    const std::string xml =
        commandOutput("unzip -p '" + path.string() + "' xl/worksheets/sheet1.xml");
    fs::remove(path);
    EXPECT_NE(xml.find("<t>" + std::string(32767, 'a') + "</t>"), std::string::npos);
    EXPECT_NE(xml.find("<t>" + std::string(32767, 'b') + "</t>"), std::string::npos);
    EXPECT_EQ(xml.find(std::string(32768, 'b')), std::string::npos);
    std::string cutChinese;
    for (int i = 0; i < 32767; ++i) cutChinese += "连";
    EXPECT_NE(xml.find("<t>" + cutChinese + "</t>"), std::string::npos);
    EXPECT_EQ(xml.find(cutChinese + "连"), std::string::npos);

    // Nothing cut: zero.
    ListStore small({{"k", 0}});
    small.appendRow({"x"});
    ASSERT_TRUE(writeXlsxWorkbook(small, path, &error, &cut));
    fs::remove(path);
    EXPECT_EQ(cut, 0u);

    // The device that is always full stands for a full disk.
    if (fs::exists("/dev/full")) {
        EXPECT_FALSE(writeXlsxWorkbook(small, "/dev/full", &error));
        EXPECT_EQ(error, "磁盘已满");
    }

    ListStore wide(std::vector<ColumnSpec>(kWorkbookMaxColumns + 1, ColumnSpec{"c", 0}));
    EXPECT_FALSE(writeXlsxWorkbook(wide, path, &error));
    EXPECT_NE(error.find("16384列的上限"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace korvalo::lists
