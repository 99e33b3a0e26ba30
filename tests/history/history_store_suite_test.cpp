// The store suite: what every database behind the history's one interface must do, run as one
// table of cases against each back end, plus the SQLite file's own faults found from outside
// (a planted damaged page, the file size after deletes).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "history/history_service.h"
#include "history/run_origin.h"
#include "history/sqlite_history_store.h"
#include "history/store_run_queue.h"
#include "history_test_runs.h"
#include "same_run.h"
#include "store_backends.h"

namespace korvalo::history {
namespace {

namespace fs = std::filesystem;
using State = QueuedKeywordState;

Text gbk(const char* utf8) {
    return utf8ToGbk(utf8);
}

// A process number that no process has any more.
long long deadProcessId() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

using testing::expectSameRun;
using testing::runOf;

class StoreSuite : public ::testing::TestWithParam<testing::StoreBackend> {
  protected:
    void SetUp() override {
        base = GetParam().make();
        ASSERT_NE(base, nullptr) << GetParam().name << ": "
                                 << testing::backendMissing(GetParam().name);
    }
    // Another copy of the program on the same database: its own connection.
    std::unique_ptr<HistoryStore> copy() { return base->open(); }
    // The queue as a copy of the program sees it.
    std::unique_ptr<StoreRunQueue> queueOf(HistoryStore& store, QueueHolder holder,
                                           std::vector<HistoryStatus>* failures = nullptr) {
        return std::make_unique<StoreRunQueue>([&store] { return &store; }, std::move(holder),
                                               [failures](const HistoryStatus& s, bool) {
                                                   if (failures) failures->push_back(s);
                                               });
    }
    static QueueHolder liveHolder() { return {newRunId(), thisMachine(), thisProcessId()}; }
    RunId save(HistoryStore& store, const SavedRun& run) {
        RunId id = 0;
        const HistoryStatus status = store.saveRun(run, &id);
        EXPECT_TRUE(status.ok()) << status.detail;
        return id;
    }

    std::unique_ptr<testing::StoreDatabase> base;
};

TEST_P(StoreSuite, GbkRowsComeBackByteForByteAfterReopening) {
    // Cells as the lists hold them: GBK words, the euro byte, the user-defined area, full-width
    // and trailing blanks, empty cells, a cell with a tab and line breaks, figures with "%".
    std::vector<std::vector<Text>> rows = {
        {"1", gbk("连衣裙 夏季"), "12345", "0.35", "1.2%", "3.4%", "0.87", "77"},
        {"2", Text("\x80\xAA\xA1\xFE\x50 ", 6), "", "-", gbk("　全角　"), "a\tb\r\nc", "", ""},
        {"3", gbk("男装"), "0", "0", "0.0%", "0.0%", "0", ""},
    };
    SavedRun run = runOf(HistoryJob::Related, "2016-03-10 09:30:00", rows);
    run.info.keywords = {gbk("连衣裙"), Text("\x80", 1), ""};
    run.info.ending = RunEnding::LoginExpired;
    run.info.mergeMode = true;
    RunId id = 0;
    {
        auto store = copy();
        id = save(*store, run);
    }
    auto again = copy();
    HistoryStore& reopened = *again;
    const std::optional<SavedRun> back = reopened.openRun(id);
    ASSERT_TRUE(back);
    expectSameRun(run, *back);
    EXPECT_FALSE(reopened.openRun(id + 1));
}

TEST_P(StoreSuite, SeriesFollowsOneKeywordThroughRunsOfItsJob) {
    auto opened = copy();
    HistoryStore& store = *opened;
    const Text word = gbk("连衣裙");
    const auto batchRow = [&](const Text& keyword, const char* impression) {
        std::vector<Text> row(30, "0");
        row[0] = "1";
        row[1] = keyword;
        row[3] = impression;
        return row;
    };
    const RunId later = save(store, runOf(HistoryJob::Batch, "2016-03-12 08:00:00",
                                          {batchRow(gbk("别的"), "5"), batchRow(word, "300"),
                                           batchRow(word, "999")}));  // listed twice: first
    const RunId earlier =
        save(store, runOf(HistoryJob::Batch, "2016-03-10 08:00:00", {batchRow(word, "100")}));
    save(store, runOf(HistoryJob::Batch, "2016-03-11 08:00:00", {batchRow(gbk("别的"), "7")}));
    const RunId noNumber =
        save(store, runOf(HistoryJob::Batch, "2016-03-13 08:00:00", {batchRow(word, "-")}));
    // Same keyword in a related run: not part of the batch series.
    save(store, runOf(HistoryJob::Related, "2016-03-11 09:00:00",
                      {{"1", word, "50", "1", "1", "1", "1", "1"}}));

    const std::vector<SeriesPoint> points = store.keywordSeries(HistoryJob::Batch, word, 3);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].runId, earlier);
    EXPECT_EQ(points[0].value, 100);
    EXPECT_EQ(points[1].runId, later);
    EXPECT_EQ(points[1].value, 300);
    EXPECT_EQ(points[1].shown, "300");
    EXPECT_EQ(points[2].runId, noNumber);
    EXPECT_FALSE(points[2].value);
    EXPECT_EQ(points[2].shown, "-");
    // Columns outside the job's figures give nothing.
    EXPECT_TRUE(store.keywordSeries(HistoryJob::Batch, word, 1).empty());
    EXPECT_TRUE(store.keywordSeries(HistoryJob::Related, word, 8).empty());

