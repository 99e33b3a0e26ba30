// A demo-like session on the three query pages: every page filled from the simulator, the
// pages shown one after the other. With KORVALO_SCREENSHOT_DIR set, each page is saved there
// as queries-<page>.png for a look.
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTabWidget>

#include "test_query_fixture.h"

namespace korvalo::testing {
namespace {

TEST_F(QueryJobsTest, DemoRunFillsEveryPage) {
    auto* tabs = control<QTabWidget>("高级选择夹4");
    control<QCheckBox>("选择框2")->setChecked(true);
    type("编辑框8", "连衣裙\n半身裙");
    click("按钮8");
    type("编辑框9", "连衣裙\n半身裙\nT恤");
    click("按钮10");
    type("编辑框21", "连衣裙\n男装");
    click("按钮34");
    waitForJobs();

    EXPECT_EQ(window->regionalList()->rowCount(), 34);
    EXPECT_EQ(cell(window->regionalList(), 0, 7), "连衣裙---半身裙");
    EXPECT_EQ(window->batchList()->rowCount(), 3);
    EXPECT_EQ(cell(window->batchList(), 2, 1), "T恤");
    EXPECT_GE(window->relatedList()->rowCount(), 10);
    EXPECT_EQ(status(), "数据处理完毕");
    EXPECT_TRUE(messages.empty());

    const QString dir = qEnvironmentVariable("KORVALO_SCREENSHOT_DIR");
    const char* names[] = {"regional", "batch", "plan", "related"};
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        pump();
        const QPixmap shot = window->grab();
        EXPECT_FALSE(shot.isNull());
        if (!dir.isEmpty() && page != 2) {
            const QString file =
                QDir(dir).filePath(QStringLiteral("queries-%1.png").arg(names[page]));
            EXPECT_TRUE(shot.save(file));
        }
    }
}

// Closing while jobs run, a batch run paused and a related run waiting on a slow reply: the
// runs end at once, nothing more is written or sent, and no box pops up on the way out.
TEST_F(QueryJobsTest, ClosingWithJobsPausedAndMidRequestEndsPromptly) {
    sim.state().setSwitches({.delayMs = 200});
    type("编辑框9", "a\nb\nc");
    click("按钮10");
    menu(window->batchMenu(), "暂停");
    ASSERT_TRUE(pumpUntil([&] { return status() == "已经暂停获取"; }));

    sim.state().setSwitches({.delayMs = 20000});
    type("编辑框21", "x\ny");
    click("按钮34");
    pumpUntil([] { return false; }, 300);  // the first seed's request is out and waiting
    lists::CheckListView* related = window->relatedList();
    const int relatedRows = related->rowCount();

    QElapsedTimer timer;
    timer.start();
    window->shutdownJobs();
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(window->runner().runningCount(), 0u);
    EXPECT_EQ(related->rowCount(), relatedRows);
    EXPECT_NE(status(), "数据处理完毕");
    window.reset();
    pump();
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace korvalo::testing
