// Team mode against a real PostgreSQL server of the test's own: copies with their own data
// folders share their runs through it, a run is always kept locally first, and a server
// killed in the middle of a save loses nothing and doubles nothing once it is back.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "history/history_service.h"
#include "history/postgres_history_store.h"
#include "history_test_runs.h"
#include "throwaway_postgres.h"

namespace korvalo::history {
namespace {

namespace fs = std::filesystem;

class TeamMode : public ::testing::Test {
  protected:
    void SetUp() override {
        server = testing::ThrowawayPostgres::shared();
        ASSERT_NE(server, nullptr) << testing::ThrowawayPostgres::why();
        uri = server->newDatabase();
        ASSERT_FALSE(uri.empty());
        root =
            fs::temp_directory_path() / ("korvalo-team-" + std::to_string(std::random_device{}()));
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path folder(const std::string& name) {
        fs::create_directories(root / name);
        return root / name;
    }
    std::unique_ptr<HistoryService> copyAt(const std::string& name,
                                           std::vector<std::string>* said) {
        auto service = std::make_unique<HistoryService>(
            folder(name), true,
            [said, this](const Text& m) {
                std::lock_guard guard(saidMutex);
                if (said) said->push_back(gbkToUtf8(m));
            },
            uri);
        service->setRetryMs(200);
        return service;
    }

    testing::ThrowawayPostgres* server = nullptr;
    std::string uri;
    fs::path root;
    std::mutex saidMutex;
};

TEST_F(TeamMode, CopiesShareTheirRunsThroughTheServer) {
    auto front = copyAt("front", nullptr), back = copyAt("back", nullptr);
    ASSERT_TRUE(front->teamMode());
    front->setShop(utf8ToGbk("一号店"));
    back->setShop(utf8ToGbk("二号店"));
    for (int k = 0; k < 2; ++k) {
        front->save(testing::generatedRelatedRun(k, 300));
        back->save(testing::generatedRelatedRun(10 + k, 300));
    }
    ASSERT_TRUE(front->waitSent(30));
    ASSERT_TRUE(back->waitSent(30));
    EXPECT_EQ(front->waitingToSend(), 0);

    // Each copy keeps its own runs locally, and reads the team's from the server.
    EXPECT_EQ(front->localStore()->listRuns({}).size(), 2u);
    const std::vector<RunInfo> team = front->store()->listRuns({});
    ASSERT_EQ(team.size(), 4u);
    const std::vector<RunInfo> second = front->store()->listRuns({{}, {}, utf8ToGbk("二号店")});
    ASSERT_EQ(second.size(), 2u);
    for (const RunInfo& r : second)
        EXPECT_EQ(r.machine, back->localStore()->listRuns({})[0].machine);
    // A keyword's series runs over every copy's runs, answered by the server.
    const Text word = utf8ToGbk("关键词") + "7";
    EXPECT_EQ(back->store()->keywordSeries(HistoryJob::Related, word, 2).size(), 4u);
}

// The server is stopped as by a crash (pg_ctl stop -m immediate) while a big run is on its way
// to it: the run stays in the local file, the loss is said, and once the server is back the run
// is sent and is there once, whole.
TEST_F(TeamMode, ServerKilledMidSaveLosesNothing) {
    std::vector<std::string> said;
    auto copy = copyAt("shop", &said);
    std::atomic<int> sends{0};
    copy->setSendHook([&](const std::string&) { ++sends; });
    const SavedRun big = testing::generatedRelatedRun(3, 100000);
    copy->save(big);
    copy->waitIdle();
    while (sends.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The run's 100,000 rows take over a second to send: the server goes down in the middle.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_TRUE(server->stopImmediately());
    EXPECT_FALSE(copy->waitSent(2));  // nothing can be sent while the server is away
    EXPECT_EQ(copy->waitingToSend(), 1);
    ASSERT_EQ(copy->localStore()->listRuns({}).size(), 1u);
    {
        std::lock_guard guard(saidMutex);
        ASSERT_EQ(said.size(), 1u);  // said once, not at every retry
        EXPECT_NE(said[0].find("团队数据库"), std::string::npos) << said[0];
    }

    ASSERT_TRUE(server->start());
    ASSERT_TRUE(copy->waitSent(60));
    PostgresHistoryStore check(uri);
    const std::vector<RunInfo> runs = check.listRuns({});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].rowCount, 100000);
    const std::optional<SavedRun> there = check.openRun(runs[0].id);
    ASSERT_TRUE(there.has_value());
    EXPECT_EQ(there->rows.size(), 100000u);
    EXPECT_EQ(there->rows.back(), big.rows.back());
}

}  // namespace
}  // namespace korvalo::history
