// The main window and the plan window driven by their controls' form names, with message
// boxes and the Yes/No question captured.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <thread>

#include "app/main_window.h"
#include "app/plan_window.h"
#include "book/store_fixture.h"
#include "ui/ui_seams.h"

namespace korvalo::ui {
namespace {

using namespace korvalo::testing;
namespace fs = std::filesystem;

// Looks up a child widget by object name and records a non-fatal failure that names the form name
// when none matches. Callers still get the null pointer back, so any caller that dereferences it
// needs its own ASSERT first.
template <typename W>
W* control(QWidget* window, const char* formName) {
    W* found = window->findChild<W*>(QString::fromUtf8(formName));
    EXPECT_NE(found, nullptr) << formName;
    return found;
}

// Chooses an item the way the keyboard does, so the box reports it as the user's choice.
void choose(QComboBox* combo, int index) {
    combo->setFocus();
    while (combo->currentIndex() < index) QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > index) QTest::keyClick(combo, Qt::Key_Up);
    // An ASSERT inside a void helper ends only this helper, not the calling test, so a failed
    // choice is reported and the test still runs on.
    ASSERT_EQ(combo->currentIndex(), index);
}

// Sends only a left-button press at the widget's centre, with no release, so the picture control
// has to act on the press itself.
void press(QWidget* picture) {
    QTest::mousePress(picture, Qt::LeftButton);
}

// SetUp swaps the global message, failure and Yes/No seams for recorders, and TearDown restores
// the copy taken at construction. No real box ever blocks a test, and each test can read back what
// would have been shown or asked.
class WindowsTest : public ::testing::Test {
  protected:
    TempFolder temp;
    FixedClock clock;
    QStringList messages;
    QStringList questions;
    // The reply every recorded Yes/No question gets; a test sets it to false to take the No path
    // and back to true for the Yes path.
    bool answer = true;
    // Copied when the fixture is built, before SetUp replaces the seams, so TearDown puts back
    // whatever was installed before this test.
    Seams saved = seams();

    void SetUp() override {
        seams().message = [this](QWidget*, const QString& text) { messages << text; };
        // Failures land in the same list as plain messages, so lastMessage sees both kinds in the
        // order they were shown.
        seams().failure = seams().message;
        seams().askYesNo = [this](QWidget*, const QString& text) {
            questions << text;
            return answer;
        };
    }
    void TearDown() override { seams() = saved; }