    // Regional rows are found by the keyword cell and carry their province.
    save(store, runOf(HistoryJob::Regional, "2016-03-10 10:00:00",
                      {{"1", gbk("浙江"), "10", "2", "1.5%", "0.5%", "0.9", word},
                       {"2", gbk("广东"), "20", "4", "2.5%", "0.5%", "1.1", word}}));
    const std::vector<SeriesPoint> provinces = store.keywordSeries(HistoryJob::Regional, word, 4);
    ASSERT_EQ(provinces.size(), 2u);
    EXPECT_EQ(provinces[0].place, gbk("浙江"));
    EXPECT_EQ(provinces[0].value, 1.5);
    EXPECT_EQ(provinces[1].place, gbk("广东"));
    EXPECT_EQ(provinces[1].shown, "2.5%");
}

TEST_P(StoreSuite, ComparingTwoRunsPairsKeysAndNamesNewAndGoneWords) {
    auto opened = copy();
    HistoryStore& store = *opened;
    const auto row = [](const char* word, const char* price) {
        return std::vector<Text>{"", gbk(word), "1", "1", "1", "1", price, "1"};
    };
    const RunId older = save(store, runOf(HistoryJob::Related, "2016-03-01 09:00:00",
                                          {row("甲", "1.5"), row("乙", "2"), row("丙", "0.5")}));
    const RunId newer =
        save(store, runOf(HistoryJob::Related, "2016-03-08 09:00:00",
                          {row("丁", "3"), row("乙", "2.5"), row("甲", "1.2"), row("甲", "9")}));
    const RunComparison c = store.compareRuns(older, newer, 6);
    ASSERT_EQ(c.rows.size(), 2u);
    EXPECT_EQ(c.rows[0].keyword, gbk("乙"));
    EXPECT_EQ(c.rows[0].oldValue, 2);
    EXPECT_EQ(c.rows[0].newValue, 2.5);
    EXPECT_EQ(c.rows[1].keyword, gbk("甲"));
    EXPECT_EQ(c.rows[1].oldShown, "1.5");
    EXPECT_EQ(c.rows[1].newShown, "1.2");
    ASSERT_EQ(c.added.size(), 1u);
    EXPECT_EQ(c.added[0].keyword, gbk("丁"));
    ASSERT_EQ(c.gone.size(), 1u);
    EXPECT_EQ(c.gone[0].keyword, gbk("丙"));

    // Regional rows pair by keyword and province.
    const auto province = [](const char* name, const char* clicks) {
        return std::vector<Text>{"", gbk(name), "1", clicks, "1%", "1%", "1", gbk("甲")};
    };
    const RunId r1 = save(store, runOf(HistoryJob::Regional, "2016-03-01 09:00:00",
                                       {province("浙江", "5"), province("广东", "6")}));
    const RunId r2 = save(store, runOf(HistoryJob::Regional, "2016-03-02 09:00:00",
                                       {province("广东", "8"), province("浙江", "4")}));
    const RunComparison regional = store.compareRuns(r1, r2, 3);
    ASSERT_EQ(regional.rows.size(), 2u);
    EXPECT_EQ(regional.rows[0].place, gbk("广东"));
    EXPECT_EQ(regional.rows[0].oldValue, 6);
    EXPECT_EQ(regional.rows[0].newValue, 8);
    EXPECT_TRUE(regional.added.empty() && regional.gone.empty());

    // Runs of different jobs are not compared.
    const RunComparison mixed = store.compareRuns(older, r2, 3);
    EXPECT_TRUE(mixed.rows.empty() && mixed.added.empty() && mixed.gone.empty());
    EXPECT_FALSE(store.lastStatus().ok());
}

