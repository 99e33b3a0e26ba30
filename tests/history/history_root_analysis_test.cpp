// The history window's way into the root-word analysis: "词根分析" on an opened run's list
// (after the list commands, which stay as they were), and "按词根对比" on two chosen runs.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>

#include "book/atomic_file.h"
#include "history/history_service.h"
#include "history/history_window.h"
#include "history_test_runs.h"
#include "insight/root_analysis_window.h"
#include "insight/root_comparison_window.h"
#include "insight/root_words.h"
#include "lists/check_list_view.h"
#include "ui/ui_seams.h"

namespace korvalo::testing {
namespace {

namespace fs = std::filesystem;
using history::HistoryJob;

std::vector<Text> related(const char* keyword, const char* clicks) {
    return {"1", utf8ToGbk(keyword), "100", clicks, "1", "1", "100", "1"};
}

class HistoryRootAnalysisTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("korvalo-history-roots-" + std::to_string(QCoreApplication::applicationPid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // A small general dictionary, so the cut is known.
        ASSERT_TRUE(writeWholeFileAtomically(folder / "jieba_dict.txt",
                                             "连衣裙 60 n\n夏季 1500 t\n女装 50 n\n新款 80 n\n"));
        insight::setRootWordPlaces(folder, folder);  // the dictionary "beside the program"
        saved = ui::seams();
        ui::seams().message = [this](QWidget*, const QString& text) {
            messages.push_back(text.toStdString());
        };
        service = std::make_unique<history::HistoryService>(folder, true, [](const Text&) {});
        ASSERT_NE(service->store(), nullptr);
        ASSERT_TRUE(service->store()
                        ->saveRun(runOf(HistoryJob::Related, "2016-03-07 09:00:00",
                                        {related("夏季连衣裙", "10"), related("夏季女装", "50")}))
                        .ok());
        ASSERT_TRUE(service->store()
                        ->saveRun(runOf(HistoryJob::Related, "2016-03-09 09:00:00",
                                        {related("新款连衣裙", "70"), related("夏季女装", "20")}))
                        .ok());
        ASSERT_TRUE(
            service->store()->saveRun(runOf(HistoryJob::Regional, "2016-03-09 10:00:00", {})).ok());
        window = std::make_unique<history::HistoryWindow>(*service);
        window->reloadRuns();
    }
    void TearDown() override {
        window.reset();
        service.reset();
        ui::seams() = saved;
        insight::setRootWordPlaces({}, {});
        fs::remove_all(folder);
    }

    fs::path folder;
    ui::Seams saved;
    std::vector<std::string> messages;
    std::unique_ptr<history::HistoryService> service;
    std::unique_ptr<history::HistoryWindow> window;
};

TEST_F(HistoryRootAnalysisTest, OpenedRunOffersTheAnalysisAfterItsCommands) {
    const std::vector<history::RunInfo> runs = service->store()->listRuns({});
    ASSERT_EQ(runs.size(), 3u);
    window->openRun(runs[1].id);  // the newer related run (listed newest first)
    auto* list = window->findChild<lists::CheckListView*>(QStringLiteral("runResultList"));
    ASSERT_NE(list, nullptr);
    QMenu* menu = list->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* a : menu->actions()) items << a->text();
    EXPECT_EQ(items, QStringList({"清空关键词", "全选关键词", "区间选择关键词", "反选关键词",
                                  "复制勾选关键词", "", "词根分析", "查看走势"}));
    menu->actions().at(items.indexOf("词根分析"))->trigger();
    auto* analysis = window->findChild<insight::RootAnalysisWindow*>();
    ASSERT_NE(analysis, nullptr);
    bool shown = false;
    QObject::connect(analysis, &insight::RootAnalysisWindow::analysisShown, analysis,
                     [&] { shown = true; });
    // The cut runs on a worker: wait for it with a deadline, not a number of turns.
    QDeadlineTimer deadline(20000);
    while (!shown && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(shown);
    EXPECT_EQ(analysis->analysedKeywords().size(), 2u);
    EXPECT_EQ(analysis->analysis().roots.size(), 4u);  // 新款 连衣裙 夏季 女装

    // A regional run has no keywords to cut: no analysis on its menu.
    window->openRun(runs[0].id);
    QCoreApplication::processEvents();
    auto lists = window->findChildren<lists::CheckListView*>(QStringLiteral("runResultList"));
    lists::CheckListView* regional = nullptr;
    for (auto* l : lists)
        if (l != list) regional = l;
    ASSERT_NE(regional, nullptr);
    for (QAction* a : regional->findChild<QMenu*>()->actions())
        EXPECT_NE(a->text(), QStringLiteral("词根分析"));
}

TEST_F(HistoryRootAnalysisTest, TwoChosenRunsComparedByRoot) {
    auto* older = window->findChild<QComboBox*>(QStringLiteral("olderRun"));
    auto* newer = window->findChild<QComboBox*>(QStringLiteral("newerRun"));
    auto* byRoot = window->findChild<QPushButton*>(QStringLiteral("compareRootsButton"));
    ASSERT_TRUE(older && newer && byRoot);
    auto* job = window->findChild<QComboBox*>(QStringLiteral("compareJob"));
    ASSERT_NE(job, nullptr);
    // The regional job has one run: nothing to compare, and a regional run is never compared
    // by root.
    job->setCurrentIndex(0);
    emit job->activated(0);
    byRoot->click();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(window->findChild<insight::RootComparisonWindow*>(), nullptr);

    // The related job: its two runs, listed newest first, the older one chosen as older.
    job->setCurrentIndex(2);
    emit job->activated(2);
    ASSERT_EQ(older->count(), 2);
    older->setCurrentIndex(1);
    newer->setCurrentIndex(0);
    byRoot->click();
    auto* compared = window->findChild<insight::RootComparisonWindow*>();
    ASSERT_NE(compared, nullptr);
    const std::vector<insight::RootChange>& c = compared->changes();
    ASSERT_EQ(c.size(), 4u);
    // 新款 +70, 连衣裙 +60, 女装 -30, 夏季 -40.
    const char* order[] = {"新款", "连衣裙", "女装", "夏季"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c[i].root, utf8ToGbk(order[i])) << i;
    EXPECT_EQ(compared->table()->rowCount(), 4);
}

}  // namespace
}  // namespace korvalo::testing
