// The advanced window as a user and an outside driver see it: controls by form name, their
// places, texts and initial choices, the context menus, the start buttons and the label.
#include "advanced/advanced_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <thread>

#include "lists/check_list_view.h"
#include "queries/run_control.h"
#include "text/code_page.h"
#include "ui/qt_text.h"
#include "ui/ui_seams.h"

namespace korvalo {
namespace {

class FixedClock final : public Clock {
  public:
    LocalDateTime now() const override { return {2016, 3, 10, 9, 30, 0}; }
};

class AdvancedWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The whole seam set is saved before the lambdas below capture this fixture, so TearDown
        // can put it back; otherwise a later test would still write into a destroyed fixture's
        // message list.
        saved = ui::seams();
        ui::seams().message = [this](QWidget*, const QString& text) { messages << text; };
        // Failures reuse the same lambda, so plain messages and failures land in one list in the
        // order they were raised.
        ui::seams().failure = ui::seams().message;
        window = std::make_unique<AdvancedWindow>(clock);
        window->show();
        // Geometry checks need a shown, laid-out window, so the test stops here if it is never
        // exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        // The window goes first, while the seams still point at this fixture, so anything it
        // reports while closing is still caught by `messages`.
        window.reset();
        ui::seams() = saved;
    }

    template <class T>
    T* control(const char* name) {
        // Looks the control up by its form name. EXPECT_NE records a failure naming it but still
        // returns null, so a caller that dereferences at once should ASSERT first or accept a
        // crash.
        T* found = window->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Place relative to the tab control, as the form designs the pages.
    QRect onTabs(QWidget* w) {
        auto* tabs = control<QTabWidget>("高级选择夹4");
        // The origin is mapped through every parent up to the tab control. A control at (5, 5)
        // inside a page whose origin sits at (2, 24) on the tabs yields (7, 29) with its own size.
        return QRect(w->mapTo(tabs, QPoint(0, 0)), w->size());
    }
    // Runs queued events once, such as the layout that follows a page switch.
    void pump() { QCoreApplication::processEvents(); }

    FixedClock clock;
    ui::Seams saved;
    QStringList messages;
    // Held by pointer so a test can destroy the window early; the later reset in TearDown then
    // does nothing.
    std::unique_ptr<AdvancedWindow> window;
};

TEST_F(AdvancedWindowTest, WindowTabsAndFoot) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("高级功能-涉及抓取直通车数据"));
    auto* tabs = control<QTabWidget>("高级选择夹4");
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->geometry(), QRect(0, 8, 1016, 584));
    const QStringList titles = {"地域透视", "关键词批量查询", "标准推广计划", "直通车关键词获取"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tabs->tabText(i), titles[i]);
    auto* status = control<QLabel>("透明标签5");
    EXPECT_EQ(status->text(), QStringLiteral("直通车工具已准备好为您工作。。。"));
    EXPECT_EQ(status->geometry(), QRect(6, 600, 712, 32));
    auto* back = control<QPushButton>("按钮2");
    EXPECT_EQ(back->text(), QStringLiteral("返回主页"));
    EXPECT_EQ(back->geometry(), QRect(856, 600, 160, 24));
    // The form name is also set as the accessible description, so an outside driver can find each
    // control by it; the page tests check the same for every control.
    EXPECT_EQ(back->accessibleDescription(), QStringLiteral("按钮2"));
}

