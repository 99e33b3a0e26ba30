// The workbook writer on Windows: the export's own path (a temporary file made beside the
// target, reopened by name, renamed over it) with Chinese folder and file names, and the sample
// workbook that the Linux side then reads back (workbook_read_back).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "book/store_fixture.h"
#include "lists/export_file.h"
#include "lists/workbook_sample.h"
#include "lists/xlsx_export.h"

namespace korvalo::lists {
namespace {

namespace fs = std::filesystem;
using korvalo::testing::entriesIn;
using korvalo::testing::readBytes;
using korvalo::testing::TempFolder;
using korvalo::testing::U;
using korvalo::testing::writeBytes;

// A zip file as a reader finds it: a local header first, the end of the central directory last.
bool looksLikeZip(const std::string& bytes) {
    return bytes.size() > 22 && bytes.compare(0, 4, "PK\x03\x04") == 0 &&
           bytes.compare(bytes.size() - 22, 4, "PK\x05\x06") == 0;
}

TEST(WindowsWorkbook, NumberCellsAreChosenAsOnLinux) {
    for (const testing::NumberCellCase& c : testing::kNumberCellCases) {
        double value = 0;
        EXPECT_EQ(isPlainNumberCell(c.text, value), c.number) << c.text;
    }
}

TEST(WindowsWorkbook, ExportReplacesAChineseNamedFile) {
    TempFolder temp;
    const fs::path folder = temp.path() / U("导出 表格");
    fs::create_directory(folder);
    const fs::path target = folder / U("连衣裙 关键词.xlsx");
    writeBytes(target, "the older export");

    std::string error;
    ASSERT_TRUE(writeListWorkbook(testing::workbookSample(), target, &error)) << error;
    EXPECT_TRUE(looksLikeZip(readBytes(target)));
    // The temporary file became the target: nothing else is left beside it.
    EXPECT_EQ(entriesIn(folder), std::vector<fs::path>{target.filename()});
}

TEST(WindowsWorkbook, AFolderThatIsNotThereIsAFailureWithAReason) {
    TempFolder temp;
    const fs::path target = temp.path() / U("没有的文件夹") / U("表格.xlsx");
    std::string error;
    EXPECT_FALSE(writeListWorkbook(testing::workbookSample(), target, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

// Written with a fixed clock into KORVALO_WORKBOOK_FOLDER, under a Chinese name: the Linux side
// compares it byte for byte with the workbook its own build writes and reads it as a reader
// would.
TEST(WindowsWorkbook, WritesTheSampleForTheLinuxSide) {
    const fs::path folder = fs::path(KORVALO_WORKBOOK_FOLDER);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    ASSERT_TRUE(fs::create_directories(folder));
    const korvalo::testing::FixedClock clock;
    std::string error;
    ASSERT_TRUE(
        writeXlsxWorkbook(testing::workbookSample(), folder / U("样本 表格.xlsx"), clock, &error))
        << error;
    EXPECT_TRUE(looksLikeZip(readBytes(folder / U("样本 表格.xlsx"))));
}

}  // namespace
}  // namespace korvalo::lists
