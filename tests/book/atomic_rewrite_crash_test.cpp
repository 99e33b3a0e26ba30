// Killing the program in the middle of rewriting a big book leaves the old or the new book
// whole, never a torn one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "book/record_store.h"
#include "store_fixture.h"

namespace korvalo {
namespace {

using namespace korvalo::testing;
namespace fs = std::filesystem;

TEST(AtomicRewriteCrash, KilledWritersLeaveWholeBooks) {
    TempFolder temp;
    FixedClock clock;
    RecordStore store{temp.path(), clock};
    ASSERT_TRUE(store.createPlan("p").done());
    ASSERT_TRUE(store.createProductId("p", "1").done());
    const fs::path book = temp.path() / "p" / "1" / U("关键词.txt");
    const fs::path log = temp.path() / "p" / "1" / U("操作日志.txt");

    Text batch;  // one add: 200 keywords
    for (int i = 0; i < 200; ++i) batch += G("连衣裙女夏季新款") + std::to_string(i) + "\r\n";
    Text initial;
    ASSERT_TRUE(store.addKeywords("p", "1", batch).done());  // the log now holds two entries
    initial = readBytes(book);
    const std::string oneAdd = initial;              // every add appends the same bytes
    for (int i = 0; i < 60; ++i) initial += oneAdd;  // about 0.6 MB
    writeBytes(book, initial);
    const std::string logStart = readBytes(log);
    const std::string logEntry = logStart.substr(logStart.find("\r\n", 2));

    std::mt19937 random(12345);
    size_t adds = 0, logEntries = 0;
    for (int round = 0; round < 20; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) store.addKeywords("p", "1", batch);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 120000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        const std::string now = readBytes(book);
        ASSERT_GE(now.size(), initial.size());
        ASSERT_EQ((now.size() - initial.size()) % oneAdd.size(), 0u)
            << "torn book in round " << round;
        ASSERT_EQ(now.compare(0, initial.size(), initial), 0);
        for (size_t at = initial.size(); at < now.size(); at += oneAdd.size())
            ASSERT_EQ(now.compare(at, oneAdd.size(), oneAdd), 0);
        const size_t nowAdds = (now.size() - initial.size()) / oneAdd.size();
        ASSERT_GE(nowAdds, adds);

        const std::string nowLog = readBytes(log);
        ASSERT_EQ((nowLog.size() - logStart.size()) % logEntry.size(), 0u) << "torn log";
        const size_t nowLogEntries = (nowLog.size() - logStart.size()) / logEntry.size();
        // The log entry follows its records: a kill leaves at most one add without its entry.
        const size_t roundAdds = nowAdds - adds, roundEntries = nowLogEntries - logEntries;
        ASSERT_TRUE(roundEntries == roundAdds || roundEntries + 1 == roundAdds);
        adds = nowAdds;
        logEntries = nowLogEntries;
    }
    EXPECT_GT(adds, 0u);  // the writers did get work done between kills

    // The temporary copies the killed writers left go with the next write of each file.
    ASSERT_TRUE(store.addKeywords("p", "1", "last").done());
    for (const auto& entry : fs::directory_iterator(book.parent_path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

}  // namespace
}  // namespace korvalo