TEST_F(AdvancedWindowTest, PageControlsPlacesTextsAndChoices) {
    struct Expect {
        const char* name;
        QRect rect;
        const char* text;  // nullptr: no text to check
    };
    // One table covers all four pages. Rectangles are relative to the tab control, and each entry
    // is checked only on the page where it is visible.
    const Expect onPages[] = {
        {"编辑框8", {7, 36, 280, 36}, nullptr},
        {"按钮8", {307, 34, 112, 40}, "开始查询"},
        {"透明标签42", {10, 102, 64, 16}, "获取时间段："},
        {"组合框12", {83, 101, 104, 20}, nullptr},
        {"组合框15", {200, 101, 104, 20}, nullptr},
        {"图形按钮11", {498, 40, 55, 55}, nullptr},
        {"透明标签45", {496, 102, 64, 16}, "导出到表格"},
        {"选择框2", {576, 102, 104, 24}, "自动合并数据"},
        {"编辑框9", {7, 36, 280, 36}, nullptr},
        {"按钮10", {307, 34, 112, 40}, "开始查询"},
        {"透明标签43", {9, 103, 64, 16}, "获取时间段："},
        {"组合框13", {82, 102, 104, 20}, nullptr},
        {"组合框14", {206, 102, 104, 20}, nullptr},
        {"图形按钮9", {474, 40, 55, 55}, nullptr},
        {"透明标签44", {472, 102, 64, 16}, "导出到表格"},
        {"分组框4", {562, 36, 144, 80}, nullptr},
        {"按钮11", {592, 63, 112, 40}, "更新数据"},
        {"编辑框21", {8, 42, 280, 36}, nullptr},
        {"按钮34", {308, 38, 112, 40}, "开始查询"},
        {"透明标签37", {9, 110, 64, 16}, "获取时间段："},
        {"组合框26", {82, 109, 104, 20}, nullptr},
        {"组合框27", {199, 109, 104, 20}, nullptr},
        {"图形按钮1", {451, 40, 55, 55}, nullptr},
        {"透明标签1", {449, 102, 64, 16}, "导出到表格"},
        {"透明标签38", {555, 48, 88, 24}, ""},
        {"分组框12", {777, 138, 216, 430}, nullptr},
    };
    auto* tabs = control<QTabWidget>("高级选择夹4");
    int placesChecked = 0;
    for (int page = 0; page < 4; ++page) {
        // Switching pages hides the other pages' controls, which the visibility test below relies
        // on.
        tabs->setCurrentIndex(page);  // each page laid out as when the user opens it
        pump();
        for (const Expect& e : onPages) {
            QWidget* w = control<QWidget>(e.name);
            // Controls of other pages are skipped here, not failed.
            if (!w || !w->isVisible()) continue;
            ++placesChecked;
            EXPECT_EQ(onTabs(w), e.rect) << e.name;
            EXPECT_EQ(w->accessibleDescription(), QString::fromUtf8(e.name));
            // Only a null text skips the check. The empty string of 透明标签38 is still compared, so
            // that label must show nothing.
            if (!e.text) continue;
            // A text is compared only for labels and buttons; any text given for other kinds of
            // widget is ignored.
            if (auto* label = qobject_cast<QLabel*>(w)) {
                EXPECT_EQ(label->text(), e.text);
            }
            if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                EXPECT_EQ(button->text(), e.text);
            }
        }
    }
    // A control that is never visible lowers this count, and one visible on two pages raises it.
    EXPECT_EQ(placesChecked, static_cast<int>(std::size(onPages))) << "each on its own page";
    // These sit inside group boxes and are checked with geometry(), which is relative to the group
    // box, not to the tabs.
    const Expect inGroups[] = {
        {"选择框3", {15, 24, 56, 16}, "站内"},    {"选择框4", {15, 48, 56, 16}, "站外"},
        {"选择框5", {80, 27, 56, 16}, "无线"},    {"选择框6", {81, 49, 56, 16}, "PC"},
        {"编辑框22", {6, 22, 200, 358}, nullptr}, {"按钮36", {5, 381, 96, 40}, "筛选"},
        {"按钮35", {109, 382, 96, 40}, "去重"},
    };
    for (const Expect& e : inGroups) {
        QWidget* w = control<QWidget>(e.name);
        // ASSERT because the checks below dereference the control.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), e.rect) << e.name;
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(button->text(), e.text);
        }
    }
    EXPECT_EQ(control<QGroupBox>("分组框4")->title(), QStringLiteral("选择数据"));
    EXPECT_EQ(control<QGroupBox>("分组框12")->title(), QStringLiteral("删除词表及操作"));

    // The four traffic boxes start checked; the merge box 选择框2 starts unchecked.
    for (const char* name : {"选择框3", "选择框4", "选择框5", "选择框6"})
        EXPECT_TRUE(control<QCheckBox>(name)->isChecked()) << name;
    EXPECT_FALSE(control<QCheckBox>("选择框2")->isChecked());

    const QStringList dates = {"昨天", "前天", "过去一周"};
    const QStringList delays = {"无延时", "延时3秒", "延时5秒"};
    auto items = [](QComboBox* c) {
        QStringList all;
        for (int i = 0; i < c->count(); ++i) all << c->itemText(i);
        return all;
    };
    // The date combos start on their first entry and the delay combos on their second ("延时3秒").
    // Neither kind is editable, so only listed entries can be chosen.
    for (const char* name : {"组合框12", "组合框13", "组合框26"}) {
        auto* combo = control<QComboBox>(name);
        EXPECT_EQ(items(combo), dates) << name;
        EXPECT_EQ(combo->currentIndex(), 0) << name;
        EXPECT_FALSE(combo->isEditable());
    }
    for (const char* name : {"组合框15", "组合框14", "组合框27"}) {
        auto* combo = control<QComboBox>(name);
        EXPECT_EQ(items(combo), delays) << name;
        EXPECT_EQ(combo->currentIndex(), 1) << name;
        EXPECT_FALSE(combo->isEditable());
    }
    // Controls without visible text say what they are for.
    for (const char* name : {"图形按钮11", "图形按钮9", "图形按钮1"}) {
        auto* button = control<QToolButton>(name);
        EXPECT_EQ(button->accessibleName(), QStringLiteral("导出到表格"));
        EXPECT_FALSE(button->icon().isNull());
    }
    for (const char* name : {"编辑框8", "编辑框9", "编辑框21"})
        EXPECT_EQ(control<QPlainTextEdit>(name)->accessibleName(), QStringLiteral("关键词"));
}

