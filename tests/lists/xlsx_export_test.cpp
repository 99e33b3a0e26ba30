// The workbook writer: which cells become numbers, and texts that XML or Excel would read
// differently unless written with care. The package is checked with unzip, as a reader would.
#include "lists/xlsx_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "book/store_fixture.h"
#include "lists/workbook_sample.h"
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

std::size_t countOf(const std::string& text, std::string_view what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST(XlsxExport, NumberCellsAreTextsThatReadBackAsTheSameNumber) {
    for (const testing::NumberCellCase& c : testing::kNumberCellCases) {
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
    const ListStore store = testing::workbookSample();
    const korvalo::testing::FixedClock clock;  // 2016-2-10 19:36:39
    std::string error;
    ASSERT_TRUE(writeXlsxWorkbook(store, path, clock, &error)) << error;

    int status = -1;
    commandOutput("unzip -tq '" + path.string() + "'", &status);
    EXPECT_EQ(status, 0);
    // Every member carries the clock's time (in the zip format's two-second steps).
    const std::string members = commandOutput("unzip -ZT '" + path.string() + "'");
    EXPECT_EQ(countOf(members, "20160210.193638"), 6u) << members;
    const std::string xml =
        commandOutput("unzip -p '" + path.string() + "' xl/worksheets/sheet1.xml");
    fs::remove(path);
    ASSERT_FALSE(xml.empty());
    for (const testing::SheetFragment& f : testing::kWorkbookSampleSheet)
        EXPECT_EQ(xml.find(f.xml) != std::string::npos, f.present) << f.xml;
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
