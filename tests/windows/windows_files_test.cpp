// The book's files through the Win32 calls: names as UTF-16, and rewrites that another program
// gets in the way of.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "book/atomic_file.h"
#include "book/data_folder_lock.h"
#include "book/record_store.h"
#include "book/store_fixture.h"

namespace korvalo::testing {
namespace {

namespace fs = std::filesystem;

// The names in a folder as the system lists them, without going through std::filesystem.
std::vector<std::wstring> wideNamesIn(const fs::path& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

TEST(WindowsFiles, ChineseNamesReachTheSystemAsUtf16) {
    TempFolder temp;
    FixedClock clock;
    RecordStore store(temp.path(), clock);
    // 誠 is D5 5C in GBK: its second byte is the value of "\" and must not split the name.
    ASSERT_TRUE(store.createPlan(G("誠信女装")).done());
    ASSERT_TRUE(store.createProductId(G("誠信女装"), G("宝贝１")).done());
    ASSERT_TRUE(store.addKeywords(G("誠信女装"), G("宝贝１"), G("连衣裙")).done());

    std::vector<std::wstring> top = wideNamesIn(temp.path());
    std::erase(top, L".korvalo.lock");  // the data-folder lock lives beside the plans
    EXPECT_EQ(top, std::vector<std::wstring>{L"誠信女装"});
    const fs::path product = temp.path() / L"誠信女装" / L"宝贝１";
    std::vector<std::wstring> files = wideNamesIn(product);
    std::sort(files.begin(), files.end());
    std::vector<std::wstring> expected = {L"关键词.txt", L"操作日志.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
    EXPECT_NE(readBytes(product / L"关键词.txt").find(G("连衣裙")), std::string::npos);
    EXPECT_EQ(store.plans(), std::vector<Text>{G("誠信女装")});
    EXPECT_EQ(store.productIds(G("誠信女装")), std::vector<Text>{G("宝贝１")});
}

TEST(WindowsFiles, FoldersGbkCannotNameAreNotListed) {
    TempFolder temp;
    // Made by another program: a Korean name and an emoji have no GBK form, so the store could
    // not address them again; a user-defined GBK character (private use) round-trips.
    for (const wchar_t* name : {L"计划", L"한국", L"计划\U0001F600", L"造字\uE000"})
        ASSERT_TRUE(CreateDirectoryW((temp.path() / name).c_str(), nullptr)) << name;
    FixedClock clock;
    RecordStore store(temp.path(), clock);
    const std::vector<Text> plans = store.plans();
    std::vector<Text> expected = {G("计划"), G("造字") + "\xAA\xA1"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(plans, expected);
    // Each listed name leads back to its folder.
    for (const Text& plan : plans) EXPECT_TRUE(fs::is_directory(temp.path() / pathComponent(plan)));
}

TEST(WindowsFiles, ABookHeldOpenByAnotherProgramIsKeptAndTheFailureReported) {
    TempFolder temp;
    const fs::path book = temp.path() / L"关键词.txt";
    ASSERT_TRUE(writeWholeFileAtomically(book, "old"));
    // Another program has the file open and shares neither writing nor deleting.
    HANDLE other = CreateFileW(book.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    std::string error;
    EXPECT_FALSE(writeWholeFileAtomically(book, "new", &error));
    EXPECT_FALSE(error.empty());
    CloseHandle(other);
    EXPECT_EQ(readBytes(book), "old");
    EXPECT_EQ(wideNamesIn(temp.path()), std::vector<std::wstring>{L"关键词.txt"});  // no temporary

    // Once the other program lets go, the rewrite goes through.
    EXPECT_TRUE(writeWholeFileAtomically(book, "new", &error)) << error;
    EXPECT_EQ(readBytes(book), "new");
}

// Counts the calls a wait makes to its watcher; gives up once told to.
class CountingWatcher final : public DataFolderLock::WaitWatcher {
  public:
    CountingWatcher() { DataFolderLock::setWaitWatcher(this); }
    ~CountingWatcher() override { DataFolderLock::setWaitWatcher(nullptr); }
    void waitStarted(std::chrono::milliseconds) override { ++started; }
    bool keepWaiting(std::chrono::milliseconds) override {
        ++calls;
        return !giveUp;
    }
    void waitEnded() override { ++ended; }
    int started = 0, calls = 0, ended = 0;
    bool giveUp = false;
};

TEST(WindowsFiles, TheDataFolderLockWaitsInSlicesAndRefusesAFolderAtItsName) {
    using namespace std::chrono_literals;
    TempFolder temp;
    std::optional<DataFolderLock> holder(std::in_place, temp.path());
    ASSERT_TRUE(holder->held());
    const auto lockFromAnotherThread = [&](std::chrono::milliseconds wait) {
        return std::async(std::launch::async, [&temp, wait] {
            DataFolderLock lock(temp.path(), wait);
            return lock.held() ? 1 : lock.busy() ? 2 : 3;
        });
    };
    {
        CountingWatcher watcher;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(lockFromAnotherThread(300ms).get(), 2);  // busy after its wait
        EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
        EXPECT_EQ(watcher.started, 1);
        EXPECT_EQ(watcher.ended, 1);
        EXPECT_GE(watcher.calls, 5);
        // Given up by its watcher long before the wait runs out.
        watcher.giveUp = true;
        const auto givenUp = std::chrono::steady_clock::now();
        EXPECT_EQ(lockFromAnotherThread(5000ms).get(), 2);
        EXPECT_LT(std::chrono::steady_clock::now() - givenUp, 1s);
    }
    // Taken once the holder lets go.
    auto waiter = lockFromAnotherThread(5000ms);
    std::this_thread::sleep_for(100ms);
    holder.reset();
    EXPECT_EQ(waiter.get(), 1);

    // A folder at the lock's name is refused, and named.
    TempFolder other;
    ASSERT_TRUE(CreateDirectoryW((other.path() / L".korvalo.lock").c_str(), nullptr));
    FixedClock clock;
    RecordStore store(other.path(), clock);
    const StoreResult r = store.createPlan(G("计划"));
    EXPECT_EQ(r.outcome, StoreOutcome::LockFailed);
    EXPECT_NE(r.error.find("“.korvalo.lock”是一个文件夹"), std::string::npos) << r.error;
    EXPECT_FALSE(fs::exists(other.path() / L"计划"));
}

}  // namespace
}  // namespace korvalo::testing