    // Returns an empty string before anything is shown, so a comparison fails cleanly instead of
    // reading from an empty list.
    QString lastMessage() const { return messages.isEmpty() ? QString() : messages.last(); }
};

TEST_F(WindowsTest, MainWindowHasTheFormsControlsAtTheirPlaces) {
    MainWindow window(clock, temp.path());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Korvalo--直通车数据整合软件"));
    EXPECT_EQ(window.geometry(), QRect(50, 50, 1050, 679));
    struct Expected {
        const char* name;
        QRect place;
        QString text;
    } expected[] = {
        {"按钮2", {872, 12, 160, 24}, "登陆直通车解锁高级功能"},
        {"透明标签2", {9, 14, 85, 32}, "已存在计划名："},
        {"组合框1", {96, 23, 152, 20}, ""},
        {"透明标签3", {269, 18, 102, 32}, "该计划所有商品id："},
        {"组合框2", {380, 27, 152, 20}, ""},
        {"图片框1", {536, 19, 40, 32}, ""},
        {"图片框2", {584, 22, 25, 25}, ""},
        {"分组框1", {8, 56, 1032, 560}, "操作记录"},
        {"透明标签1", {9, 24, 56, 24}, "操作选项："},
        {"组合框3", {70, 26, 115, 20}, ""},
        {"按钮1", {196, 21, 104, 28}, "执行"},
        {"透明标签4", {325, 24, 56, 24}, "操作选项："},
        {"组合框4", {386, 26, 115, 20}, ""},
        {"按钮4", {510, 21, 104, 28}, "查看"},
        {"编辑框1", {7, 53, 793, 496}, ""},
        {"图片框3", {814, 345, 200, 200}, ""},
    };
    // Geometry is relative to the parent widget, so controls inside 分组框1, such as 编辑框1, are listed
    // in its coordinates. The text check depends on the widget's actual type: labels and buttons
    // compare text, group boxes compare title, and other types compare no text at all.
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        QWidget* w = control<QWidget>(&window, e.name);
        // Stops the whole test at the first missing control, since the checks below dereference
        // it.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), e.place);
        EXPECT_EQ(w->accessibleDescription(), QString::fromUtf8(e.name));
        if (auto* label = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(label->text(), e.text);
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(button->text(), e.text);
        }
        if (auto* box = qobject_cast<QGroupBox*>(w)) {
            EXPECT_EQ(box->title(), e.text);
        }
        // Every main-window combo starts non-editable with no selection (index -1), so no plan,
        // product or option is chosen until the user picks one.
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            EXPECT_FALSE(combo->isEditable());
            EXPECT_EQ(combo->currentIndex(), -1);
        }
        // Controls without visible text say what they are for.
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
            (qobject_cast<QLabel*>(w) && e.text.isEmpty())) {
            EXPECT_FALSE(w->accessibleName().isEmpty());
        }
    }
    // Collects item texts in list order, so the comparisons below also check the order the options
    // appear in.
    auto items = [](QComboBox* c) {
        QStringList l;
        for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
        return l;
    };
    EXPECT_EQ(items(control<QComboBox>(&window, "组合框3")),
              QStringList({"删除关键词", "添加关键词", "记录优质关键词", "添加日志备注"}));
    EXPECT_EQ(items(control<QComboBox>(&window, "组合框4")),
              QStringList({"日志", "投放关键词", "已删除关键词", "查看优质关键词"}));
    // Group box children sit inside the group box.
    EXPECT_EQ(control<QWidget>(&window, "编辑框1")->parentWidget()->objectName(), "分组框1");
    // The plan list is filled only by the refresh picture.
    fs::create_directory(temp.path() / "p");
    // The folder made after construction does not show up: neither construction nor the folder's
    // appearance fills the plan list.
    EXPECT_EQ(control<QComboBox>(&window, "组合框1")->count(), 0);

    // One top-level menu holding one action; the plan window test reaches it through these same
    // indexes.
    const QList<QAction*> menus = window.menuBar()->actions();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("计划管理"));
    ASSERT_EQ(menus[0]->menu()->actions().size(), 1);
    EXPECT_EQ(menus[0]->menu()->actions()[0]->text(), QStringLiteral("编辑管理"));
}

