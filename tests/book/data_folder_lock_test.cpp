// The data-folder lock: honoured by other processes and threads, nested within one thread,
// given up after its wait with nothing changed, dropped when its holder is killed; a wait
// leaves nothing behind, and anything but a regular file at the lock's name is refused.
#include "book/data_folder_lock.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <future>
#include <map>
#include <optional>
#include <thread>

#include "book/record_store.h"
#include "book_helper_process.h"
#include "store_fixture.h"
#include "text/text_cuts.h"

namespace korvalo {
namespace {

using namespace korvalo::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

size_t occurrences(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

bool contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// Entries of a /proc folder of this process (threads, open descriptors).
size_t entriesOf(const char* folder) {
    size_t count = 0;
    if (DIR* dir = ::opendir(folder)) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        ::closedir(dir);
    }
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
    const auto start = Clock::now();
    EXPECT_EQ(store.addKeywords("p", "1", "k").outcome, StoreOutcome::Busy);
    EXPECT_GE(Clock::now() - start, 250ms);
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

    // A waiting thread gets the lock once it is let go, long before its wait runs out.
    std::optional<DataFolderLock> held(std::in_place, temp.path());
    auto waiter = std::async(std::launch::async, [&] {
        DataFolderLock lock(temp.path(), 5000ms);
        return lock.held() ? Clock::now() : Clock::time_point{};
    });
    std::this_thread::sleep_for(50ms);
    const auto letGo = Clock::now();
    held.reset();
    const auto taken = waiter.get();
    EXPECT_NE(taken, Clock::time_point{});
    EXPECT_LT(taken - letGo, 250ms);
}

TEST(DataFolderLock, AMissingFolderIsAFailureNotAWait) {
    TempFolder temp;
    const auto start = Clock::now();
    DataFolderLock missing(temp.path() / "missing", 5000ms);
    EXPECT_FALSE(missing.held());
    EXPECT_FALSE(missing.busy());
    EXPECT_FALSE(missing.lockFileFailed());  // the folder is at fault, and the caller names it
    EXPECT_EQ(missing.error(), "文件夹不存在");
    writeBytes(temp.path() / "file", "x");
    DataFolderLock underAFile(temp.path() / "file");
    EXPECT_FALSE(underAFile.held());
    EXPECT_FALSE(underAFile.error().empty());
    EXPECT_LT(Clock::now() - start, 1s);
}

// What stands at ".korvalo.lock": made in `folder`; `kind` is how the refusal names it.
struct Planted {
    const char* what;
    void (*plant)(const fs::path& folder);
    const char* kind;
};

const Planted kPlanted[] = {
    {"a pipe",
     [](const fs::path& f) { ASSERT_EQ(::mkfifo((f / ".korvalo.lock").c_str(), 0644), 0); },
     "管道"},
    {"a folder", [](const fs::path& f) { fs::create_directory(f / ".korvalo.lock"); }, "文件夹"},
    {"a link to a file",
     [](const fs::path& f) {
         writeBytes(f / "elsewhere.txt", "keep");
         fs::create_symlink(f / "elsewhere.txt", f / ".korvalo.lock");
     },
     "链接"},
    {"a link to nowhere",
     [](const fs::path& f) { fs::create_symlink(f / "nowhere", f / ".korvalo.lock"); }, "链接"},
    {"a socket",
     [](const fs::path& f) {
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const std::string name = (f / ".korvalo.lock").string();
         ASSERT_LT(name.size(), sizeof address.sun_path);
         name.copy(address.sun_path, name.size());
         ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(s);
     },
     "套接字"},
};

TEST(DataFolderLock, AnythingButARegularFileAtTheLockNameIsRefusedAndNamed) {
    for (const Planted& planted : kPlanted) {
        SCOPED_TRACE(planted.what);
        TempFolder temp;
        FixedClock clock;
        RecordStore store{temp.path(), clock};
        ASSERT_TRUE(store.createPlan("p").done());
        ASSERT_TRUE(store.createProductId("p", "1").done());
        const std::string log = readBytes(temp.path() / "p" / "1" / U("操作日志.txt"));
        fs::remove(temp.path() / DataFolderLock::kFileName);
        planted.plant(temp.path());

        const auto start = Clock::now();
        DataFolderLock lock(temp.path(), 5000ms);
        EXPECT_FALSE(lock.held());
        EXPECT_FALSE(lock.busy());
        EXPECT_TRUE(lock.lockFileFailed());
        EXPECT_TRUE(contains(lock.error(), "“.korvalo.lock”是一个" + std::string(planted.kind)))
            << lock.error();

        // Every change is refused in the lock file's name, and nothing is changed.
        for (const StoreResult& r :
             {store.addKeywords("p", "1", "k"), store.createPlan("planB"),
              store.addLogNote("p", "1", "n"), store.deleteProductId("p", "1")}) {
            EXPECT_EQ(r.outcome, StoreOutcome::LockFailed);
            EXPECT_EQ(r.file, DataFolderLock::kFileName);
            EXPECT_EQ(r.error, lock.error());
        }
        EXPECT_LT(Clock::now() - start, 1s);  // refused, not waited for
        EXPECT_FALSE(fs::exists(temp.path() / "p" / "1" / U("关键词.txt")));
        EXPECT_FALSE(fs::exists(temp.path() / "planB"));
        EXPECT_EQ(readBytes(temp.path() / "p" / "1" / U("操作日志.txt")), log);
        // A link is never written through.
        EXPECT_FALSE(fs::exists(temp.path() / "nowhere"));
        if (fs::exists(temp.path() / "elsewhere.txt")) {
            EXPECT_EQ(readBytes(temp.path() / "elsewhere.txt"), "keep");
        }
    }
}

// The faults an ordinary user meets, whoever runs the tests: the helper takes the lock as one.
TEST(DataFolderLock, AnOrdinaryUserIsNeverBlockedAndGetsTheTrueReason) {
    const struct {
        const char* what;
        mode_t folderMode;
        void (*plant)(const fs::path& folder);
        std::string answer;
    } cases[] = {
        // Opening a pipe nobody writes to for reading would wait for a writer for ever.
        {"a pipe the user cannot write", 0777,
         [](const fs::path& f) { ASSERT_EQ(::mkfifo((f / ".korvalo.lock").c_str(), 0644), 0); },
         "lock file: 数据目录中的“.korvalo.lock”是一个管道，不是普通文件，无法加锁；"
         "请将它删除或改名后再试"},
        {"a read-only folder without a lock file", 0555, [](const fs::path&) {},
         "lock file: 无法在数据目录中创建“.korvalo.lock”（没有写入权限）"},
        // An existing lock file serves a read-only folder (the writes say their own failure).
        {"a read-only folder with its lock file", 0555,
         [](const fs::path& f) { writeBytes(f / ".korvalo.lock", ""); }, "held"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        c.plant(temp.path());
        fs::permissions(temp.path(), static_cast<fs::perms>(c.folderMode));
        Helper helper({"lock", temp.path().string(), "1000", "unprivileged"});
        ASSERT_TRUE(helper.started());
        EXPECT_EQ(helper.readLine(5s), c.answer);
        EXPECT_EQ(helper.exitCode(), 0);
        fs::permissions(temp.path(), fs::perms::owner_all);
    }
}

TEST(DataFolderLock, TimedOutWaitsLeaveNoThreadOrDescriptorBehind) {
    TempFolder temp;
    Helper holder({"hold", temp.path().string()});
    ASSERT_EQ(holder.readLine(), "held");
    const size_t threads = entriesOf("/proc/self/task");
    const size_t descriptors = entriesOf("/proc/self/fd");
    int busy = 0;
    for (int i = 0; i < 300; ++i) {
        DataFolderLock lock(temp.path(), 2ms);
        busy += lock.busy();
    }
    EXPECT_EQ(busy, 300);
    EXPECT_EQ(entriesOf("/proc/self/task"), threads);
    EXPECT_EQ(entriesOf("/proc/self/fd"), descriptors);
}

// Records what a wait tells its watcher; gives the wait up once it has lasted `giveUpAfter`.
class RecordingWatcher final : public DataFolderLock::WaitWatcher {
  public:
    explicit RecordingWatcher(std::chrono::milliseconds giveUpAfter) : giveUpAfter_(giveUpAfter) {
        DataFolderLock::setWaitWatcher(this);
    }
    ~RecordingWatcher() override { DataFolderLock::setWaitWatcher(nullptr); }
    void waitStarted(std::chrono::milliseconds limit) override {
        events.push_back("started " + std::to_string(limit.count()));
    }
    bool keepWaiting(std::chrono::milliseconds waited) override {
        ++calls;
        lastWaited = waited;
        return waited < giveUpAfter_;
    }
    void waitEnded() override { events.push_back("ended"); }

    std::vector<std::string> events;
    int calls = 0;
    std::chrono::milliseconds lastWaited{0};

  private:
    std::chrono::milliseconds giveUpAfter_;
};

TEST(DataFolderLock, AWatcherFollowsTheWaitAndMayGiveItUp) {
    TempFolder temp;
    {
        // A free lock is no wait.
        RecordingWatcher watcher(1h);
        EXPECT_TRUE(DataFolderLock(temp.path(), 5000ms).held());
        EXPECT_TRUE(watcher.events.empty());
        EXPECT_EQ(watcher.calls, 0);
    }
    Helper holder({"hold", temp.path().string()});
    ASSERT_EQ(holder.readLine(), "held");
    {
        // Given up by the watcher long before the wait would run out.
        RecordingWatcher watcher(200ms);
        const auto start = Clock::now();
        DataFolderLock lock(temp.path(), 5000ms);
        EXPECT_TRUE(lock.busy());
        EXPECT_LT(Clock::now() - start, 1s);
        EXPECT_EQ(watcher.events, (std::vector<std::string>{"started 5000", "ended"}));
        EXPECT_GE(watcher.calls, 5);  // told often enough to keep a window alive
        EXPECT_GE(watcher.lastWaited, 200ms);
    }
    {
        // Taken as soon as the other copy lets go.
        RecordingWatcher watcher(1h);
        auto letGo = std::async(std::launch::async, [&] {
            std::this_thread::sleep_for(300ms);
            holder.closeInput();
            return Clock::now();
        });
        DataFolderLock lock(temp.path(), 5000ms);
        const auto taken = Clock::now();
        EXPECT_TRUE(lock.held());
        EXPECT_LT(taken - letGo.get(), 250ms);
        EXPECT_EQ(watcher.events, (std::vector<std::string>{"started 5000", "ended"}));
    }
}

}  // namespace
}  // namespace korvalo
