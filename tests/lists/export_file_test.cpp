/*
 * Exercises writeFileAtomically and writeListWorkbook in a fresh temporary directory per test. It
 * covers replacing an existing file, reporting failures with Chinese reasons without leaving
 * anything behind, and not writing through links planted at temporary names. It also checks that
 * an xlsx, read back with unzip, holds the list's texts. Most tests count the directory's entries
 * afterwards to show that no temporary file survived.
 */
#include "lists/export_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "lists/list_commands.h"
#include "text/code_page.h"

namespace korvalo::lists {
namespace {

namespace fs = std::filesystem;

// Each test gets a directory named by the run's random seed and its own test name, emptied before
// and removed after, so file counts see only what that test made.
class ExportFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ =
            fs::temp_directory_path() /
            ("korvalo-export-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string readAll(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::vector<fs::path> filesIn() const {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(dir_)) out.push_back(entry.path());
        return out;
    }

    fs::path dir_;
};

TEST_F(ExportFileTest, WritesBytesAndReplacesAtomically) {
    const fs::path target = dir_ / "结果.xls";
    // The longer first content shows that the second write replaces the file rather than
    // overwriting its start; the length is given so that CR, LF and the non-ASCII bytes are
    // compared exactly.
    ASSERT_TRUE(writeFileAtomically(target, "old content that is longer"));
    ASSERT_TRUE(writeFileAtomically(target, std::string("a\tb\t\r\n\xB1\xB1", 8)));
    EXPECT_EQ(readAll(target), std::string("a\tb\t\r\n\xB1\xB1", 8));
    EXPECT_EQ(filesIn().size(), 1u);  // no temporary left behind
}

TEST_F(ExportFileTest, FailureIsReportedAndLeavesTheOldFile) {
    std::string error;
    EXPECT_FALSE(writeFileAtomically(dir_ / "missing" / "x.xls", "text", &error));
    EXPECT_FALSE(error.empty());

    // A directory where the file should go: the rename fails, nothing is half-written.
    fs::create_directories(dir_ / "taken.xls" / "inside");
    EXPECT_FALSE(writeFileAtomically(dir_ / "taken.xls", "text", &error));
    EXPECT_TRUE(fs::is_directory(dir_ / "taken.xls"));
    EXPECT_EQ(filesIn().size(), 1u);  // only taken.xls: no temporary left, "missing" not made
}

#ifndef _WIN32
// The workbook is read back through the unzip command, which the Windows run does not have.
TEST_F(ExportFileTest, ALinkPlantedBesideTheTargetIsNeverWrittenThrough) {
    // Links at every foreseeable temporary name, pointing at a file of someone else's.
    const fs::path victim = dir_ / "victim";
    { std::ofstream(victim) << "precious"; }
    const fs::path target = dir_ / "out.xls";
    // Links named out.xls.part0 to out.xls.part99 all point at victim; if either writer opened one
    // of them, victim would no longer read precious.
    for (int i = 0; i < 100; ++i) {
        fs::path link = target;
        link += ".part" + std::to_string(i);
        fs::create_symlink(victim, link);
    }
    // A single column titled a, 10 wide, with one row, is enough for the workbook writer to run.
    ListStore store({{"a", 10}});
    store.appendRow({"1"});
    ASSERT_TRUE(writeFileAtomically(target, "export text"));
    ASSERT_TRUE(writeListWorkbook(store, dir_ / "out.xlsx"));
    EXPECT_EQ(readAll(victim), "precious");
    EXPECT_EQ(readAll(target), "export text");
    // One victim, 100 links, out.xls and out.xlsx make 103.
    EXPECT_EQ(filesIn().size(), 103u);  // victim, the links, the two exports: nothing else
}

TEST_F(ExportFileTest, FailureReasonsAreChinese) {
    struct Case {
        fs::path target;
        std::string reason;
    } cases[] = {
        {dir_ / "missing" / "x.xls", "文件夹不存在"},
        {dir_ / (std::string(256, 'n') + ".xls"), "文件名太长"},
        {dir_ / "folder.xls", "已有同名的文件夹"},
    };
    fs::create_directories(dir_ / "folder.xls" / "inside");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::string error;
        EXPECT_FALSE(writeFileAtomically(c.target, "text", &error));
        EXPECT_EQ(error, c.reason);
        error.clear();
        fs::path workbook = c.target;
        workbook += "x";
        // The workbook path adds an x to each target; folder.xlsx is not a directory, so that case
        // would succeed and is left out.
        if (c.reason != "已有同名的文件夹") {
            EXPECT_FALSE(writeListWorkbook(ListStore({{"a", 1}}), workbook, &error));
            EXPECT_EQ(error, c.reason);
        }
    }
    EXPECT_EQ(filesIn().size(), 1u);  // no temporary left behind
}

// The sheet XML as a grid of cell texts: inline strings or number values, by cell reference.
std::map<std::string, std::string> sheetCells(const std::string& xml) {
    std::map<std::string, std::string> cells;
    // Cells with no text or value, such as the empty keyword in B4, get no entry; text is
    // preferred over a value, and entities stay escaped.
    const std::regex cell(R"re(<c r="([A-Z]+[0-9]+)"[^>]*?(?:/>|>(.*?)</c>))re");
    const std::regex text(R"re(<t[^>]*>(.*?)</t>)re");
    const std::regex value(R"re(<v>(.*?)</v>)re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), cell); it != std::sregex_iterator();
         ++it) {
        const std::string body = (*it)[2];
        std::smatch m;
        if (std::regex_search(body, m, text) || std::regex_search(body, m, value))
            cells[(*it)[1]] = m[1];
    }
    return cells;
}

TEST_F(ExportFileTest, WorkbookOpensBackWithTheListsTexts) {
    ListStore store(
        {{utf8ToGbk("编号"), 50}, {utf8ToGbk("关键词"), 0}, {utf8ToGbk("点击率↓"), 100}});
    store.appendRow({"1", utf8ToGbk("连衣裙"), "2.35%"});
    store.appendRow({"2", "a<b&c", "0.5"});
    store.appendRow({"007", "", "-"});
    const fs::path target = dir_ / "结果.xlsx";
    std::string error;
    ASSERT_TRUE(writeListWorkbook(store, target, &error)) << error;
    EXPECT_EQ(filesIn().size(), 1u);

    // unzip -p prints the sheet's XML to the pipe; the path is single-quoted for the shell.
    const std::string command = "unzip -p '" + target.string() + "' xl/worksheets/sheet1.xml";
    std::string xml;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) xml.append(buffer, n);
        pclose(pipe);
    }
    ASSERT_FALSE(xml.empty());
    const std::map<std::string, std::string> expected = {
        {"A1", "编号"},   {"B1", "关键词"}, {"C1", "点击率↓"}, {"A2", "1"},
        {"B2", "连衣裙"}, {"C2", "2.35%"},  {"A3", "2"},       {"B3", "a&lt;b&amp;c"},
        {"C3", "0.5"},    {"A4", "007"},    {"C4", "-"},
    };
    // a<b&c must appear escaped in the XML, as a&lt;b&amp;c.
    EXPECT_EQ(sheetCells(xml), expected);
    // Plain numbers become number cells; "007" and "2.35%" stay text.
    EXPECT_TRUE(std::regex_search(xml, std::regex(R"(<c r="A2"[^>]*><v>1</v>)")));
    EXPECT_TRUE(std::regex_search(xml, std::regex(R"(<c r="A4"[^>]*t="inlineStr")")));
}
#endif

}  // namespace
}  // namespace korvalo::lists