TEST_P(StoreSuite, RunListFiltersByJobAndKeywordAndDeleteTakesTheRows) {
    auto opened = copy();
    HistoryStore& store = *opened;
    SavedRun a = runOf(HistoryJob::Batch, "2016-03-01 09:00:00",
                       {{"1", gbk("羽绒服"), "1"}, {"2", gbk("棉衣"), "2"}});
    a.info.keywords = {gbk("羽绒服"), gbk("棉衣")};
    SavedRun b = runOf(HistoryJob::Related, "2016-03-02 09:00:00", {{"1", gbk("长款羽绒服")}});
    b.info.keywords = {gbk("冬装")};
    SavedRun c = runOf(HistoryJob::Batch, "2016-03-03 09:00:00", {{"1", gbk("毛衣")}});
    c.info.keywords = {gbk("毛衣")};
    const RunId ia = save(store, a), ib = save(store, b), ic = save(store, c);

    const auto ids = [&](const RunFilter& f) {
        std::vector<RunId> out;
        for (const RunInfo& info : store.listRuns(f)) out.push_back(info.id);
        return out;
    };
    EXPECT_EQ(ids({}), (std::vector<RunId>{ic, ib, ia}));  // newest first
    EXPECT_EQ(ids({HistoryJob::Batch, {}, {}}), (std::vector<RunId>{ic, ia}));
    EXPECT_EQ(ids({{}, gbk("羽绒"), {}}), (std::vector<RunId>{ia}));        // typed keyword
    EXPECT_EQ(ids({{}, gbk("长款羽绒服"), {}}), (std::vector<RunId>{ib}));  // a row's keyword
    EXPECT_EQ(ids({HistoryJob::Related, gbk("棉衣"), {}}), std::vector<RunId>{});
    EXPECT_EQ(store.listRuns({})[2].rowCount, 2);

    ASSERT_TRUE(store.deleteRuns({ia, ic}).ok());
    EXPECT_EQ(ids({}), (std::vector<RunId>{ib}));
    EXPECT_TRUE(store.keywordSeries(HistoryJob::Batch, gbk("棉衣"), 2).empty());
    // The rows went with their runs.
    EXPECT_FALSE(store.openRun(ia).has_value());
    EXPECT_TRUE(store.keywordSeries(HistoryJob::Batch, gbk("羽绒服"), 2).empty());
}

TEST_P(StoreSuite, RunsKeepTheirIdentityAndAreKeptOnce) {
    auto store = copy();
    SavedRun run = testing::generatedRelatedRun(1, 50);
    run.info.uuid = newRunId();
    run.info.shop = gbk("小店一号");
    run.info.machine = gbk("前台电脑");
    run.info.user = "seller";
    RunId first = 0, again = 0;
    ASSERT_TRUE(store->saveRun(run, &first).ok()) << store->lastStatus().detail;
    // The same run sent twice (a sender retrying after a lost answer) is kept once.
    ASSERT_TRUE(copy()->saveRun(run, &again).ok());
    EXPECT_EQ(again, first);
    SavedRun other = testing::generatedRelatedRun(2, 3);
    other.info.shop = gbk("小店二号");
    ASSERT_TRUE(store->saveRun(other).ok());

    const std::vector<RunInfo> all = copy()->listRuns({});
    ASSERT_EQ(all.size(), 2u);
    const std::vector<RunInfo> mine = store->listRuns({{}, {}, gbk("小店一号")});
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].uuid, run.info.uuid);
    EXPECT_EQ(mine[0].shop, run.info.shop);
    EXPECT_EQ(mine[0].machine, run.info.machine);
    EXPECT_EQ(mine[0].user, "seller");
    EXPECT_EQ(mine[0].rowCount, 50);
    const std::optional<SavedRun> opened = store->openRun(mine[0].id);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->rows, run.rows);
    // A run saved without an identity still gets a unique one.
    EXPECT_EQ(all[0].uuid.size(), 36u);
    EXPECT_NE(all[0].uuid, all[1].uuid);
}

