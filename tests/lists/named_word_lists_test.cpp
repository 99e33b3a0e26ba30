// Named word lists: every name the check lets through can be saved and loaded again (the
// longest ones included), and files other editors saved in UTF-8 or UTF-16 load as the words
// they hold, not as mojibake or cut at the first zero byte.
#include "lists/named_word_lists.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "text/code_page.h"

namespace korvalo::testing {
namespace {

namespace fs = std::filesystem;

class NamedWordListsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("korvalo-wordlists-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    void plant(const char* utf8Name, const std::string& bytes) {
        fs::create_directories(wordListFolder(root));
        const std::string file = std::string(utf8Name) + ".txt";
        std::ofstream out(wordListFolder(root) / fs::path(std::u8string(file.begin(), file.end())),
                          std::ios::binary);
        out << bytes;
    }

    fs::path root;
};

// Around the limit, a name either fails the check as too long or is saved and loaded whole:
// never passes the check and then fails to save.
TEST_F(NamedWordListsTest, EveryNameThatPassesIsSavable) {
    const Text words = utf8ToGbk("品牌\r\n竞品词");
    const std::size_t most = maxWordListNameUnits();
    bool anySaved = false, anyRefused = false;
    for (int chars = 60; chars <= 90; ++chars) {
        std::string utf8;
        for (int i = 0; i < chars; ++i) utf8 += "词";
        const Text name = utf8ToGbk(utf8);
        const WordListResult saved = saveWordList(root, name, words);
        if (saved.outcome == WordListOutcome::BadName) {
            EXPECT_EQ(saved.nameProblem, NameProblem::TooLong) << chars;
            EXPECT_GT(utf8.size(), most) << chars;
            anyRefused = true;
            continue;
        }
        ASSERT_TRUE(saved.done()) << chars << " " << saved.error;
        EXPECT_LE(utf8.size(), most) << chars;
        const WordListResult loaded = loadWordList(root, name);
        ASSERT_TRUE(loaded.done()) << chars;
        EXPECT_EQ(loaded.words, words);
        anySaved = true;
    }
    EXPECT_TRUE(anySaved);
    EXPECT_TRUE(anyRefused);
}

TEST_F(NamedWordListsTest, FilesOfOtherEditorsLoadInTheirEncoding) {
    const std::string utf8 = "品牌\r\nABC鞋\r\n竞品词";
    const Text gbk = utf8ToGbk(utf8);
    std::string le = "\xFF\xFE", be = "\xFE\xFF", bareLe;
    const Bytes units = gbkToUtf16(gbk);  // LE, one zero unit at the end
    bareLe = units.substr(0, units.size() - 2);
    le += bareLe;
    for (std::size_t i = 0; i + 1 < bareLe.size(); i += 2) {
        be += bareLe[i + 1];
        be += bareLe[i];
    }
    const std::pair<const char*, std::string> files[] = {
        {"gbk", gbk},    {"utf8bom", "\xEF\xBB\xBF" + utf8},
        {"utf8", utf8},  {"utf16le", le},
        {"utf16be", be}, {"utf16bare", bareLe},
    };
    for (const auto& [name, bytes] : files) {
        plant(name, bytes);
        const WordListResult loaded = loadWordList(root, name);
        ASSERT_TRUE(loaded.done()) << name;
        EXPECT_EQ(gbkToUtf8(loaded.words), utf8) << name;
    }
    // Plain ASCII stays as it is.
    EXPECT_EQ(wordListTextOfBytes("abc\r\ndef"), "abc\r\ndef");
}

}  // namespace
}  // namespace korvalo::testing
