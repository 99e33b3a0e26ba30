// Only Chinese reaches the seller when the history's database fails: its own English words
// become a reason they can read, for a planted file and for every message the store may pass.
#include "history/history_error_words.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "history/history_service.h"
#include "history/sqlite_history_store.h"
#include "text/code_page.h"

namespace korvalo::testing {
using namespace history;
namespace {

namespace fs = std::filesystem;

bool holdsLatinWord(const std::string& text, const std::string& except = {}) {
    std::string rest = text;
    if (!except.empty())
        for (std::size_t at; (at = rest.find(except)) != std::string::npos;)
            rest.erase(at, except.size());
    for (std::size_t i = 0; i + 1 < rest.size(); ++i)
        if (std::isalpha(static_cast<unsigned char>(rest[i])) &&
            std::isalpha(static_cast<unsigned char>(rest[i + 1])))
            return true;
    return false;
}

TEST(HistoryErrorWords, TheDatabasesWordsBecomeAReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"file is not a database", "历史数据文件已损坏"},
        {"database disk image is malformed", "历史数据文件已损坏"},
        {"database or disk is full", "磁盘已满"},
        {"database is locked", "历史数据文件正被另一个程序占用"},
        {"attempt to write a readonly database", "历史数据文件是只读的"},
        {"unable to open database file", "无法打开历史数据文件"},
        {"disk I/O error", "磁盘读写出错"},
        {"no such table: runs", "历史数据文件不完整"},
        {"something new in a later version", "历史数据库出错"},
        {"", "历史数据库出错"},
    };
    for (const auto& [words, reason] : cases)
        EXPECT_EQ(databaseReasonInChinese(words), reason) << words;
}

// Each failure the user can be told carries no English word, whatever the store passed on.
TEST(HistoryErrorWords, MessagesHoldNoEnglish) {
    for (const HistoryError error :
         {HistoryError::CannotOpen, HistoryError::Damaged, HistoryError::DiskFull,
          HistoryError::Busy, HistoryError::Failed}) {
        for (const char* detail :
             {"file is not a database", "database or disk is full", "weird failure"}) {
            const std::string message = gbkToUtf8(historyMessage({error, detail}));
            EXPECT_FALSE(holdsLatinWord(message, "history.sqlite3")) << message;
        }
    }
}

// A file another program left in place of the history: the one message is Chinese.
TEST(HistoryErrorWords, APlantedFileIsToldAsDamagedInChinese) {
    const fs::path folder =
        fs::temp_directory_path() / ("korvalo-words-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    {
        std::ofstream junk(folder / kHistoryFileName, std::ios::binary);
        junk << std::string(8192, 'x');
    }
    std::vector<std::string> messages;
    {
        HistoryService service(folder, true,
                               [&](const Text& m) { messages.push_back(gbkToUtf8(m)); });
        EXPECT_EQ(service.store(), nullptr);
    }
    fs::remove_all(folder);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("已损坏"), std::string::npos);
    EXPECT_FALSE(holdsLatinWord(messages[0], "history.sqlite3")) << messages[0];
}

}  // namespace
}  // namespace korvalo::testing