// Copy A and copy B run on the same page at once; B is killed after three keywords. A's marks
// never reach B's run, and the next start is offered B's run whole, byte for byte.
TEST_P(StoreSuite, EachCopyMarksOnlyItsOwnRun) {
    auto storeA = copy(), storeB = copy(), storeC = copy();
    QueueHolder b = liveHolder();
    b.pid = deadProcessId();  // B is gone by the time C looks
    auto queueA = queueOf(*storeA, liveHolder());
    auto queueB = queueOf(*storeB, b);
    auto queueC = queueOf(*storeC, liveHolder());

    const std::vector<Text> aWords = {"a1", "a2", "a3", "a4", "a5", "a6"};
    const std::vector<Text> bWords = {"B0", "", gbk("T恤 女"), std::string("b\0c", 3), "B4", "B5"};
    StoredRun runA{{"2016-3-3", "2016-3-9"}, 3000, aWords, {}, newRunId(), {}};
    StoredRun runB{{"2016-3-4", "2016-3-9"}, 0, bWords, {}, newRunId(), {}};
    ASSERT_EQ(queueA->begin("regional", runA), QueueBegin::Kept);
    ASSERT_EQ(queueB->begin("regional", runB), QueueBegin::Kept);
    for (std::size_t i = 0; i < 3; ++i) ASSERT_TRUE(queueB->mark(runB.runId, i, State::Done));
    // A running: its run is held, so C is offered B's and nothing of A's.
    for (std::size_t i = 0; i < aWords.size(); ++i)
        ASSERT_TRUE(queueA->mark(runA.runId, i, i == 4 ? State::Failed : State::Done));

    std::optional<StoredRun> offered = queueC->load("regional");
    ASSERT_TRUE(offered.has_value());
    EXPECT_EQ(offered->runId, runB.runId);
    EXPECT_EQ(offered->keywords, bWords);
    EXPECT_EQ(offered->dates.start, "2016-3-4");
    EXPECT_EQ(offered->states,
              (std::vector<State>{State::Done, State::Done, State::Done, State::Pending,
                                  State::Pending, State::Pending}));
    // A ends; C continues B's run (taking it over) and A's finished run is what is left.
    queueA->release(runA.runId);
    StoredRun cont{offered->dates, 0, {bWords[3], bWords[4], bWords[5]}, {}, newRunId(), {}};
    ASSERT_EQ(queueC->begin("regional", cont, &*offered), QueueBegin::Kept);
    queueC->release(cont.runId);
    offered = queueOf(*copy(), liveHolder())->load("regional");
    ASSERT_TRUE(offered.has_value());
    EXPECT_EQ(offered->runId, cont.runId);  // A's ended run was replaced by the new one
    EXPECT_FALSE(queueC->load("batch").has_value());
}

// Eight copies press "继续未完成的查询" on the same offer at once: exactly one runs it.
TEST_P(StoreSuite, ARunIsTakenOverByOneCopyOnly) {
    auto store = copy();
    QueueHolder gone = liveHolder();
    gone.pid = deadProcessId();
    StoredRun left{{}, 0, {"k1", "k2", "k3"}, {}, newRunId(), {}};
    ASSERT_EQ(queueOf(*store, gone)->begin("batch", left), QueueBegin::Kept);
    const std::optional<StoredRun> offered = queueOf(*store, liveHolder())->load("batch");
    ASSERT_TRUE(offered.has_value());

    std::vector<std::unique_ptr<HistoryStore>> stores;
    for (int i = 0; i < 8; ++i) stores.push_back(copy());
    std::atomic<int> kept{0}, taken{0};
    std::vector<std::thread> copies;
    for (int i = 0; i < 8; ++i)
        copies.emplace_back([&, i] {
            auto queue = queueOf(*stores[i], liveHolder());
            StoredRun mine{offered->dates, 0, offered->keywords, {}, newRunId(), {}};
            const QueueBegin began = queue->begin("batch", mine, &*offered);
            if (began == QueueBegin::Kept) ++kept;
            if (began == QueueBegin::Taken) ++taken;
        });
    for (std::thread& t : copies) t.join();
    EXPECT_EQ(kept.load(), 1);
    EXPECT_EQ(taken.load(), 7);
}