TEST_F(AdvancedWindowTest, ContextMenusInOrderAndPauseItems) {
    auto texts = [](QMenu* menu) {
        QStringList all;
        for (QAction* a : menu->actions()) all << a->text();
        return all;
    };
    EXPECT_EQ(window->regionalMenu()->title(), QStringLiteral("地域透视"));
    EXPECT_EQ(texts(window->regionalMenu()),
              QStringList({"复制勾选数据", "全选数据", "全部取消选中", "区间勾选"}));
    EXPECT_EQ(window->batchMenu()->title(), QStringLiteral("关键词批量查询"));
    EXPECT_EQ(texts(window->batchMenu()), QStringList({"清空", "暂停", "开始", "结束", "全选",
                                                       "反选", "复制勾选", "区间勾选数据"}));
    EXPECT_EQ(window->relatedMenu()->title(), QStringLiteral("直通车关键词获取"));
    EXPECT_EQ(texts(window->relatedMenu()),
              QStringList(
                  {"清空关键词", "全选关键词", "区间选择关键词", "反选关键词", "复制勾选关键词"}));

    // This is the run control that the batch menu's pause, start and end actions write to. Its
    // flags outlive the window, so tests put back what they set.
    QueryRunControl& s = queryRunControl();
    const QList<QAction*> batch = window->batchMenu()->actions();
    // Actions are taken by position: 1 is 暂停, 2 开始, 3 结束, in the order checked above. Reordering
    // the menu changes what these steps trigger.
    batch[1]->trigger();
    EXPECT_EQ(s.pauseFlag.load(), 1);
    batch[2]->trigger();
    EXPECT_EQ(s.pauseFlag.load(), 0);
    batch[3]->trigger();
    EXPECT_EQ(s.stopFlag.load(), 1);
    // The next batch start clears the stop left over from an idle "结束".
    control<QPlainTextEdit>("编辑框9")->setPlainText("a");
    // An empty job, because only the start's clearing of stopFlag is being observed.
    window->setJob(JobKind::Batch, [](JobContext&) {});
    QTest::mouseClick(control<QPushButton>("按钮10"), Qt::LeftButton);
    EXPECT_EQ(s.stopFlag.load(), 0);
    // The job must finish before TearDown destroys the window.
    window->runner().waitIdle([] { QCoreApplication::processEvents(); });
}

TEST_F(AdvancedWindowTest, BatchStartWithEmptyInputOnlyShowsTheMessage) {
    std::atomic<int> runs{0};
    window->setJob(JobKind::Batch, [&](JobContext&) { ++runs; });
    // Set beforehand to show that a refused start leaves the flags exactly as they were.
    queryRunControl().pauseFlag = 1;
    QTest::mouseClick(control<QPushButton>("按钮10"), Qt::LeftButton);
    // Waiting even though nothing should run, so that a wrongly started job would be counted in
    // `runs`.
    window->runner().waitIdle([] { QCoreApplication::processEvents(); });
    EXPECT_EQ(messages, QStringList{QStringLiteral("请您输入需要查询的关键词")});
    EXPECT_EQ(runs.load(), 0);
    EXPECT_EQ(queryRunControl().pauseFlag.load(), 1) << "flags untouched when nothing starts";
    // Cleared so later tests do not start out paused.
    queryRunControl().pauseFlag = 0;
}