TEST_F(WindowsTest, PlanWindowCreatesAndDeletesPlansAndProductIds) {
    MainWindow main(clock, temp.path());
    // Triggering the single menu action is what brings up the plan window; planWindow() is checked
    // for null right after.
    main.menuBar()->actions()[0]->menu()->actions()[0]->trigger();
    PlanWindow* plans = main.planWindow();
    ASSERT_NE(plans, nullptr);
    EXPECT_EQ(plans->windowTitle(), QStringLiteral("计划管理"));
    EXPECT_EQ(plans->geometry(), QRect(50, 50, 516, 134));
    auto* planBox = control<QComboBox>(plans, "组合框1");
    auto* productBox = control<QComboBox>(plans, "组合框2");
    EXPECT_TRUE(planBox->isEditable());
    EXPECT_TRUE(productBox->isEditable());

    // A leading ASCII space and a trailing ideographic space: the created folder and the list item
    // use the trimmed name, while the edit text is left as typed.
    planBox->setEditText(QStringLiteral(" 计划A　"));
    QTest::mouseClick(control<QPushButton>(plans, "按钮1"), Qt::LeftButton);
    EXPECT_TRUE(fs::is_directory(temp.path() / U("计划A")));
    ASSERT_EQ(planBox->count(), 1);
    EXPECT_EQ(planBox->itemText(0), QStringLiteral("计划A"));
    EXPECT_EQ(planBox->currentText(), QStringLiteral(" 计划A　"));  // the typed text stays
    EXPECT_TRUE(messages.isEmpty());  // the refreshed list is the feedback

    // Product ids: the checks in order, then creation.
    QTest::mouseClick(control<QPushButton>(plans, "按钮3"), Qt::LeftButton);
    // With an empty product box, the create-product button stops at its first check and nothing is
    // created.
    EXPECT_EQ(lastMessage(), QStringLiteral("请输入宝贝id"));
    productBox->setFocus();
    QTest::keyClicks(productBox, "5566");
    QTest::mouseClick(control<QPushButton>(plans, "按钮3"), Qt::LeftButton);
    EXPECT_TRUE(fs::is_directory(temp.path() / U("计划A") / "5566"));
    EXPECT_EQ(productBox->count(), 1);

    // A name that would leave the store is refused with a message, before any question.
    productBox->setEditText("..");
    QTest::mouseClick(control<QPushButton>(plans, "按钮4"), Qt::LeftButton);
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("宝贝id不能是")));
    EXPECT_TRUE(questions.isEmpty());
    // The plan folder still exists, so the refused ".." removed nothing above the product level.
    EXPECT_TRUE(fs::is_directory(temp.path() / U("计划A")));

    // Delete asks first; No keeps everything.
    productBox->setEditText("5566");
    answer = false;
    QTest::mouseClick(control<QPushButton>(plans, "按钮4"), Qt::LeftButton);
    // Exactly one question with this text: the No answer asked once, and the earlier ".." attempt
    // asked nothing.
    EXPECT_EQ(questions, QStringList{QStringLiteral("删除数据不可恢复请谨慎操作")});
    EXPECT_TRUE(fs::is_directory(temp.path() / U("计划A") / "5566"));
    answer = true;
    // With Yes, the product folder is removed from disk and its entry from the product list.
    QTest::mouseClick(control<QPushButton>(plans, "按钮4"), Qt::LeftButton);
    EXPECT_FALSE(fs::exists(temp.path() / U("计划A") / "5566"));
    EXPECT_EQ(productBox->count(), 0);

    // Without a plan name the product buttons ask for one.
    planBox->setEditText("");
    QTest::mouseClick(control<QPushButton>(plans, "按钮3"), Qt::LeftButton);
    EXPECT_EQ(lastMessage(), QStringLiteral("请选择一个计划名"));

    // Choosing a plan lists its product ids; a product under a missing plan is reported.
    fs::create_directories(temp.path() / U("计划A") / "77");
    // Choosing the plan by keyboard reloads its product list, which picks up the "77" folder made
    // directly on disk.
    choose(planBox, 0);
    ASSERT_EQ(productBox->count(), 1);
    EXPECT_EQ(productBox->itemText(0), "77");
    // A typed plan name that has no folder: creating a product under it is refused, and the plan
    // folder is not made as a side effect.
    planBox->setEditText(QStringLiteral("没有"));
    productBox->setEditText("1");
    QTest::mouseClick(control<QPushButton>(plans, "按钮3"), Qt::LeftButton);
    EXPECT_EQ(lastMessage(), QStringLiteral("计划“没有”不存在，无法创建宝贝id"));
    EXPECT_FALSE(fs::exists(temp.path() / U("没有")));

    // The page picture hands the typed product id on.
    QSignalSpy pages(&main, &MainWindow::productPageRequested);
    productBox->setEditText("77");
    // Pressing the plan window's 图片框1 surfaces as a signal on the main window. It carries the
    // product box's edit text, even though "77" was typed, not chosen.
    press(control<QWidget>(plans, "图片框1"));
    ASSERT_EQ(pages.count(), 1);
    EXPECT_EQ(pages[0][0].toString(), "77");

    planBox->setEditText(QStringLiteral("计划A"));
    // answer is still true, so the plan is deleted together with its remaining "77" product, and
    // the list empties.
    QTest::mouseClick(control<QPushButton>(plans, "按钮2"), Qt::LeftButton);
    EXPECT_FALSE(fs::exists(temp.path() / U("计划A")));
    EXPECT_EQ(planBox->count(), 0);
}