// Two processes on one database at once, each saving runs (every one sent twice) and
// continuing what a killed copy left on the page: nothing lost, nothing doubled, no keyword
// asked twice.
TEST_P(StoreSuite, TwoProcessesShareOneDatabase) {
    auto store = copy();
    QueueHolder killed = liveHolder();
    killed.pid = deadProcessId();
    std::vector<std::string> planted;
    for (int r = 0; r < 12; ++r) {
        StoredRun left{{}, 0, {}, {}, newRunId(), {}};
        for (int k = 0; k < 5; ++k) {
            left.keywords.push_back("r" + std::to_string(r) + "k" + std::to_string(k));
            left.states.push_back(k == 0 ? State::Done : State::Pending);
            if (k) planted.push_back(left.keywords.back());
        }
        ASSERT_EQ(queueOf(*store, killed)->begin("regional", left), QueueBegin::Kept);
    }
    const fs::path out = fs::temp_directory_path() / ("korvalo-two-" + newRunId());
    fs::create_directories(out);
    const auto start = [&](const char* name) {
        const std::string command = std::string("'") + STORE_WORKER_CHILD + "' '" +
                                    base->location() + "' " + name + " 15 > '" +
                                    (out / name).string() + "' 2>&1 &";
        return std::system(command.c_str());
    };
    ASSERT_EQ(start("one"), 0);
    ASSERT_EQ(start("two"), 0);
    const auto finished = [&](const char* name) {
        std::ifstream in(out / name);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        return std::count(text.begin(), text.end(), '\n') > 0 &&
               text.find("saved " + std::string(name) + "-14-") != std::string::npos;
    };
    for (int i = 0; i < 600 && !(finished("one") && finished("two")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the queue loop's last lines

    std::map<std::string, int> asked;
    std::set<std::string> saved;
    for (const char* name : {"one", "two"}) {
        std::ifstream in(out / name);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("asked ", 0) == 0) ++asked[line.substr(6)];
            if (line.rfind("saved ", 0) == 0) saved.insert(line.substr(6));
            EXPECT_EQ(line.find("failed"), std::string::npos) << name << ": " << line;
        }
    }
    fs::remove_all(out);
    std::map<std::string, int> once;
    for (const std::string& k : planted) once[k] = 1;
    EXPECT_EQ(asked, once);
    EXPECT_EQ(saved.size(), 30u);
    const std::vector<RunInfo> runs = copy()->listRuns({});
    std::set<std::string> stored;
    for (const RunInfo& r : runs) stored.insert(r.uuid);
    EXPECT_EQ(runs.size(), 30u);
    EXPECT_EQ(stored, saved);
    EXPECT_FALSE(queueOf(*store, liveHolder())->load("regional").has_value());
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreSuite, ::testing::ValuesIn(testing::storeBackends()),
                         [](const auto& info) { return info.param.name; });