TEST_F(AdvancedWindowTest, StartReadsInputsOnTheWorkerAndWritesTheLabel) {
    // Includes an empty line and a final line break. Both reach the job, converted to GBK with
    // each \n turned into \r\n: "连衣裙\n\n女装\n" becomes "连衣裙\r\n\r\n女装\r\n".
    control<QPlainTextEdit>("编辑框8")->setPlainText(QStringLiteral("连衣裙\n\n女装\n"));
    // Combo indices reach the job unchanged: the third date entry gives dateChoice 2, the first
    // delay entry gives delayChoice 0.
    control<QComboBox>("组合框12")->setCurrentIndex(2);
    control<QComboBox>("组合框15")->setCurrentIndex(0);
    control<QCheckBox>("选择框2")->setChecked(true);
    JobInputs seen;
    std::atomic<bool> beforeLockRan{false};
    window->setJob(
        JobKind::Regional,
        [&](JobContext& ctx) {
            seen = ctx.readInputs();
            // The status written from the worker is GBK text. The label still ends at "数据处理完毕"
            // once the run is over.
            ctx.setStatus(utf8ToGbk("正在透视---连衣裙省份信息"));
        },
        [&](JobContext&) { beforeLockRan = true; });
    QTest::mouseClick(control<QPushButton>("按钮8"), Qt::LeftButton);
    window->runner().waitIdle([] { QCoreApplication::processEvents(); });
    // An extra pass for label text that was queued after the runner went idle.
    pump();
    EXPECT_TRUE(beforeLockRan.load());
    EXPECT_EQ(seen.keywords, utf8ToGbk("连衣裙\r\n\r\n女装\r\n"));
    EXPECT_EQ(seen.dateChoice, 2);
    EXPECT_EQ(seen.delayChoice, 0);
    EXPECT_TRUE(seen.mergeMode);
    EXPECT_EQ(control<QLabel>("透明标签5")->text(), QStringLiteral("数据处理完毕"));
}

TEST_F(AdvancedWindowTest, ExpiredLoginFromAWorkerResetsCaptionAndShowsMessage) {
    QString caption = QStringLiteral("已登录直通车");
    window->setLoginCaptionSetter([&](const Text& t) {
        // The setter may be called on the worker. From another thread invokeMethod queues the
        // write to qApp's thread, so the caption only changes while events are pumped.
        QMetaObject::invokeMethod(qApp, [&caption, t] { caption = toQString(t); });
    });
    window->setJob(JobKind::Regional, [](JobContext& ctx) {
        ctx.loginExpired(utf8ToGbk("{\"msg\":\"用户未登录或者登录过期\"}"), true);
    });
    QTest::mouseClick(control<QPushButton>("按钮8"), Qt::LeftButton);
    window->runner().waitIdle([] { QCoreApplication::processEvents(); });
    pump();
    EXPECT_EQ(caption, QStringLiteral("登陆直通车解锁高级功能"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("登录失效 请重新登录")});
}

TEST_F(AdvancedWindowTest, ReturnToMainAndClosingWithARunningJob) {
    int broughtUp = 0;
    window->setReturnToMain([&] { ++broughtUp; });
    QTest::mouseClick(control<QPushButton>("按钮2"), Qt::LeftButton);
    EXPECT_EQ(broughtUp, 1);

    // A job waiting out a long delay and reading the window meanwhile: destroying the window
    // cancels it promptly and nothing touches the destroyed controls.
    std::atomic<bool> started{false};
    // The job ends only when waitDelay returns false. It reads the inputs on every pass, which is
    // what would touch destroyed controls if cancellation came late.
    window->setJob(JobKind::Related, [&](JobContext& ctx) {
        started = true;
        while (ctx.waitDelay(20)) ctx.readInputs();
    });
    QTest::mouseClick(control<QPushButton>("按钮34"), Qt::LeftButton);
    while (!started.load()) pump();
    // Gives the job time to be inside a delay wait when the window is destroyed.
    QTest::qWait(50);
    QElapsedTimer timer;
    timer.start();
    window.reset();
    // Destruction must cancel the job and return within 500 ms, far shorter than an uncancelled
    // delay loop would take.
    EXPECT_LT(timer.elapsed(), 500);
}