TEST_F(WindowsTest, MainWindowKeepsTheKeywordBook) {
    // The plan and product folders exist before the window is built, yet the lists stay empty
    // until the refresh picture is pressed.
    fs::create_directories(temp.path() / U("计划A") / "123");
    MainWindow window(clock, temp.path());
    auto* plans = control<QComboBox>(&window, "组合框1");
    auto* products = control<QComboBox>(&window, "组合框2");
    auto* operations = control<QComboBox>(&window, "组合框3");
    auto* views = control<QComboBox>(&window, "组合框4");
    auto* edit = control<QPlainTextEdit>(&window, "编辑框1");
    auto* run = control<QPushButton>(&window, "按钮1");
    auto* view = control<QPushButton>(&window, "按钮4");

    // View with no view option chosen (index -1) is refused first.
    QTest::mouseClick(view, Qt::LeftButton);
    EXPECT_EQ(lastMessage(), QStringLiteral("请选择需要查看的项目"));
    choose(operations, 1);
    edit->setPlainText(QStringLiteral("连衣裙\nabc"));
    // Run with an operation and text but no plan or product chosen is refused, and nothing is
    // written.
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_EQ(lastMessage(), QStringLiteral("请选择计划和宝贝id"));

    press(control<QWidget>(&window, "图片框1"));
    EXPECT_EQ(lastMessage(), QStringLiteral("刷新完毕"));
    ASSERT_EQ(plans->count(), 1);
    EXPECT_EQ(plans->currentIndex(), -1);
    // The spy is attached before the choices, so the count below shows that choosing the plan
    // alone emitted nothing and choosing the product emitted once.
    QSignalSpy chosen(&window, &MainWindow::productChosen);
    choose(plans, 0);
    ASSERT_EQ(products->count(), 1);
    EXPECT_EQ(products->currentIndex(), -1);
    choose(products, 0);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toString(), "123");

    messages.clear();
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_EQ(messages, QStringList{QStringLiteral("关键词添加成功")});
    const fs::path book = temp.path() / U("计划A") / "123" / U("关键词.txt");
    // Each added keyword is written as CRLF, the keyword and "------正常". Two keywords thus give a
    // book that starts with a line break and has none at the end.
    EXPECT_EQ(readBytes(book), G("\r\n连衣裙------正常\r\nabc------正常"));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("连衣裙\nabc"));  // the edit box keeps its text

    edit->setPlainText("abc");
    choose(operations, 0);
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_EQ(lastMessage(), QStringLiteral("关键词删除成功"));

    choose(views, 1);
    QTest::mouseClick(view, Qt::LeftButton);
    EXPECT_EQ(lastMessage(), QStringLiteral("加载完毕"));
    // After "abc" was deleted, the active keyword view holds only "连衣裙", and "abc" appears in the
    // deleted view checked next.
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("\n连衣裙"));
    choose(views, 2);
    QTest::mouseClick(view, Qt::LeftButton);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("\nabc"));

    // The note's leading and trailing spaces are trimmed before it is logged after the note
    // marker, as the endsWith check shows.
    edit->setPlainText(QStringLiteral("  价格调到1.2元 "));
    choose(operations, 3);
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_EQ(lastMessage(), QStringLiteral("备注添加成功"));
    choose(views, 0);
    QTest::mouseClick(view, Qt::LeftButton);
    EXPECT_TRUE(edit->toPlainText().endsWith(QStringLiteral("（日志备注）价格调到1.2元")));

    // A book that cannot be read: a clear failure, no success message, nothing lost.
    fs::remove(book);
    // A folder with the book's name keeps the path present but makes the read fail.
    fs::create_directory(book);
    messages.clear();
    edit->setPlainText("x");
    choose(operations, 1);
    QTest::mouseClick(run, Qt::LeftButton);
    // Exactly one message: the read failure, with no success message after it.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("读取“关键词.txt”失败")));
}