class SqliteFile : public ::testing::Test {
  protected:
    void SetUp() override {
        folder =
            fs::temp_directory_path() / ("korvalo-file-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path file() const { return folder / kHistoryFileName; }
    fs::path folder;
};

// 2,000 queued keywords and one database page among them overwritten: the queue is said to be
// damaged and nothing of it is offered (before, 918 keywords came back without a word).
TEST_F(SqliteFile, APlantedDamagedPageIsSaidAndNothingReadInPart) {
    std::vector<Text> words;
    for (int i = 0; i < 2000; ++i) words.push_back("keyword-" + std::to_string(100000 + i));
    {
        SqliteHistoryStore store(file());
        ASSERT_TRUE(store.openStatus().ok());
        bool taken = false;
        StoredRun run{{}, 0, words, {}, newRunId(), {}};
        ASSERT_TRUE(store.queueBegin("batch", run, {}, nullptr, &taken).ok());
        ASSERT_TRUE(store.queueRelease(run.runId).ok());
    }  // closing checkpoints the log into the file
    std::string bytes;
    {
        std::ifstream in(file(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t page = 4096;
    const std::size_t at = bytes.find("keyword-101000");
    ASSERT_NE(at, std::string::npos);
    {
        std::fstream out(file(), std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(at / page * page));
        const std::string junk(page, '\xA5');
        out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }

    std::vector<std::string> said;
    HistoryService service(folder, true, [&](const Text& m) { said.push_back(gbkToUtf8(m)); });
    ASSERT_NE(service.store(), nullptr);  // the runs' own pages are whole
    EXPECT_FALSE(service.runQueue()->load("batch").has_value());
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("未完成的查询记录已损坏，无法继续", 0), 0u) << said[0];
    // The file is damaged: history is off for the session, and a new run's queue lives in
    // memory instead.
    EXPECT_EQ(service.store(), nullptr);
    StoredRun next{{}, 0, {"x"}, {}, newRunId(), {}};
    EXPECT_EQ(service.runQueue()->begin("batch", next), QueueBegin::Kept);
}

std::uintmax_t sizeOnDisk(const fs::path& file) {
    std::uintmax_t size = fs::file_size(file);
    fs::path wal = file;
    wal += "-wal";
    if (fs::exists(wal)) size += fs::file_size(wal);
    return size;
}

// Runs saved and deleted again leave the file about as small as it was.
TEST_F(SqliteFile, DeletingRunsGivesTheSpaceBack) {
    SqliteHistoryStore store(file());
    ASSERT_TRUE(store.openStatus().ok());
    ASSERT_TRUE(store.saveRun(testing::generatedRelatedRun(0, 100)).ok());
    const std::uintmax_t small = sizeOnDisk(file());
    std::vector<RunId> ids;
    for (int k = 1; k <= 8; ++k) {
        RunId id = 0;
        ASSERT_TRUE(store.saveRun(testing::generatedRelatedRun(k, 20000), &id).ok());
        ids.push_back(id);
    }
    const std::uintmax_t big = sizeOnDisk(file());
    ASSERT_GT(big, small + 10'000'000u);
    ASSERT_TRUE(store.deleteRuns(ids).ok());
    EXPECT_LT(sizeOnDisk(file()), small + 200'000u) << "before " << small << ", full " << big;
    EXPECT_EQ(store.listRuns({}).size(), 1u);
}

// A file made before deleted runs gave space back (no auto-vacuum, no identity, the queue kept
// per page) is brought forward when opened: its runs get identities, its queue is still
// offered, and from then on deletes shrink it.
TEST_F(SqliteFile, AnOlderFileIsBroughtForward) {
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
        const char* old =
            "PRAGMA journal_mode=WAL;"
            "CREATE TABLE runs (id INTEGER PRIMARY KEY, started_at VARCHAR(19) NOT NULL,"
            " job INTEGER NOT NULL, date_from BLOB NOT NULL, date_to BLOB NOT NULL,"
            " keywords BLOB NOT NULL, merge_mode INTEGER NOT NULL, ending INTEGER NOT NULL,"
            " row_count INTEGER NOT NULL, column_titles BLOB NOT NULL);"
            "INSERT INTO runs VALUES (1, '2016-03-10 09:30:00', 1, '', '', '', 0, 0, 0, '');"
            "CREATE TABLE query_run_pages (page TEXT PRIMARY KEY, start_date BLOB NOT NULL,"
            " end_date BLOB NOT NULL, delay_ms INTEGER NOT NULL, saved_at INTEGER NOT NULL);"
            "CREATE TABLE query_run_keywords (page TEXT NOT NULL, position INTEGER NOT NULL,"
            " keyword BLOB NOT NULL, state INTEGER NOT NULL, PRIMARY KEY (page, position));"
            "INSERT INTO query_run_pages VALUES ('batch', 'a', 'b', 3000, 1);"
            "INSERT INTO query_run_keywords VALUES ('batch', 0, 'k1', 1), ('batch', 1, 'k2', 0);";
        ASSERT_EQ(sqlite3_exec(db, old, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    HistoryService service(folder, true, {});
    ASSERT_NE(service.store(), nullptr);
    const std::vector<RunInfo> runs = service.store()->listRuns({});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].uuid.size(), 36u);
    EXPECT_EQ(gbkToUtf8(runs[0].shop), kUnnamedShop);
    const std::optional<StoredRun> left = service.runQueue()->load("batch");
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->keywords, (std::vector<Text>{"k1", "k2"}));
    EXPECT_EQ(left->states, (std::vector<State>{State::Done, State::Pending}));
    EXPECT_EQ(left->delayMs, 3000);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* mode = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA auto_vacuum", -1, &mode, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(mode, 0), 2);  // incremental
    sqlite3_finalize(mode);
    sqlite3_close(db);
}

}  // namespace
}  // namespace korvalo::history