TEST_F(AdvancedWindowTest, ListsTheirPlacesAndMenuCommands) {
    struct Expect {
        const char* name;
        int page;
        QRect rect;
        // Expected column count; the standard-plan list 超级列表框7 has none.
        int columns;
    };
    const Expect lists[] = {{"超级列表框5", 0, {4, 136, 1004, 440}, 8},
                            {"超级列表框6", 1, {4, 136, 1004, 440}, 30},
                            {"超级列表框7", 2, {4, 136, 712, 392}, 0},
                            {"超级列表框13", 3, {3, 142, 765, 426}, 8}};
    auto* tabs = control<QTabWidget>("高级选择夹4");
    for (const Expect& e : lists) {
        tabs->setCurrentIndex(e.page);
        pump();
        auto* list = control<lists::CheckListView>(e.name);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(onTabs(list), e.rect) << e.name;
        EXPECT_EQ(list->columnCount(), e.columns) << e.name;
        EXPECT_EQ(list->accessibleDescription(), QString::fromUtf8(e.name));
    }
    EXPECT_EQ(window->batchList()->objectName(), QStringLiteral("超级列表框6"));

    // The traffic boxes hide and show their seven columns.
    lists::CheckListView* batch = window->batchList();
    tabs->setCurrentIndex(1);
    // Clicking inside 站外, which starts checked, unchecks it. Columns 9 through 15 drop to width 0
    // while the others from 2 to 29 stay at 120; for example, 8 and 16 keep 120.
    QTest::mouseClick(control<QCheckBox>("选择框4"), Qt::LeftButton, {}, QPoint(5, 8));
    for (int c = 2; c < 30; ++c)
        EXPECT_EQ(batch->listColumnWidth(c), c <= 15 && c >= 9 ? 0 : 120) << c;
    // A second click checks the box again and restores the hidden columns, sampled at column 12.
    QTest::mouseClick(control<QCheckBox>("选择框4"), Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_EQ(batch->listColumnWidth(12), 120);
    // Unchecking 无线 hides 23–29 only; column 16, which 站外 hides, stays visible.
    QTest::mouseClick(control<QCheckBox>("选择框5"), Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_EQ(batch->listColumnWidth(23), 0) << "无线 holds columns 23-29";
    EXPECT_EQ(batch->listColumnWidth(16), 120);
    // Restores the box so the list is back to all columns.
    QTest::mouseClick(control<QCheckBox>("选择框5"), Qt::LeftButton, {}, QPoint(5, 8));

    // The menu items reach the list commands.
    batch->appendRow({"1", "a"});
    batch->appendRow({"2", "b"});
    // 全选 checks both rows (sum 2); 反选 then flips each to 0; 清空 removes every row. Positions follow
    // the menu order checked in ContextMenusInOrderAndPauseItems.
    window->batchMenu()->actions()[4]->trigger();  // 全选
    EXPECT_EQ(batch->checkState(0) + batch->checkState(1), 2);
    window->batchMenu()->actions()[5]->trigger();  // 反选
    EXPECT_EQ(batch->checkState(0) + batch->checkState(1), 0);
    window->batchMenu()->actions()[0]->trigger();  // 清空
    EXPECT_EQ(batch->rowCount(), 0);
    lists::CheckListView* regional = window->regionalList();
    regional->appendRow({"1", "p"});
    // On the regional menu, 全选数据 (index 1) checks the row and 全部取消选中 (index 2) clears it.
    window->regionalMenu()->actions()[1]->trigger();  // 全选数据
    EXPECT_EQ(regional->checkState(0), 1);
    window->regionalMenu()->actions()[2]->trigger();  // 全部取消选中
    EXPECT_EQ(regional->checkState(0), 0);
}

TEST_F(AdvancedWindowTest, Screenshots) {
    auto* tabs = control<QTabWidget>("高级选择夹4");
    for (int page = 0; page < 4; ++page) {
        tabs->setCurrentIndex(page);
        pump();
        const QString path = QStringLiteral("/tmp/korvalo-advanced-page%1.png").arg(page + 1);
        // The pictures go to a fixed folder; saving fails, and the test with it, if that folder
        // cannot be written.
        EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    }
}

}  // namespace
}  // namespace korvalo