TEST_F(WindowsTest, LoginButtonAndCaptionFromAnyThread) {
    MainWindow window(clock, temp.path());
    QSignalSpy login(&window, &MainWindow::loginWindowRequested);
    QSignalSpy advanced(&window, &MainWindow::advancedWindowRequested);
    auto* button = control<QPushButton>(&window, "按钮2");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(login.count(), 1);
    EXPECT_EQ(advanced.count(), 0);

    bool finished = false;
    // The caption is set from a non-GUI thread. QTRY_COMPARE runs the event loop until the button
    // shows the caption, and the worker's own read-back must already see the new caption.
    std::thread worker([&] {
        window.setLoginStateCaption(kLoggedInCaption);
        finished = window.loginStateCaption() == kLoggedInCaption;
    });
    QTRY_COMPARE(button->text(), kLoggedInCaption);
    worker.join();
    EXPECT_TRUE(finished);
    // With the logged-in caption, the same button asks for the advanced window instead of the
    // login window.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(advanced.count(), 1);

    window.setLoginStateCaption(QStringLiteral("已登录直通车 "));  // not exactly: log in again
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(login.count(), 2);
}

TEST_F(WindowsTest, CaptionsFitTheirControls) {
    fs::create_directories(temp.path() / U("夏季连衣裙推广") / "5201314520");
    MainWindow main(clock, temp.path());
    main.openPlanWindow();
    // Real content, so the screenshots show it.
    press(control<QWidget>(&main, "图片框1"));
    choose(control<QComboBox>(&main, "组合框1"), 0);
    choose(control<QComboBox>(&main, "组合框2"), 0);
    choose(control<QComboBox>(&main, "组合框3"), 1);
    choose(control<QComboBox>(&main, "组合框4"), 2);
    control<QPlainTextEdit>(&main, "编辑框1")
        ->setPlainText(QStringLiteral("连衣裙 夏季\n雪纺连衣裙"));
    choose(control<QComboBox>(main.planWindow(), "组合框1"), 0);
    const std::pair<QWidget*, const char*> windows[] = {{&main, "main_window.png"},
                                                        {main.planWindow(), "plan_window.png"}};
    for (auto [window, shotName] : windows) {
        for (auto* label : window->findChildren<QLabel*>()) {
            if (label->text().isEmpty()) continue;
            SCOPED_TRACE(label->objectName().toStdString());
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
        }
        for (auto* button : window->findChildren<QPushButton*>()) {
            SCOPED_TRACE(button->objectName().toStdString());
            // A button's preferred width may exceed its actual width by at most 8 pixels, and the
            // font's line height must fit the button's height.
            EXPECT_LE(button->sizeHint().width(), button->width() + 8);
            EXPECT_LE(button->fontMetrics().height(), button->height());
        }
        // Screenshots for looking at the forms: KORVALO_SCREENSHOT_DIR=/some/folder.
        const QString folder = qEnvironmentVariable("KORVALO_SCREENSHOT_DIR");
        // Screenshots are taken only when the variable is set. The short wait lets the shown
        // window paint before it is grabbed.
        if (!folder.isEmpty()) {
            window->show();
            QTest::qWait(50);
            window->grab().save(QDir(folder).filePath(QString::fromUtf8(shotName)));
        }
    }
}

}  // namespace
}  // namespace korvalo::ui
