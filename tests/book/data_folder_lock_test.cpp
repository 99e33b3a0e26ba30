// The data-folder lock: honoured by other processes and threads, nested within one thread,
// given up after its wait with nothing changed, dropped when its holder is killed.
#include "book/data_folder_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <map>
#include <optional>
#include <thread>

#include "book/record_store.h"
#include "store_fixture.h"
#include "text/text_cuts.h"

extern char** environ;

namespace korvalo {
namespace {

using namespace korvalo::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A run of the helper program, a second copy of the book code in its own process.
class Helper {
  public:
    explicit Helper(std::vector<std::string> args) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
        args.insert(args.begin(), KORVALO_BOOK_HELPER);
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~Helper() {
        closeInput();
        if (stdout_ >= 0) ::close(stdout_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            exitCode();
        }
    }
    bool started() const { return pid_ > 0; }
    std::string readLine() {
        std::string line;
        char c;
        while (::read(stdout_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    void closeInput() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }
    void kill() { ::kill(pid_, SIGKILL); }
    // The exit code, or -1 when the helper was killed.
    int exitCode() {
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) {
            pid_ = -1;
            exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return exit_;
    }

  private:
    pid_t pid_ = -1;
    int stdin_ = -1, stdout_ = -1;
    int exit_ = -1;
};

size_t occurrences(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

TEST(DataFolderLock, TwoCopiesAddingAtOnceLoseNothing) {
    TempFolder temp;
    FixedClock clock;
    RecordStore store{temp.path(), clock};
    ASSERT_TRUE(store.createPlan("p").done());
    ASSERT_TRUE(store.createProductId("p", "1").done());

    Helper first({"add", temp.path().string(), "p", "1", "first", "300"});
    Helper second({"add", temp.path().string(), "p", "1", "second", "300"});
    ASSERT_TRUE(first.started() && second.started());
    EXPECT_EQ(first.exitCode(), 0);  // every add said done, and was
    EXPECT_EQ(second.exitCode(), 0);

    std::map<std::string, int> records;
    const std::string book = readBytes(temp.path() / "p" / "1" / U("关键词.txt"));
    for (const Text& line : splitLines(book))
        if (!line.empty()) ++records[line];
    EXPECT_EQ(records.size(), 600u);
    for (const char* prefix : {"first", "second"})
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ(records[prefix + std::to_string(i) + "------" + G("正常")], 1) << prefix << i;
    const std::string log = readBytes(temp.path() / "p" / "1" / U("操作日志.txt"));
    EXPECT_EQ(occurrences(log, G("关键词添加成功")), 600u);
}

TEST(DataFolderLock, AChangeWaitsForAnotherCopyThenGivesUpChangingNothing) {
    TempFolder temp;
    FixedClock clock;
    RecordStore setup{temp.path(), clock};
    ASSERT_TRUE(setup.createPlan("p").done());
    ASSERT_TRUE(setup.createProductId("p", "1").done());
    const fs::path book = temp.path() / "p" / "1" / U("关键词.txt");
    const std::string log = readBytes(temp.path() / "p" / "1" / U("操作日志.txt"));

    Helper holder({"hold", temp.path().string()});
    ASSERT_EQ(holder.readLine(), "held");
    RecordStore store{temp.path(), clock, 300ms};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(store.addKeywords("p", "1", "k").outcome, StoreOutcome::Busy);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
    EXPECT_EQ(store.deleteKeywords("p", "1", "k").outcome, StoreOutcome::Busy);
    EXPECT_EQ(store.addLogNote("p", "1", "n").outcome, StoreOutcome::Busy);
    EXPECT_EQ(store.createPlan("q").outcome, StoreOutcome::Busy);
    EXPECT_EQ(store.deletePlan("p").outcome, StoreOutcome::Busy);
    EXPECT_FALSE(fs::exists(book));
    EXPECT_FALSE(fs::exists(temp.path() / "q"));
    EXPECT_TRUE(fs::exists(temp.path() / "p" / "1"));
    EXPECT_EQ(readBytes(temp.path() / "p" / "1" / U("操作日志.txt")), log);
    // Reading needs no lock.
    EXPECT_TRUE(store.view("p", "1", BookView::Log).result.done());

    // A holder that is killed leaves the folder free.
    holder.kill();
    EXPECT_EQ(holder.exitCode(), -1);
    EXPECT_TRUE(store.addKeywords("p", "1", "k").done());
    EXPECT_EQ(readBytes(book), "\r\nk------" + G("正常"));
}

TEST(DataFolderLock, NestsWithinAThreadAndExcludesOtherThreads) {
    TempFolder temp;
    auto holdFromAnotherThread = [&](std::chrono::milliseconds wait) {
        return std::async(std::launch::async,
                          [&, wait] {
                              DataFolderLock lock(temp.path(), wait);
                              return lock.held();
                          })
            .get();
    };
    {
        DataFolderLock outer(temp.path());
        ASSERT_TRUE(outer.held());
        {
            // The same folder spelled another way is the same lock.
            DataFolderLock inner(temp.path() / "." / "", 0ms);
            EXPECT_TRUE(inner.held());
            EXPECT_FALSE(holdFromAnotherThread(50ms));
        }
        EXPECT_FALSE(holdFromAnotherThread(50ms));  // the outer hold still stands
    }
    EXPECT_TRUE(holdFromAnotherThread(0ms));

    // A waiting thread gets the lock as soon as it is let go.
    std::optional<DataFolderLock> held(std::in_place, temp.path());
    auto waiter = std::async(std::launch::async, [&] {
        DataFolderLock lock(temp.path(), 5000ms);
        return lock.held();
    });
    std::this_thread::sleep_for(50ms);
    held.reset();
    EXPECT_TRUE(waiter.get());
}

TEST(DataFolderLock, AFolderThatCannotHoldTheLockFileIsAFailureNotAWait) {
    TempFolder temp;
    DataFolderLock missing(temp.path() / "missing", 5000ms);
    EXPECT_FALSE(missing.held());
    EXPECT_FALSE(missing.busy());
    EXPECT_EQ(missing.error(), "文件夹不存在");
    writeBytes(temp.path() / "file", "x");
    DataFolderLock underAFile(temp.path() / "file");
    EXPECT_FALSE(underAFile.held());
    EXPECT_FALSE(underAFile.error().empty());
}

}  // namespace
}  // namespace korvalo
